/*
 * Manages the distribution consultants stored in `user2`. A grid lists them in Id order, and its
 * connect and distribution check boxes are edited in place and posted straight back through Q2_21.
 * The buttons add, edit or delete a row through TfmViewDistribUserAdd and MyCmd2_21, and each
 * successful write is audited and followed by Query so the grid reloads. Showing the dialog opens
 * or refreshes the list, and hiding it posts pending in-place edits and clears the query.
 */
#include "agents/TfmViewDistribUser.h"

#include "audit/Audit.h"

#include "agents/AgentCommon.h"
#include "agents/TfmViewDistribUserAdd.h"
#include "core/TextUtils.h"
#include "core/Windows.h"
#include "platform/db/Wait.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Tag.h"
#include "session/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TfmViewDistribUser::TfmViewDistribUser(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , session_(session)
    , Q2_21(nullptr, this)
    , Q2_22(nullptr, this)
    , MyCmd2_21(nullptr, this)
    , S1(&Q2_21, this)
{
    setObjectName(QStringLiteral("fmViewDistribUser"));
    setWindowTitle(QStringLiteral("분배직원등록"));
    setModal(true);
    Q2_21.setConnection(&session.connection());
    Q2_22.setConnection(&session.connection());
    MyCmd2_21.setConnection(&session.connection());
    // Posts from the grid's in-place edits are written to `user2`.
    Q2_21.setUpdateTable(QStringLiteral("user2"));

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(1);
    barLayout->addWidget(agents::toolbarCaption(QStringLiteral("분배직원"), bar));
    // This zero-width, frameless edit exists only as a focus target. FormCloseQuery moves focus
    // here so that an open cell editor in G21 gives up its value before the edits are posted.
    etEdited = new QLineEdit(bar);
    etEdited->setObjectName(QStringLiteral("etEdited"));
    etEdited->setFixedWidth(0);
    etEdited->setFrame(false);
    etEdited->setAccessibleName(QStringLiteral("focus"));
    barLayout->addWidget(etEdited);
    barLayout->addStretch();
    auto button = [bar, barLayout](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QString::fromLatin1(name));
        // Inside a QDialog, push buttons are otherwise auto-default, and Enter would click one of
        // them.
        b->setAutoDefault(false);
        b->setMinimumWidth(76);
        barLayout->addWidget(b);
        return b;
    };
    bnAddUser = button("bnAddUser", QStringLiteral("직원추가"));
    bnEditUser = button("bnEditUser", QStringLiteral("직원수정"));
    bnDeleteUser = button("bnDeleteUser", QStringLiteral("직원삭제"));
    bnEditUser->setEnabled(false);
    bnDeleteUser->setEnabled(false);

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->addColumn(grid::Column::rowNumber(QStringLiteral("순번"), 50));
    G21->addColumn(grid::Column::text(QStringLiteral("ucode"), QStringLiteral("코드"), 60)
                       .align(Qt::AlignCenter));
    G21->addColumn(grid::Column::text(QStringLiteral("name"), QStringLiteral("이름"), 120).fill());
    G21->addColumn(grid::Column::text(QStringLiteral("phone"), QStringLiteral("폰번호"), 110)
                       .align(Qt::AlignCenter)
                       .withDisplay([](const db::Query &q, int row) {
                           // Only the display is formatted by AddToHiphone. The stored and edited
                           // phone value stays the raw text.
                           return AddToHiphone(q.text(row, q.fieldIndex(QStringLiteral("phone"))));
                       }));
    G21->addColumn(grid::Column::checkBox(QStringLiteral("enabled"), QStringLiteral("접속허용"), 70)
                       .setEditable());
    G21->addColumn(
        grid::Column::checkBox(QStringLiteral("distribute"), QStringLiteral("분배허용"), 70)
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
    resize(520, 460);

    connect(&S1, &grid::DataSource::dataChange, this, &TfmViewDistribUser::S1DataChange);
    connect(G21, &grid::DbGrid::cellEdited, this, &TfmViewDistribUser::G21ApplyEditText);
    connect(G21, &grid::DbGrid::postFailed, this,
            [this](const db::Error &e) { agents::showDbError(this, e); });
    // A tick or a choice in the grid is a change of the row like one made in the dialog.
    connect(&Q2_21, &db::Query::posted, this,
            [this](int row, const QStringList &f, const QStringList &b, const QStringList &a) {
                agents::recordRowEdit(Q2_21, QStringLiteral("consultant.change"), row, f, b, a);
            });
    connect(bnAddUser, &QPushButton::clicked, this, &TfmViewDistribUser::bnAddUserClick);
    connect(bnEditUser, &QPushButton::clicked, this, &TfmViewDistribUser::bnEditUserClick);
    connect(bnDeleteUser, &QPushButton::clicked, this, &TfmViewDistribUser::bnDeleteUserClick);
}

TfmViewDistribUserAdd *TfmViewDistribUser::dialog() const
{
    return dialog_ ? dialog_ : fmViewDistribUserAdd;
}

void TfmViewDistribUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows that the application itself triggers reload the list. A spontaneous show from the
    // window system, such as a restore, keeps what is on screen.
    if (!event->spontaneous())
        FormShow();
}

void TfmViewDistribUser::FormShow()
{
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    Edited = false;
    Query();
}

void TfmViewDistribUser::hideEvent(QHideEvent *event)
{
    // Hides caused by the application (accept, reject, close) post pending grid edits and drop the
    // result set. Spontaneous hides from the window system, such as minimising, leave both alone.
    if (!event->spontaneous()) {
        FormCloseQuery();
        FormClose();
    }
    QDialog::hideEvent(event);
}

void TfmViewDistribUser::FormCloseQuery()
{
    if (!Edited)
        return;
    // Focus moves before posting so that a cell still being edited is committed. processEvents
    // then lets that focus change and any queued post run before the query is cleared.
    etEdited->setFocus();
    G21->postEdits();
    QApplication::processEvents();
}

void TfmViewDistribUser::FormClose()
{
    // Clearing the query makes the next Query take the open branch and set its SQL afresh.
    Q2_21.clear();
}

void TfmViewDistribUser::Query()
{
    bool ok;
    // An open query is refreshed with its existing SQL. Otherwise the SQL is set and the query
    // opened, which happens on the first show, after a close, or after a failed open.
    if (Q2_21.isOpen()) {
        ok = Q2_21.refresh();
    } else {
        Q2_21.setSql(QStringLiteral("SELECT * FROM user2 ORDER BY Id;"));
        ok = Q2_21.open();
    }
    // On failure the query's text is shown and the query is cleared, so the next call starts again
    // from setSql.
    if (!ok) {
        ui::Prompt::current().message(this, Q2_21.text());
        Q2_21.clear();
    }
}

QString TfmViewDistribUser::GetNewUserCode(bool *ok)
{
    // The codes come in ascending order for agents::lowestFreeCode, which is bounded by LastCode
    // (99). bnAddUserClick reads an empty result as meaning that all codes up to 99 are in use.
    Q2_22.setSql(QStringLiteral("SELECT ucode FROM user2 ORDER BY ucode;"));
    QString code;
    const bool opened = Q2_22.open();
    if (opened)
        code = agents::lowestFreeCode(Q2_22, LastCode);
    else
        agents::showDbError(this, Q2_22.lastError());
    // Q2_22 is cleared in both cases. *ok reports only whether the query opened, not whether a
    // free code was found.
    Q2_22.clear();
    if (ok)
        *ok = opened;
    return code;
}

void TfmViewDistribUser::S1DataChange()
{
    // Edit and delete are possible only while S1 reports a position above zero.
    const bool any = S1.position() > 0;
    bnEditUser->setEnabled(any);
    bnDeleteUser->setEnabled(any);
}

void TfmViewDistribUser::G21ApplyEditText()
{
    Edited = true;
    // Edited tells FormCloseQuery that in-place changes may be pending. The post itself is handed
    // to db::whenFree instead of running inside the cellEdited handler.
    db::whenFree(this, [this] { postInPlaceEdits(); });
}

void TfmViewDistribUser::postInPlaceEdits()
{
    // Posting only a modified row avoids writing, and auditing through the posted signal, a row
    // that has not changed.
    if (Q2_21.isModified())
        G21->postEdits();
}

void TfmViewDistribUser::bnAddUserClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    TfmViewDistribUserAdd *dlg = dialog();
    if (!dlg)
        return;
    bool ok = false;
    const QString code = GetNewUserCode(&ok);
    // A failed lookup has already shown its database error inside GetNewUserCode.
    if (!ok)
        return;
    if (code.isEmpty()) {
        prompt.warning(this,
                       QStringLiteral("직원코드 01~99번을 모두 사용 중입니다.\n"
                                      "직원을 삭제한 뒤에 추가하십시오."));
        return;
    }
    // Values defaults enabled and distribute to true, so a new consultant starts with both boxes
    // ticked.
    TfmViewDistribUserAdd::Values values;
    values.code = code;
    dlg->fill(QStringLiteral("직원 추가"), values);
    if (prompt.showModal(dlg) != QDialog::Accepted)
        return;
    if (!MyCmd2_21.execute(
            QStringLiteral(
                "INSERT INTO user2 (ucode,name,phone,enabled,distribute) VALUES (?,?,?,?,?);"),
            {dlg->lbUCode->text(), dlg->etName->text(), dlg->etPhone->text(),
             dlg->cbEnabled->isChecked() ? 1 : 0, dlg->cbDistribute->isChecked() ? 1 : 0})) {
        agents::showDbError(this, MyCmd2_21.lastError());
        return;
    }
    audit::record(MyCmd2_21.connection(),
                  {QStringLiteral("consultant.add"), dlg->lbUCode->text(), MyCmd2_21.rowsAffected(),
                   audit::join({QStringLiteral("name=") + dlg->etName->text(),
                                QStringLiteral("phone=") + dlg->etPhone->text()})});
    Query();
}

void TfmViewDistribUser::bnEditUserClick()
{
    TfmViewDistribUserAdd *dlg = dialog();
    if (!dlg || !Q2_21.isOpen() || Q2_21.recNo() < 0)
        return;
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    // A caption containing "수정" puts the dialog in edit mode, where only the controls the operator
    // changes are tagged 1. The fields of Values are filled in order: code, name, phone, enabled,
    // distribute.
    dlg->fill(QStringLiteral("직원 수정"),
              {Q2_21.asString(QStringLiteral("ucode")), Q2_21.asString(QStringLiteral("name")),
               Q2_21.asString(QStringLiteral("phone")),
               Q2_21.asInteger(QStringLiteral("enabled")) == 1,
               Q2_21.asInteger(QStringLiteral("distribute")) == 1});
    if (ui::Prompt::current().showModal(dlg) != QDialog::Accepted)
        return;

    QString set;
    QVariantList values;
    QStringList changes; // for the audit trail
    // For each control tagged 1, this appends its assignment and bound value, and records the old
    // value from the current row against the new one. chopped(2) strips "=?", so "phone=?" becomes
    // "phone".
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
    add(dlg->cbEnabled, "enabled=?", dlg->cbEnabled->isChecked() ? 1 : 0);
    add(dlg->cbDistribute, "distribute=?", dlg->cbDistribute->isChecked() ? 1 : 0);
    // If only the name and phone were changed, set goes from ",name=?,phone=?" to
    // "name=?,phone=?". If nothing was changed, set is empty, fails the size check below, and no
    // statement runs.
    set.remove(0, 1);
    if (set.size() < 3)
        return;
    // The Id is appended last to match the final placeholder in "WHERE Id=?".
    values << id;
    if (!MyCmd2_21.execute(QStringLiteral("UPDATE user2 SET %1 WHERE Id=?;").arg(set), values)) {
        agents::showDbError(this, MyCmd2_21.lastError());
        return;
    }
    audit::record(MyCmd2_21.connection(), {QStringLiteral("consultant.change"), dlg->lbUCode->text(),
                                           MyCmd2_21.rowsAffected(), audit::join(changes)});
    Query();
}

void TfmViewDistribUser::bnDeleteUserClick()
{
    if (!Q2_21.isOpen() || Q2_21.recNo() < 0)
        return;
    // The name and Id are read before the confirmation, while the row to delete is still the
    // current one.
    const QString name = Q2_21.asString(QStringLiteral("name"));
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    if (!ui::Prompt::current().confirm(
            this, QStringLiteral("정말로 직원[%1]을 삭제하시겠습니까?").arg(name)))
        return;
    if (!MyCmd2_21.execute(QStringLiteral("DELETE FROM user2 WHERE Id=?;"), {id}))
        agents::showDbError(this, MyCmd2_21.lastError());
    else
        audit::record(MyCmd2_21.connection(),
                      {QStringLiteral("consultant.delete"), Q2_21.asString(QStringLiteral("ucode")),
                       MyCmd2_21.rowsAffected(), QStringLiteral("name=") + name});
    // Query runs after a failed delete too, so the grid shows what the server now holds.
    Query();
}
