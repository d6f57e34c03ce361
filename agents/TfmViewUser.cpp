/*
 * Runs the phone registration window over the `user` table. It is a fixed-size top-level window
 * whose grid lists every phone with its live state. The job slot and connect permission can be
 * changed in place, and phones are added, edited or deleted through TfmViewUserAdd and MyCmd2_21.
 * Q2_21 feeds the grid through S1 and posts in-place edits back to `user`, and each dialog-driven
 * write is audited and followed by Query. Showing the window opens or refreshes the list, closing
 * it posts pending edits and clears the query, and the export button hands the grid to
 * reports::PrintGrid.
 */
#include "agents/TfmViewUser.h"

#include "audit/Audit.h"

#include "agents/AgentCommon.h"
#include "agents/TfmViewUserAdd.h"
#include "core/TextUtils.h"
#include "core/Windows.h"
#include "platform/db/Wait.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Tag.h"
#include "reports/PrintGrid.h"
#include "session/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The CASE turns actstatus 0 to 5 into captions; any other value gives a NULL actstr. acttime is
// the time elapsed since changetime. For example, a changetime of 10:00:00 read at 10:05:30 gives
// "00:05:30". Both values are computed only when the query opens or refreshes.
const QString listSql = QStringLiteral(
    "SELECT *,CASE actstatus WHEN 0 THEN '로그아웃' WHEN 1 THEN '준비중' WHEN 2 THEN '콜호출' "
    "WHEN 3 THEN '콜연결' WHEN 4 THEN '콜대기' WHEN 5 THEN '휴식중' END actstr,"
    "TIME_FORMAT(TIMEDIFF(CURTIME(),changetime),'%H:%i:%s') acttime FROM user ORDER BY Id;");
}

TfmViewUser::TfmViewUser(session::Session &session, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , session_(session)
    , Q2_21(nullptr, this)
    , Q2_22(nullptr, this)
    , MyCmd2_21(nullptr, this)
    , S1(&Q2_21, this)
{
    setObjectName(QStringLiteral("fmViewUser"));
    setWindowTitle(QStringLiteral("폰등록"));
    Q2_21.setConnection(&session.connection());
    Q2_22.setConnection(&session.connection());
    MyCmd2_21.setConnection(&session.connection());
    // In-place edits of the job slot and connect permission are posted to `user`.
    Q2_21.setUpdateTable(QStringLiteral("user"));

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(1);
    barLayout->addWidget(agents::toolbarCaption(QStringLiteral("내역"), bar));
    etEdited = new QLineEdit(bar);
    etEdited->setObjectName(QStringLiteral("etEdited"));
    // This zero-width, frameless edit is the focus target that FormCloseQuery uses to end an open
    // cell editor.
    etEdited->setFixedWidth(0);
    etEdited->setFrame(false);
    etEdited->setAccessibleName(QStringLiteral("focus"));
    barLayout->addWidget(etEdited);
    barLayout->addStretch();
    auto button = [bar, barLayout](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(76);
        barLayout->addWidget(b);
        return b;
    };
    bnAddUser = button("bnAddUser", QStringLiteral("폰추가"));
    bnEditUser = button("bnEditUser", QStringLiteral("폰수정"));
    bnDeleteUser = button("bnDeleteUser", QStringLiteral("폰삭제"));
    bnSaveToTextFile = button("bnSaveToTextFile", QStringLiteral("엑셀출력"));
    bnSaveToTextFile->setToolTip(QStringLiteral("전체자료를 엑셀로 출력합니다."));
    bnEditUser->setEnabled(false);
    bnDeleteUser->setEnabled(false);

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->addColumn(grid::Column::rowNumber(QStringLiteral("순번")));
    G21->addColumn(grid::Column::text(QStringLiteral("phone"), QStringLiteral("폰번호"), 110)
                       .align(Qt::AlignCenter)
                       .withDisplay([this](const db::Query &q, int row) {
                           return NxDBTextColumn3GetDrawText(q, row);
                       }));
    G21->addColumn(grid::Column::text(QStringLiteral("name"), QStringLiteral("설명"), 118).fill());
    G21->addColumn(grid::Column::number(QStringLiteral("count"), QStringLiteral("호출"),
                                        QStringLiteral("#,0"), 70));
    G21->addColumn(grid::Column::number(QStringLiteral("connect"), QStringLiteral("연결"),
                                        QStringLiteral("#,0"), 70));
    G21->addColumn(grid::Column::text(QStringLiteral("actstr"), QStringLiteral("진행"), 70)
                       .align(Qt::AlignCenter));
    G21->addColumn(grid::Column::text(QStringLiteral("acttime"), QStringLiteral("진행"), 70)
                       .align(Qt::AlignCenter));
    // The job slot is chosen in the grid from agents::jobSlotCaptions and posted at once through
    // G21ApplyEditText.
    G21->addColumn(grid::Column::pickList(QStringLiteral("jobIndex"), QStringLiteral("진행작업"),
                                          agents::jobSlotCaptions(), 70)
                       .align(Qt::AlignCenter)
                       .setEditable());
    G21->addColumn(grid::Column::checkBox(QStringLiteral("enabled"), QStringLiteral("접속허용"), 70)
                       .setEditable());
    G21->setDataSource(&S1);

    lbCounter = new grid::RecordPositionLabel(this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setText(QStringLiteral("-"));
    lbCounter->setDataSource(&S1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(G21, 1);
    layout->addWidget(lbCounter);

    connect(&S1, &grid::DataSource::dataChange, this, &TfmViewUser::S1DataChange);
    connect(G21, &grid::DbGrid::cellEdited, this, &TfmViewUser::G21ApplyEditText);
    connect(G21, &grid::DbGrid::postFailed, this,
            [this](const db::Error &e) { agents::showDbError(this, e); });
    // A tick or a choice in the grid is a change of the row like one made in the dialog.
    connect(&Q2_21, &db::Query::posted, this,
            [this](int row, const QStringList &f, const QStringList &b, const QStringList &a) {
                agents::recordRowEdit(Q2_21, QStringLiteral("phone.change"), row, f, b, a);
            });
    connect(bnAddUser, &QPushButton::clicked, this, &TfmViewUser::bnAddUserClick);
    connect(bnEditUser, &QPushButton::clicked, this, &TfmViewUser::bnEditUserClick);
    connect(bnDeleteUser, &QPushButton::clicked, this, &TfmViewUser::bnDeleteUserClick);
    connect(bnSaveToTextFile, &QPushButton::clicked, this, &TfmViewUser::bnSaveToTextFileClick);

    // Sizing runs last because it depends on the finished grid and layout.
    FormCreate();
}

TfmViewUserAdd *TfmViewUser::dialog() const
{
    return dialog_ ? dialog_ : fmViewUserAdd;
}

void TfmViewUser::FormCreate()
{
    resize(720, 600);
    // Starting from 720 by 600, ui::sizeForGridRows adjusts the window to G21 showing 25 rows. The
    // window is then centred horizontally on its screen, keeps its current y, and its size is
    // fixed.
    ui::sizeForGridRows(this, G21, 25);
    if (const QScreen *s = screen())
        move(s->geometry().center().x() - width() / 2, y());
    setFixedSize(size());
}

void TfmViewUser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only application-driven shows reload the list; a restore from the window system does not.
    if (!event->spontaneous())
        FormShow();
}

void TfmViewUser::FormShow()
{
    Edited = false;
    Query();
}

void TfmViewUser::closeEvent(QCloseEvent *event)
{
    FormCloseQuery();
    FormClose();
    // The close is always accepted, after any pending edits have been posted.
    event->accept();
}

void TfmViewUser::FormCloseQuery()
{
    if (!Edited)
        return;
    // Ends an open cell editor and writes what is pending; closing is never refused.
    etEdited->setFocus();
    G21->postEdits();
    QApplication::processEvents();
}

void TfmViewUser::FormClose()
{
    // Clearing the query makes the next Query reopen it with listSql.
    Q2_21.clear();
}

void TfmViewUser::Query()
{
    bool ok;
    // Refresh re-runs listSql, which also brings the actstr and acttime columns up to date.
    if (Q2_21.isOpen()) {
        ok = Q2_21.refresh();
    } else {
        Q2_21.setSql(listSql);
        ok = Q2_21.open();
    }
    // On failure the query is cleared so the next call reopens it from scratch.
    if (!ok) {
        ui::Prompt::current().message(this, Q2_21.text());
        Q2_21.clear();
    }
}

QString TfmViewUser::GetNewUserCode(bool *ok)
{
    Q2_22.setSql(QStringLiteral("SELECT * FROM user ORDER BY ucode;"));
    QString code;
    const bool opened = Q2_22.open();
    if (opened)
        code = agents::lowestFreeCode(Q2_22, LastUserCode);
    else
        agents::showDbError(this, Q2_22.lastError());
    Q2_22.clear();
    // *ok reports whether the query opened, not whether a code was found.
    if (ok)
        *ok = opened;
    return code;
}

void TfmViewUser::S1DataChange()
{
    // Edit and delete are enabled only while S1 reports a position above zero.
    const bool any = S1.position() > 0;
    bnEditUser->setEnabled(any);
    bnDeleteUser->setEnabled(any);
}

void TfmViewUser::G21ApplyEditText()
{
    Edited = true;
    // The job slot and the connect permission are written as soon as they change, not
    // only when the operator leaves the row: the call server reads them at once.
    db::whenFree(this, [this] { postInPlaceEdits(); });
}

void TfmViewUser::postInPlaceEdits()
{
    // Only a modified row is posted, so an unchanged row does not trigger a write or an audit
    // entry through the posted signal.
    if (Q2_21.isModified())
        G21->postEdits();
}

QString TfmViewUser::NxDBTextColumn3GetDrawText(const db::Query &query, int row) const
{
    // Only the display is formatted; the stored phone stays the raw text.
    return AddToHiphone(query.text(row, query.fieldIndex(QStringLiteral("phone"))));
}

void TfmViewUser::bnAddUserClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    TfmViewUserAdd *dlg = dialog();
    if (!dlg)
        return;
    bool ok = false;
    const QString code = GetNewUserCode(&ok);
    // A failed lookup has already shown its database error.
    if (!ok)
        return;
    if (code.isEmpty()) {
        prompt.warning(this,
                       QStringLiteral("직원코드 01~24번을 모두 사용 중입니다.\n"
                                      "폰을 삭제한 뒤에 추가하십시오."));
        return;
    }
    TfmViewUserAdd::Values values;
    values.code = code;
    dlg->fill(QStringLiteral("직원추가"), values);
    if (prompt.showModal(dlg) != QDialog::Accepted)
        return;
    // What the dialog shows is stored, the refusal of incoming rings and the callback
    // group included.
    if (!MyCmd2_21.execute(
            QStringLiteral("INSERT INTO user (ucode,name,phone,jobIndex,enabled,denyring,"
                           "extension) VALUES (?,?,?,?,?,?,?);"),
            {dlg->lbUCode->text(), dlg->etName->text(), dlg->etPhone->text(), dlg->jobIndex(),
             dlg->cbEnabled->isChecked() ? 1 : 0, dlg->cbDenyRing->isChecked() ? 1 : 0,
             dlg->etExtension->text().trimmed()})) {
        agents::showDbError(this, MyCmd2_21.lastError());
        return;
    }
    audit::record(MyCmd2_21.connection(),
                  {QStringLiteral("phone.add"), dlg->lbUCode->text(), MyCmd2_21.rowsAffected(),
                   audit::join({QStringLiteral("name=") + dlg->etName->text(),
                                QStringLiteral("phone=") + dlg->etPhone->text()})});
    Query();
}

void TfmViewUser::bnEditUserClick()
{
    TfmViewUserAdd *dlg = dialog();
    if (!dlg || !Q2_21.isOpen() || Q2_21.recNo() < 0)
        return;
    // The Id is read before the modal dialog runs and is bound last in the UPDATE.
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    // The fields of Values are filled in order: code, name, phone, job slot, enabled, refusal of
    // rings, extension.
    dlg->fill(QStringLiteral("직원수정"),
              {Q2_21.asString(QStringLiteral("ucode")), Q2_21.asString(QStringLiteral("name")),
               Q2_21.asString(QStringLiteral("phone")),
               int(Q2_21.asInteger(QStringLiteral("jobindex"))),
               Q2_21.asInteger(QStringLiteral("enabled")) == 1,
               Q2_21.asInteger(QStringLiteral("denyring")) == 1,
               Q2_21.asString(QStringLiteral("extension"))});
    if (ui::Prompt::current().showModal(dlg) != QDialog::Accepted)
        return;

    QString set;
    QVariantList values;
    QStringList changes; // for the audit trail
    // Only controls tagged 1 add an assignment, a bound value and an audit entry. The audit entry
    // pairs the old value from the current row with the new one, and chopped(2) turns "jobindex=?"
    // into "jobindex".
    auto add = [&](QWidget *control, const char *assignment, const QVariant &value) {
        if (ui::tag(control) != 1)
            return;
        set += QLatin1Char(',') + QLatin1String(assignment);
        values << value;
        const QString field = QLatin1String(assignment).chopped(2);
        changes << audit::change(field, Q2_21.asString(field), value.toString());
    };
    add(dlg->etName, "name=?", dlg->etName->text());
    add(dlg->etPhone, "phone=?", dlg->etPhone->text());
    add(dlg->cbJobIndex, "jobindex=?", dlg->jobIndex());
    add(dlg->cbEnabled, "enabled=?", dlg->cbEnabled->isChecked() ? 1 : 0);
    add(dlg->cbDenyRing, "denyring=?", dlg->cbDenyRing->isChecked() ? 1 : 0);
    add(dlg->etExtension, "extension=?", dlg->etExtension->text().trimmed());
    // If only denyring was changed, set goes from ",denyring=?" to "denyring=?". If nothing was
    // changed, set is empty and the method returns without running a statement.
    set.remove(0, 1);
    if (set.size() < 3)
        return;
    values << id;
    if (!MyCmd2_21.execute(QStringLiteral("UPDATE user SET %1 WHERE Id=?;").arg(set), values)) {
        agents::showDbError(this, MyCmd2_21.lastError());
        return;
    }
    audit::record(MyCmd2_21.connection(), {QStringLiteral("phone.change"), dlg->lbUCode->text(),
                                           MyCmd2_21.rowsAffected(), audit::join(changes)});
    Query();
}

void TfmViewUser::bnDeleteUserClick()
{
    if (!Q2_21.isOpen() || Q2_21.recNo() < 0)
        return;
    const QString phone = Q2_21.asString(QStringLiteral("phone"));
    // The phone and Id are read before the confirmation, while the row is still the current one.
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this, QStringLiteral("정말로 폰번호[%1]를 삭제하시겠습니까?").arg(phone)))
        return;
    if (!MyCmd2_21.execute(QStringLiteral("DELETE FROM user WHERE Id=?;"), {id}))
        agents::showDbError(this, MyCmd2_21.lastError());
    else
        audit::record(MyCmd2_21.connection(),
                      {QStringLiteral("phone.delete"), Q2_21.asString(QStringLiteral("ucode")),
                       MyCmd2_21.rowsAffected(), QStringLiteral("phone=") + phone});
    // Query runs whether or not the delete succeeded.
    Query();
}

void TfmViewUser::bnSaveToTextFileClick()
{
    if (!ui::Prompt::current().confirm(this, QStringLiteral("전체 자료를 엑셀 저장하시겠습니까?")))
        return;
    // The export works from S1 and G21, so it uses the rows and columns that the grid currently
    // holds.
    reports::PrintGrid(session_, &S1, G21);
}
