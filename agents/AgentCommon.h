#pragma once

#include <QString>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace db {
class Query;
struct Error;
} // namespace db

namespace grid {
class DbGrid;
}

// Pieces shared by the agent and distribution windows.
namespace agents {

// Shows a failure of the database layer in the application's standard error box.
void showDbError(QWidget *parent, const db::Error &error);

// The lowest two-digit code "01".."last" (leading zero) that no row of the open query
// carries in its `ucode` field, compared exactly; empty when every code is taken.
QString lowestFreeCode(const db::Query &query, int last);

// The 25 captions of a job slot in the agent grid: "공용작업", "01번" ... "24번".
QStringList jobSlotCaptions();

// A tool-bar button named name (for tests and settings), at least 68 pixels wide,
// added to layout.
QPushButton *toolButton(QWidget *parent, QHBoxLayout *layout, const char *name,
                        const QString &caption);

// A bold caption label at the left of a tool bar.
QLabel *toolbarCaption(const QString &text, QWidget *parent);

// Makes the grid paint its selected rows with the system highlight as a solid
// background (the grid keeps showing the selection when it loses the focus).
void paintSelectionSolid(grid::DbGrid *grid);

// Records an in-place edit of a phone or consultant row written back from the grid (a
// tick of a permission, the job slot): action on the row's ucode, each field old → new.
void recordRowEdit(db::Query &query, const QString &action, int row, const QStringList &fields,
                   const QStringList &before, const QStringList &after);

} // namespace agents
