// Lead distribution at volume, against the private MariaDB the script starts:
//  - the lead window opening a period of 200,000 leads (both lists read and shown);
//  - 10,000 selected leads given to 5 consultants, and taken back, through the window's
//    buttons (statements, closing message and re-read of both lists), beside the
//    one-statement-per-lead walk over the same leads, whose assignment must be the same.
#include "agents/Distribution.h"
#include "agents/TfmViewAdmit.h"
#include "app/Forms.h"
#include "app/TfmMain.h"
#include "bench/BenchPorts.h"
#include "platform/db/Query.h"
#include "platform/grid/DbGrid.h"
#include "session/Session.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QRadioButton>

#include <cstdio>

namespace {

// Fills the admit table, and also names the sequence table the fill reads from (seq_1_to_200000).
constexpr int Leads = 200000;
// The number of undistributed leads picked from the list, given out and taken back.
constexpr int Selected = 10000;

// Returns every "Id:ucode" pair of the listed leads in Id order, joined by GROUP_CONCAT's comma,
// or an empty string when the query fails or finds nothing. Comparing two snapshots shows whether
// two ways of assigning produced the same consultants.
QString snapshot(db::Connection &c, const QString &ids)
{
    db::Query q(&c);
    q.setSql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(Id,':',ucode) ORDER BY Id) FROM admit "
                            "WHERE Id IN (%1)")
                 .arg(ids));
    return q.open() && !q.isEmpty() ? q.text(0, 0) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testsupport::DbFixture fx(QStringLiteral("bench_agents"));
    // A setup failure ends the run with 1, kept apart from the 2 returned for a failed
    // measurement.
    if (!fx.recreate()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    // 200,000 leads over the last ten days, one in three given out already.
    const bool filled = fx.exec(
        QStringLiteral(
            "INSERT INTO cnt (admin) VALUES ('1234');"
            "INSERT INTO user (ucode,name) SELECT LPAD(seq,2,'0'),CONCAT('agent',seq) FROM "
            "seq_1_to_10;"
            "INSERT INTO user2 (ucode,name,distribute) SELECT "
            "CONCAT('C',seq),CONCAT('consultant',seq),1 "
            "FROM seq_1_to_5;"
            "INSERT INTO result (Id,item) SELECT seq,CONCAT('r',seq) FROM seq_1_to_6;"
            "INSERT INTO result2 (Id,item) SELECT seq,CONCAT('s',seq) FROM seq_1_to_6;"
            "INSERT INTO admit (date,time,number,infor1,infor2,infor3,user,result1,ucode,done) "
            "SELECT CURDATE() - INTERVAL (seq % 10) DAY, SEC_TO_TIME(seq % 86400),"
            " CONCAT('010',LPAD(seq,8,'0')), CONCAT('name',seq), 'Seoul', 'card',"
            " LPAD(1 + seq % 10,2,'0'), 1 + seq % 6, IF(seq % 3 = 0, CONCAT('C',1 + seq % 5), ''),"
            " seq % 2 FROM seq_1_to_%1;")
            .arg(Leads));
    // In the fill, a lead whose seq divides by 3 already has a consultant: for example, seq 3 gets
    // ucode C4 (1 + 3 % 5) and a date 3 days back.
    if (!filled) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(fx.lastError()));
        return 1;
    }

    // The console's command channel goes to a free loopback port, so its attempts are refused
    // instead of reaching a listener on the usual port.
    AppSettings settings = bench::benchSettings();
    settings.server = fx.serverSettings();
    session::Session run(QString(), QString(), settings);
    // The password matches the admin value inserted into cnt above.
    run.logIn(fx.env().host, QStringLiteral("1234"));
    CreateForms(run);
    fmMain->Timer1.stop();
    fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
    fmMain->show();
    // Confirmations are answered from confirmAnswers, and texts().last() later prints the message
    // each click ended with.
    testsupport::ScriptedPrompt prompt;

    TfmViewAdmit *w = fmViewAdmit;
    w->setAttribute(Qt::WA_DontShowOnScreen, true);
    w->show();
    w->rbViewAllData->setChecked(true);
    QElapsedTimer t;
    t.start();
    w->dpFrom->setDate(QDate::currentDate().addDays(-10)); // reads both lists
    app.processEvents();
    // openMs counts only up to the first pass of the event loop, and shownFirst is what the model
    // held by then; allMs also includes fetching the remaining rows.
    const qint64 openMs = t.elapsed();
    const int shownFirst = w->G2_1->model()->rowCount();
    w->Q2_1.fetchAll();
    app.processEvents();
    const qint64 allMs = t.elapsed();
    std::printf("TfmViewAdmit opening %d leads: window shown with both lists in %lld ms (%d rows "
                "there, limit 2000 ms); all rows arrived after %lld ms\n",
                w->G2_1->model()->rowCount(), openMs, shownFirst, allMs);

    // The first 10,000 undistributed leads from the top of the list.
    QVector<agents::ListedRow> rows;
    QStringList ids;
    // An empty column 9 marks a lead with no consultant yet, and column 0 holds its Id. This walk
    // must stay the same as the selection loop below, so that rows and the selection cover the
    // same leads.
    for (int r = 0; r < w->G2_1->model()->rowCount() && rows.size() < Selected; ++r) {
        if (w->G2_1->cellText(r, 9).isEmpty()) {
            rows.append({w->G2_1->cellText(r, 0).toLongLong(), QString()});
            ids << w->G2_1->cellText(r, 0);
        }
    }
    QItemSelection sel;
    {
        // Select them as the operator's Ctrl+clicks would.
        int last = -1;
        int kept = 0;
        for (int r = 0; r < w->G2_1->model()->rowCount() && kept < Selected; ++r) {
            if (!w->G2_1->cellText(r, 9).isEmpty())
                continue;
            ++kept;
            // Consecutive rows extend the last range instead of adding a new one: for example,
            // rows 4, 5 and 7 give the ranges 4–5 and 7.
            if (last >= 0 && r == last + 1) {
                sel.last() =
                    QItemSelectionRange(sel.last().topLeft(), w->G2_1->model()->index(r, 1));
            } else {
                sel.append(QItemSelectionRange(w->G2_1->model()->index(r, 1)));
            }
            last = r;
        }
    }
    // The Rows flag widens each column-1 index to its whole row.
    w->G2_1->selectionModel()->select(sel, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // All consultants in the second list receive leads, and the fill made 5 of them distributable.
    w->G2_2->selectAll();
    const QString idList = ids.join(QLatin1Char(','));

    prompt.confirmAnswers << true;
    t.restart();
    w->bnTransferClick();
    const qint64 distributeMs = t.elapsed();
    // Taken before the take-back, so it holds the assignment the window made.
    const QString batched = snapshot(fmMain->C1, idList);
    std::printf(
        "distribute %lld leads to 5 consultants through the window: %lld ms (limit 3000 ms) "
        "[%s]\n",
        qint64(rows.size()), distributeMs, qPrintable(prompt.texts().last()));

    // Take them back through the window.
    w->Q2_1.fetchAll();
    w->G2_1->clearSelection();
    QItemSelection back;
    for (int r = 0; r < w->G2_1->model()->rowCount(); ++r) {
        if (ids.contains(w->G2_1->cellText(r, 0)))
            back.append(QItemSelectionRange(w->G2_1->model()->index(r, 1)));
    }
    w->G2_1->selectionModel()->select(back,
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompt.confirmAnswers << true;
    t.restart();
    w->bnReturnClick();
    const qint64 returnMs = t.elapsed();
    // back holds one range per matched row, so its size counts the leads being taken back.
    std::printf("take back %lld leads through the window: %lld ms (limit 3000 ms) [%s]\n",
                qint64(back.size()), returnMs, qPrintable(prompt.texts().last()));

    // The reference: one statement per lead, the same leads and rotation.
    const QStringList targets =
        agents::roundRobin(int(rows.size()),
                           {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"),
                            QStringLiteral("C4"), QStringLiteral("C5")});
    t.restart();
    // The take-back has emptied these leads, so the walk starts from the same state the window
    // did.
    const agents::AssignOutcome one = agents::assignRowsOneByOne(
        &fmMain->C1, QStringLiteral("admit"), QStringLiteral("ucode"), QString(), rows, targets);
    const qint64 oneMs = t.elapsed();
    const QString single = snapshot(fmMain->C1, idList);
    // For the take-back walk, each lead's shown value is the consultant it was just given, and an
    // empty target for each lead clears it.
    QVector<agents::ListedRow> given = rows;
    for (int i = 0; i < given.size(); ++i)
        given[i].shown = targets.at(i);
    t.restart();
    agents::assignRowsOneByOne(&fmMain->C1, QStringLiteral("admit"), QStringLiteral("ucode"),
                               QStringLiteral(",result2=0,count=0"), given,
                               QVector<QString>(given.size()).toList());
    const qint64 oneBackMs = t.elapsed();
    std::printf("one statement per lead: distribute %lld ms (%d changed), take back %lld ms\n",
                oneMs, one.changed, oneBackMs);
    // qMax keeps the ratio finite when a one-by-one walk takes under 1 ms.
    std::printf("ratio window/one-by-one: distribute %.2f, take back %.2f\n",
                double(distributeMs) / double(qMax<qint64>(1, oneMs)),
                double(returnMs) / double(qMax<qint64>(1, oneBackMs)));
    // An empty snapshot never counts as a match, even if both are empty.
    const bool same = !batched.isEmpty() && batched == single;
    std::printf("same assignment as the one-by-one walk: %s\n", same ? "yes" : "NO");
    DestroyForms();
    // Returns 0 only when the assignments match and the opening, distribution and take-back stay
    // under their limits; the time for all rows to arrive is printed but not checked.
    return same && openMs < 2000 && distributeMs < 3000 && returnMs < 3000 ? 0 : 2;
}
