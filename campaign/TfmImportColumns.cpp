/*
 * Shows the head of a file for the operator to pick, per column, which role it fills: the number,
 * one of the fields, or none. A row of drop-downs sits above the preview lines, started from the
 * preview's proposal; choosing a role in one box takes it from any other box that held it, so each
 * role names at most one column. columns() builds the ColumnMap from the boxes and the header
 * check box, and refresh redraws the lines from that map after every change, bolding accepted
 * numbers, marking refused ones red and greying a header line. OK stays disabled until some column
 * holds the number.
 */
#include "campaign/TfmImportColumns.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using import::ColumnMap;

TfmImportColumns::TfmImportColumns(const import::Preview &preview, const QString &fileName,
                                   QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , preview_(preview)
{
    setObjectName(QStringLiteral("fmImportColumns"));
    setWindowTitle(QStringLiteral("자료 미리보기"));
    setModal(true);

    // A workbook is named as such; a text file shows the encoding its preview was read in.
    const QString kind = preview.workbook
        ? QStringLiteral("통합 문서")
        : QStringLiteral("문자 코드 %1").arg(import::encodingName(preview.encoding));
    lbFile = new QLabel(QStringLiteral("%1 (%2) - 처음 %3줄%4")
                            .arg(fileName, kind)
                            .arg(preview.lines.size())
                            .arg(preview.more ? QStringLiteral(", 이후 생략") : QString()),
                        this);
    lbFile->setObjectName(QStringLiteral("lbFile"));
    auto *hint =
        new QLabel(QStringLiteral("각 열 위에서 전화번호와 정보1~4가 있는 열을 고르십시오."), this);

    lbReason = new QLabel(preview.reason, this);
    lbReason->setObjectName(QStringLiteral("lbReason"));
    lbReason->setWordWrap(true);
    lbReason->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbReason->setVisible(!preview.reason.isEmpty());

    cbHeader = new QCheckBox(QStringLiteral("첫 줄은 제목"), this);
    cbHeader->setObjectName(QStringLiteral("cbHeader"));
    cbHeader->setChecked(preview.proposal.header);

    // At least one column, so even an empty preview gets a box and the dialog can still be
    // answered.
    const int columnCount = qMax(1, preview.columns);
    // One row more than the preview lines: row 0 holds the drop-downs, the lines start at row 1.
    G1 = new QTableWidget(int(preview.rows.size()) + 1, columnCount, this);
    G1->setObjectName(QStringLiteral("G1"));
    G1->setAccessibleName(QStringLiteral("미리보기"));
    G1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G1->setSelectionMode(QAbstractItemView::NoSelection);
    G1->setWordWrap(false);
    QStringList letters;
    for (int c = 0; c < columnCount; ++c)
        letters << import::columnLetters(c);
    G1->setHorizontalHeaderLabels(letters);
    // The vertical labels match that shift: the box row, then line numbers starting at 1.
    QStringList lineNumbers {QStringLiteral("열 지정")};
    for (int r = 0; r < preview.rows.size(); ++r)
        lineNumbers << QString::number(r + 1);
    G1->setVerticalHeaderLabels(lineNumbers);
    for (int r = 0; r < preview.rows.size(); ++r) {
        const QStringList &fields = preview.rows.at(r);
        // A line with fewer fields than columnCount leaves the rest of its cells without items;
        // refresh skips those.
        for (int c = 0; c < fields.size(); ++c)
            G1->setItem(r + 1, c, new QTableWidgetItem(fields.at(c)));
    }
    // The drop-downs, in the proposal's roles.
    for (int c = 0; c < columnCount; ++c) {
        auto *box = new QComboBox(G1);
        box->setObjectName(QStringLiteral("cbColumn%1").arg(import::columnLetters(c)));
        box->setAccessibleName(QStringLiteral("%1열").arg(import::columnLetters(c)));
        for (int role = 0; role < ColumnMap::Roles; ++role)
            box->addItem(import::roleName(role), role);
        box->addItem(QStringLiteral("사용 안 함"), UnusedRole);
        // When the proposal puts several roles on one column, the last role in order wins; a
        // column no role names starts unused.
        int role = UnusedRole;
        for (int r = 0; r < ColumnMap::Roles; ++r) {
            if (preview.proposal.column[r] == c)
                role = r;
        }
        box->setCurrentIndex(box->findData(role));
        G1->setCellWidget(0, c, box);
        cbColumns << box;
        // Each box captures its own column index for the shared handler.
        connect(box, &QComboBox::currentIndexChanged, this, [this, c] { cbColumnChange(c); });
    }
    G1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    lbState = new QLabel(this);
    lbState->setObjectName(QStringLiteral("lbState"));
    lbState->setStyleSheet(QStringLiteral("color: #b00000;"));
    bnOk = new QPushButton(QStringLiteral("확인"), this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setFixedWidth(70);
    bnOk->setDefault(true);
    bnCancel = new QPushButton(QStringLiteral("취소"), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->setFixedWidth(70);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lbState, 1);
    buttons->addWidget(bnOk);
    buttons->addWidget(bnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbFile);
    layout->addWidget(hint);
    layout->addWidget(lbReason);
    layout->addWidget(cbHeader);
    layout->addWidget(G1, 1);
    layout->addLayout(buttons);
    // About 110 pixels per column held to 560–1000 wide; e.g. 5 columns give 610, 2 give 560, 10
    // give 1000.
    resize(qBound(560, 60 + columnCount * 110, 1000), 560);

    connect(cbHeader, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(cbHeader, G1);
    setTabOrder(G1, bnOk);
    setTabOrder(bnOk, bnCancel);
    // Run before the columns are sized so the bold font is already set when the widths are
    // measured.
    refresh();
    // Sized once the number's column is bold, so that its numbers show whole.
    G1->resizeColumnsToContents();
    for (int c = 0; c < columnCount; ++c)
        G1->setColumnWidth(c, qBound(90, G1->columnWidth(c) + 8, 240));
}

void TfmImportColumns::cbColumnChange(int column)
{
    // Set while other boxes are reset below, so their own change signals do nothing and refresh
    // runs once.
    if (updating_)
        return;
    // A role is held by one column: the column that had it gives it up.
    const int role = cbColumns.at(column)->currentData().toInt();
    // Choosing unused takes nothing from the other boxes.
    if (role != UnusedRole) {
        updating_ = true;
        for (int c = 0; c < cbColumns.size(); ++c) {
            if (c != column && cbColumns.at(c)->currentData().toInt() == role)
                cbColumns.at(c)->setCurrentIndex(cbColumns.at(c)->findData(UnusedRole));
        }
        updating_ = false;
    }
    refresh();
}

ColumnMap TfmImportColumns::columns() const
{
    ColumnMap map;
    for (int r = 0; r < ColumnMap::Roles; ++r) {
        const int before = preview_.proposal.column[r];
        // A role proposed for a column past the ones shown is kept as proposed; every other role
        // starts unused and is taken by the box that names it.
        map.column[r] = before >= cbColumns.size() ? before : ColumnMap::Unused;
    }
    for (int c = 0; c < cbColumns.size(); ++c) {
        const int role = cbColumns.at(c)->currentData().toInt();
        if (role != UnusedRole)
            map.column[role] = c;
    }
    map.header = cbHeader->isChecked();
    return map;
}

void TfmImportColumns::refresh()
{
    // The number's column in bold where a line gives a number the load accepts, in red
    // where it does not; a header line in grey.
    const ColumnMap map = columns();
    // Role 0 is the number; its column is the one checked against the number rule.
    const int number = map.column[0];
    for (int r = 0; r < preview_.rows.size(); ++r) {
        // Only the first line can be a header, and only while the check box is set; its label
        // reads as a title instead of 1.
        const bool header = r == 0 && map.header;
        G1->verticalHeaderItem(r + 1)->setText(header ? QStringLiteral("제목")
                                                      : QString::number(r + 1));
        for (int c = 0; c < G1->columnCount(); ++c) {
            QTableWidgetItem *item = G1->item(r + 1, c);
            if (!item)
                continue;
            QFont font = item->font();
            // Bold only for a cell of the number's column that is not the header and holds a
            // number the load accepts.
            font.setBold(!header && c == number && import::isNumberField(item->text()));
            item->setFont(font);
            if (header)
                item->setForeground(Qt::gray);
            else if (c == number && !import::isNumberField(item->text()))
                item->setForeground(QColor(0xb0, 0, 0));
            else
                item->setForeground(palette().text());
        }
    }
    const bool hasNumber = number != ColumnMap::Unused;
    lbState->setText(hasNumber ? QString() : QStringLiteral("전화번호 열을 지정하십시오."));
    // OK is enabled exactly while some column holds the number, so an accepted dialog always has
    // one.
    bnOk->setEnabled(hasNumber);
}
