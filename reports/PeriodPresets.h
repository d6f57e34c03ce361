#pragma once

// Period presets shared by the windows that filter their rows by a span of days
// (connected-call history, callback distribution, lead distribution).
//
// A window carries a read-only combo box `cbTerm` with the preset names, and date
// pickers `dpFrom` (and `dpTo`). Choosing a preset runs one SELECT on the server
// database and copies the row it returns (`begindate`, and `enddate` where the variant
// has an end date) into the pickers, so "today", weeks and months follow the call
// server's clock, never the console's.
//
// Typical use in a window (its SetTerm and cbTermChange):
//
//     // construction
//     auto *panel = reports::buildPeriodPanel(toolbar, reports::PresetVariant::A,
//                                             cbTerm, dpFrom, dpTo, bnSearch);
//     // SetTerm(ATermIndex)
//     reports::SetTerm(this, reports::PresetVariant::A, ATermIndex, Q2_31, dpFrom, dpTo);
//     // bnSearchClick
//     if (!reports::checkSearchPeriod(this, dpFrom->date(), dpTo->date())) return;
//     Query();
//
// Variants:
//   A  history window (`TfmViewCalled`): begin and end dates, weeks Monday to Sunday;
//      "오늘", "어제", "그제", "이번주", "지난주", "이번달", "지닌달".
//   B  callback window (`TfmViewCallback`): begin and end dates, weeks Sunday to
//      Saturday, no "그제"; "오늘", "어제", "이번주", "지난주", "이번달", "지닌달".
//   C  lead distribution window (`TfmViewAdmit`): a begin date only (the period runs
//      to the present), weeks from Monday; "오늘", "어제부터", "그제부터", "이번주부터",
//      "지난주부터", "이번달부터", "지난달부터".

#include <QDate>
#include <QString>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QFrame;
class QPushButton;
class QWidget;

namespace db {
class Query;
}

namespace reports {

enum class PresetVariant { A, B, C };

// The combo box items of the variant, index 0 first.
QStringList presetItems(PresetVariant variant);
// The SELECT of the preset; empty for an index outside the list.
QString presetStatement(PresetVariant variant, int index);
// Whether the variant's statements return `enddate` as well as `begindate`.
bool presetHasEndDate(PresetVariant variant);

struct PresetDates
{
    bool ok = false;
    QDate begin;
    QDate end; // invalid in variant C
    QString error; // the database's message when !ok
    QString statement; // the statement that ran (or failed)
};

// Runs the preset's statement on the scratch query and reads the dates of its row
// (date part only). The scratch query's SQL is cleared afterwards in every case.
PresetDates runPreset(PresetVariant variant, int index, db::Query &scratch);

// SetTerm of the windows: runs the preset and puts its dates into the pickers
// (dpTo may be null, and is left alone in variant C). On failure the application's
// standard error box shows the database's message with the statement under it and
// the pickers keep their dates. Returns whether the pickers were set.
bool SetTerm(QWidget *window, PresetVariant variant, int ATermIndex, db::Query &scratch,
             QDateEdit *dpFrom, QDateEdit *dpTo);

// The one-month search rule: days from `from` to `to` at most 31. A `to` earlier
// than `from` passes (the search then finds nothing).
bool periodWithinMonth(const QDate &from, const QDate &to);
// The refusal text of the rule.
QString periodTooLongText(); // "검색기간을 1개월입니다."
// Applies the rule for a search button: shows the refusal in a plain box and
// returns false when the period is longer than 31 days.
bool checkSearchPeriod(QWidget *window, const QDate &from, const QDate &to);

// The period panel of a tool bar: label "기간", `cbTerm` filled with the variant's
// items, `dpFrom`, then label "~", `dpTo` and the caption-less search button
// `bnSearch` in variants A and B, or a label "부터" in variant C (dpTo and bnSearch
// are then set to null). Controls get their object names; the caller connects them.
QFrame *buildPeriodPanel(QWidget *parent, PresetVariant variant, QComboBox *&cbTerm,
                         QDateEdit *&dpFrom, QDateEdit *&dpTo, QPushButton *&bnSearch);

// A date as the windows render it into SQL: YYYY-MM-DD.
QString sqlDate(const QDate &date);

} // namespace reports
