#pragma once

#include "import/ColumnPreview.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "자료 미리보기": shown by "자료추가" once the file is chosen. The first lines of the
// file as the loader will read them, a drop-down above each column (전화번호, 정보1 to
// 정보4, 사용 안 함) and "첫 줄은 제목"; it starts from the proposal of the preview and
// says why when it proposes another column than A for the number.
class TfmImportColumns : public QDialog
{
    Q_OBJECT
public:
    TfmImportColumns(const import::Preview &preview, const QString &fileName,
                     QWidget *parent = nullptr);

    // The roles of the drop-downs (their item data): 0 the number, 1 to 4 the fields.
    static constexpr int UnusedRole = import::ColumnMap::Unused;

    // The map the operator chose. A role no shown column takes keeps a column past the
    // shown ones it had (so that a file narrower than the loader's layout reads as it
    // always did when nothing is touched); else it is not used.
    import::ColumnMap columns() const;

    QLabel *lbFile; // the file, its code page, how many lines are shown
    QLabel *lbReason; // why the number column was proposed; hidden when nothing to say
    QCheckBox *cbHeader; // "첫 줄은 제목"
    QTableWidget *G1; // the first row holds the drop-downs, the others the lines
    QLabel *lbState; // what keeps "확인" disabled
    QPushButton *bnOk;
    QPushButton *bnCancel;
    QList<QComboBox *> cbColumns; // one per column, above it

private:
    void cbColumnChange(int column);
    void refresh();
    import::Preview preview_;
    bool updating_ = false;
};
