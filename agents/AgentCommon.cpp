/*
 * Small stateless helpers shared by the agent windows. They show database errors through the
 * application prompt, pick the lowest free two-digit code from an open query, and build job-slot
 * captions and tool-bar widgets. They also keep a grid's selection visible and write an audit
 * entry for a grid row edited in place. Each function works only on its arguments and the prompt
 * or audit services it calls.
 */
#include "agents/AgentCommon.h"

#include "audit/Audit.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/grid/DbGrid.h"
#include "platform/ui/Prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSet>

namespace agents {

void showDbError(QWidget *parent, const db::Error &error)
{
    ui::Prompt::current().standardError(parent, error.message, error.statement);
}

QString lowestFreeCode(const db::Query &query, int last)
{
    // When the query has no ucode field, col is -1 and the loop never runs, so "01" comes back
    // whenever last is at least 1; a last of 0 or less always gives an empty string.
    const int col = query.fieldIndex(QStringLiteral("ucode"));
    QSet<QString> used;
    for (int r = 0; col >= 0 && r < query.recordCount(); ++r)
        used.insert(query.text(r, col));
    for (int n = 1; n <= last; ++n) {
        // Padding to width 2 with '0' turns 7 into "07" and leaves 12 as "12"; above 99 the codes
        // grow to three digits and no longer match a two-digit scheme.
        const QString code = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!used.contains(code))
            return code;
    }
    return QString();
}

QStringList jobSlotCaptions()
{
    QStringList captions {QStringLiteral("공용작업")};
    for (int n = 1; n <= 24; ++n)
        captions << QStringLiteral("%1번").arg(n, 2, 10, QLatin1Char('0'));
    return captions;
}

QPushButton *toolButton(QWidget *parent, QHBoxLayout *layout, const char *name,
                        const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(68);
    layout->addWidget(b);
    return b;
}

QLabel *toolbarCaption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setContentsMargins(6, 0, 6, 0);
    return l;
}

void paintSelectionSolid(grid::DbGrid *grid)
{
    // The inactive highlight is the active one, so selected rows keep their solid
    // highlight colour while the operator works in the other grid.
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(pal);
}

void recordRowEdit(db::Query &query, const QString &action, int row, const QStringList &fields,
                   const QStringList &before, const QStringList &after)
{
    QStringList parts;
    for (qsizetype i = 0; i < fields.size(); ++i)
        parts << audit::change(fields.at(i), before.value(i), after.value(i));
    audit::record(query.connection(),
                  {action, query.text(row, query.fieldIndex(QStringLiteral("ucode"))),
                   query.rowsAffected(), audit::join(parts)});
}

} // namespace agents
