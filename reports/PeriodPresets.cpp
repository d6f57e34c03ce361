/*
 * Turns named period presets into dates by running one SELECT on the server and copying its row
 * into date pickers, and builds the tool-bar panel that holds those pickers. Three static tables
 * pair each combo item with its statement. presetItems fills the combo in table order, so a combo
 * index is the same index for presetStatement and runPreset. A window must build its panel and
 * call SetTerm with the same variant, or the indices point into different tables. runPreset
 * borrows the caller's scratch query and clears it again. SetTerm adds the error box, and
 * checkSearchPeriod applies the one-month rule before a search.
 */
#include "reports/PeriodPresets.h"

#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace reports {

namespace {

// item is the combo text. statement must return columns named begindate, and enddate where the
// variant has one, because dateOf looks them up by name.
struct Preset
{
    const char *item;
    const char *statement;
};

// Weeks Monday to Sunday (WEEKDAY: Monday 0).
const Preset VariantA[] = {
    {"오늘", "SELECT CURDATE() begindate,CURDATE() enddate;"},
    {"어제",
     "SELECT DATE_ADD(CURDATE(),INTERVAL -1 DAY) begindate,DATE_ADD(CURDATE(),INTERVAL -1 DAY) "
     "enddate;"},
    {"그제",
     "SELECT DATE_ADD(CURDATE(),INTERVAL -2 DAY) begindate,DATE_ADD(CURDATE(),INTERVAL -2 DAY) "
     "enddate;"},
    {"이번주", "SELECT DATE_SUB(NOW(),INTERVAL WEEKDAY(NOW()) DAY) begindate,CURDATE() enddate;"},
    {"지난주",
     "SELECT DATE_SUB(NOW(),INTERVAL WEEKDAY(NOW())+7 DAY) begindate,DATE_SUB(NOW(),INTERVAL "
     "WEEKDAY(NOW())+1 DAY) enddate;"},
    {"이번달",
     "SELECT LAST_DAY(NOW()-INTERVAL 1 MONTH)+INTERVAL 1 DAY begindate,CURDATE() enddate;"},
    {"지닌달",
     "SELECT LAST_DAY(NOW()-INTERVAL 2 MONTH)+INTERVAL 1 DAY begindate,LAST_DAY(NOW()-INTERVAL 1 "
     "MONTH) enddate;"},
};

// Weeks Sunday to Saturday (DAYOFWEEK: Sunday 1).
const Preset VariantB[] = {
    {"오늘", "SELECT CURDATE() begindate,CURDATE() enddate;"},
    {"어제",
     "SELECT DATE_ADD(CURDATE(),INTERVAL -1 DAY) begindate,DATE_ADD(CURDATE(),INTERVAL -1 DAY) "
     "enddate;"},
    {"이번주",
     "SELECT DATE_ADD(CURDATE(),INTERVAL 1-DAYOFWEEK(CURDATE()) DAY) begindate,CURDATE() enddate;"},
    {"지난주",
     "SELECT DATE_ADD(DATE_ADD(CURDATE(),INTERVAL -DAYOFWEEK(CURDATE()) DAY),INTERVAL -6 DAY) "
     "begindate,DATE_ADD(CURDATE(),INTERVAL -DAYOFWEEK(CURDATE()) DAY) enddate;"},
    {"이번달",
     "SELECT DATE_ADD(CURDATE(),INTERVAL 1-DAYOFMONTH(CURDATE()) DAY) begindate,CURDATE() "
     "enddate;"},
    {"지닌달",
     "SELECT DATE_ADD(DATE_ADD(CURDATE(),INTERVAL 1-DAYOFMONTH(CURDATE()) DAY),INTERVAL "
     "-DAYOFMONTH(DATE_ADD(CURDATE(),INTERVAL -DAYOFMONTH(CURDATE()) DAY)) DAY) "
     "begindate,DATE_ADD(CURDATE(),INTERVAL -DAYOFMONTH(CURDATE()) DAY) enddate;"},
};

// A begin date only; weeks from Monday.
const Preset VariantC[] = {
    {"오늘", "SELECT CURDATE() begindate;"},
    {"어제부터", "SELECT DATE_ADD(CURDATE(),INTERVAL-1 DAY) begindate;"},
    {"그제부터", "SELECT DATE_ADD(CURDATE(),INTERVAL-2 DAY) begindate;"},
    {"이번주부터", "SELECT DATE_SUB(NOW(),INTERVAL WEEKDAY(NOW()) DAY) begindate;"},
    {"지난주부터", "SELECT DATE_SUB(NOW(),INTERVAL WEEKDAY(NOW())+7 DAY) begindate;"},
    {"이번달부터", "SELECT LAST_DAY(NOW()-INTERVAL 1 MONTH)+INTERVAL 1 DAY begindate;"},
    {"지난달부터", "SELECT LAST_DAY(NOW()-INTERVAL 2 MONTH)+INTERVAL 1 DAY begindate;"},
};

// N is deduced from the array, so a preset added to a table shows up in the combo with no count to
// update.
template<size_t N> QStringList itemsOf(const Preset (&presets)[N])
{
    QStringList items;
    for (const Preset &p : presets)
        items << QString::fromUtf8(p.item);
    return items;
}

template<size_t N> QString statementOf(const Preset (&presets)[N], int index)
{
    // A negative or too-large index gives an empty string, which runPreset reports as an invalid
    // choice.
    if (index < 0 || index >= int(N))
        return {};
    return QString::fromUtf8(presets[index].statement);
}

// A picker's date from a date or date-time cell: only the date part counts.
QDate dateOf(const db::Query &q, const QString &column)
{
    // Only row 0 is read. A missing column or a null cell gives an invalid date, which makes
    // runPreset fail.
    const int c = q.fieldIndex(column);
    if (c < 0 || q.isNull(0, c))
        return {};
    const QVariant v = q.value(0, c);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    // Any other type is parsed from its text, keeping the first ten characters, so a date followed
    // by a time keeps only the date.
    return QDate::fromString(q.text(0, c).left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QStringList presetItems(PresetVariant variant)
{
    switch (variant) {
    case PresetVariant::A:
        return itemsOf(VariantA);
    case PresetVariant::B:
        return itemsOf(VariantB);
    case PresetVariant::C:
        return itemsOf(VariantC);
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString presetStatement(PresetVariant variant, int index)
{
    switch (variant) {
    case PresetVariant::A:
        return statementOf(VariantA, index);
    case PresetVariant::B:
        return statementOf(VariantB, index);
    case PresetVariant::C:
        return statementOf(VariantC, index);
    }
    return {};
}

bool presetHasEndDate(PresetVariant variant)
{
    // C is the only variant whose statements return no enddate.
    return variant != PresetVariant::C;
}

PresetDates runPreset(PresetVariant variant, int index, db::Query &scratch)
{
    PresetDates out;
    // The statement is stored before any check, so the error box can show what was run even when
    // opening fails.
    out.statement = presetStatement(variant, index);
    if (out.statement.isEmpty()) {
        out.error = QStringLiteral("기간 선택이 올바르지 않습니다.");
        // Every return path clears the scratch query's SQL, so the window can reuse it for the
        // next preset.
        scratch.clear();
        return out;
    }
    scratch.setSql(out.statement);
    if (!scratch.open()) {
        out.error = scratch.lastError().message;
        scratch.clear();
        return out;
    }
    // The statement ran but returned no row to read.
    if (scratch.isEmpty()) {
        out.error = QStringLiteral("기간을 읽지 못했습니다.");
        scratch.clear();
        return out;
    }
    out.begin = dateOf(scratch, QStringLiteral("begindate"));
    if (presetHasEndDate(variant))
        out.end = dateOf(scratch, QStringLiteral("enddate"));
    // begin must be valid; end is required only in variants that have one.
    out.ok = out.begin.isValid() && (!presetHasEndDate(variant) || out.end.isValid());
    if (!out.ok)
        out.error = QStringLiteral("기간을 읽지 못했습니다.");
    scratch.clear();
    return out;
}

bool SetTerm(QWidget *window, PresetVariant variant, int ATermIndex, db::Query &scratch,
             QDateEdit *dpFrom, QDateEdit *dpTo)
{
    // Any failure leaves both pickers unchanged. For an invalid index the detail under the message
    // is empty.
    const PresetDates dates = runPreset(variant, ATermIndex, scratch);
    if (!dates.ok) {
        ui::Prompt::current().standardError(window, dates.error, dates.statement);
        return false;
    }
    if (dpFrom)
        dpFrom->setDate(dates.begin);
    // In variant C dpTo is left alone even when a picker is passed.
    if (dpTo && presetHasEndDate(variant))
        dpTo->setDate(dates.end);
    return true;
}

bool periodWithinMonth(const QDate &from, const QDate &to)
{
    // daysTo is signed, so a reversed period passes. A gap of 31 days passes and a gap of 32 days
    // fails.
    return from.daysTo(to) <= 31;
}

QString periodTooLongText()
{
    return QStringLiteral("검색기간을 1개월입니다.");
}

bool checkSearchPeriod(QWidget *window, const QDate &from, const QDate &to)
{
    if (periodWithinMonth(from, to))
        return true;
    // A plain message box, unlike the standard error box SetTerm uses.
    ui::Prompt::current().message(window, periodTooLongText());
    return false;
}

QFrame *buildPeriodPanel(QWidget *parent, PresetVariant variant, QComboBox *&cbTerm,
                         QDateEdit *&dpFrom, QDateEdit *&dpTo, QPushButton *&bnSearch)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("pnTerm"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);

    auto *lbTerm = new QLabel(QStringLiteral("기간"), panel);
    row->addWidget(lbTerm);

    // Items are added in table order, so currentIndex can be passed straight to SetTerm.
    cbTerm = new QComboBox(panel);
    cbTerm->setObjectName(QStringLiteral("cbTerm"));
    cbTerm->setEditable(false);
    cbTerm->addItems(presetItems(variant));
    lbTerm->setBuddy(cbTerm);
    row->addWidget(cbTerm);

    // Pickers start on the console's date until a preset runs. Their display format matches
    // sqlDate.
    auto picker = [panel](const char *name, const QString &accessible) {
        auto *dp = new QDateEdit(QDate::currentDate(), panel);
        dp->setObjectName(QString::fromLatin1(name));
        dp->setCalendarPopup(true);
        dp->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        dp->setAccessibleName(accessible);
        return dp;
    };
    dpFrom = picker("dpFrom", QStringLiteral("기간 시작"));
    row->addWidget(dpFrom);

    // The early return still assigns dpTo and bnSearch, so the caller never keeps stale pointers.
    if (variant == PresetVariant::C) {
        row->addWidget(new QLabel(QStringLiteral("부터"), panel));
        dpTo = nullptr;
        bnSearch = nullptr;
        return panel;
    }

    row->addWidget(new QLabel(QStringLiteral("~"), panel));
    dpTo = picker("dpTo", QStringLiteral("기간 끝"));
    row->addWidget(dpTo);

    bnSearch = new QPushButton(panel);
    bnSearch->setObjectName(QStringLiteral("bnSearch"));
    // The button has no caption, so its accessible name and tooltip carry the label; the fixed
    // width keeps it square beside the pickers.
    bnSearch->setIcon(panel->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    bnSearch->setAccessibleName(QStringLiteral("검색"));
    bnSearch->setToolTip(QStringLiteral("검색"));
    bnSearch->setFixedWidth(28);
    row->addWidget(bnSearch);
    return panel;
}

QString sqlDate(const QDate &date)
{
    // The same yyyy-MM-dd form the pickers display.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace reports
