// Exports of a grid: the spreadsheet written by the main window's PrintGrid, read back
// by openpyxl; the save-method dialog; and the text export with its file bytes and its
// failures.

#include "app/Forms.h"
#include "core/TextUtils.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/text/TextWriter.h"
#include "reports/GridExport.h"
#include "reports/PrintGrid.h"
#include "reports/TextExport.h"
#include "reports/TfmSaveAs.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests share conn, opened once on the export database, and a session started without a main
// window; init rebuilds the working folder and calldata before each test, so every export starts
// from an empty export folder.
class TestExport : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"export"_s};
    // Declared before CurDir, whose initializer reads its path; members initialize in declaration
    // order.
    QTemporaryDir work;
    const QString CurDir = work.filePath(u"cur"_s); // the run's working folder
    // Used by every db::Query the tests build.
    db::Connection conn;

    // The call list grid of one job, as the call list window lays it out.
    void callListColumns(grid::DbGrid &g)
    {
        // Eight columns: row numbers, five text fields, a checkbox and a count masked "#,0";
        // widths are in pixels and come back from the workbook as character widths.
        g.addColumn(grid::Column::rowNumber(u"순번"_s, 40));
        g.addColumn(grid::Column::text(u"number"_s, u"전화번호[A열]"_s, 100));
        g.addColumn(grid::Column::text(u"infor1"_s, u"내용1[B열]"_s, 150));
        g.addColumn(grid::Column::text(u"infor2"_s, u"내용2[C열]"_s, 150));
        g.addColumn(grid::Column::text(u"infor3"_s, u"내용3[D열]"_s, 150));
        g.addColumn(grid::Column::text(u"infor4"_s, u"내용4[E열]"_s, 155));
        g.addColumn(grid::Column::checkBox(u"called"_s, u"호출"_s, 40));
        g.addColumn(grid::Column::number(u"callcnt"_s, u"호출횟수"_s, u"#,0"_s, 69));
    }

    // Sorted by name, so printGrid can diff the lists taken before and after an export.
    QStringList exported() const
    {
        return QDir(QDir(CurDir).filePath(u"export"_s))
            .entryList({u"*.xlsx"_s}, QDir::Files, QDir::Name);
    }

    // What openpyxl reads from the workbook.
    QJsonObject readBack(const QString &path)
    {
        // Runs python3 on the READ_XLSX script with the workbook path and parses the JSON it
        // prints; after 60 seconds or a nonzero exit it logs stderr and returns an empty object,
        // which callers treat as a failed export.
        QProcess p;
        p.start(u"/usr/bin/python3"_s, {QStringLiteral(READ_XLSX), path});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning() << p.readAllStandardError();
            return {};
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // Row 0 is the header, so record n is row n, and columns count from 0.
    static QJsonObject cell(const QJsonObject &book, int row, int column)
    {
        return book[u"rows"_s].toArray()[row].toArray()[column].toObject();
    }

    // Exports the grid and returns the workbook read back.
    QJsonObject printGrid(grid::DataSource &ds, grid::DbGrid &g)
    {
        // Exactly one new workbook must appear; none or several give an empty object, so a file
        // left in the folder cannot pass for this export.
        const QStringList before = exported();
        reports::PrintGrid(testsupport::run(), &ds, &g);
        QStringList after = exported();
        for (const QString &n : before)
            after.removeAll(n);
        if (after.size() != 1)
            return {};
        return readBack(QDir(CurDir).filePath(u"export/"_s + after.first()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY2(conn.open(fx.serverSettings()), qPrintable(conn.lastError().message));
        // The export runs in the session's working folder; no main window.
        QVERIFY(testsupport::startWindows(fx, CurDir));
    }

    void cleanupTestCase() { testsupport::stopRun(); }

    void init()
    {
        // Deleted and made again so exported() starts empty and a blocking file from an earlier
        // test is gone.
        QDir(CurDir).removeRecursively();
        QVERIFY(QDir().mkpath(CurDir));
        // Job 5's row must never appear in a job-4 export; the third row stores '=1+1' and,
        // through the doubled quote, a value starting with an apostrophe, to check both are
        // written as plain text.
        QVERIFY(fx.exec(
            u"DELETE FROM calldata;"
            u"INSERT INTO calldata (jobIndex, number, infor1, infor2, infor3, infor4, called,"
            u" callcnt) VALUES"
            u" (4, '01012345678', '홍길동', '', '서울', '', 1, 1234),"
            u" (4, '0212345678', '', '', '', '', 0, 0),"
            u" (4, '00700', '=1+1', '''앞', '', '끝', 1, 2),"
            u" (5, '01099998888', '다른 작업', '', '', '', 0, 0)"_s));
    }

    // The call list of a job exported: layout, formats and raw text cells.
    void printGridCallList()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        grid::DbGrid g;
        g.setWindowTitle(u"자료내역[순번 2]"_s);
        callListColumns(g);
        db::Query q(&conn);
        q.setSql(u"SELECT * FROM calldata WHERE jobIndex=? ORDER BY Id"_s, {4});
        QVERIFY(q.open());
        // Moved off the first record so the recNo check afterwards shows where the export leaves
        // the cursor.
        q.moveTo(1);
        grid::DataSource ds(&q);
        g.setDataSource(&ds);

        const QJsonObject book = printGrid(ds, g);
        QVERIFY(!book.isEmpty());
        QCOMPARE(prompt.shown.size(), 0);
        // Opened with the desktop's program, named after the window.
        QCOMPARE(shell.kinds(), QStringList {u"open"_s});
        QVERIFY2(QFileInfo(shell.requests[0].path).fileName().startsWith(u"자료내역[순번 2]_"_s),
                 qPrintable(shell.requests[0].path));
        // One sheet, named by GetLDate5Str(0); the four rows are the header and the three records
        // of job 4, the eight columns those of callListColumns.
        QCOMPARE(book[u"sheets"_s].toArray(), QJsonArray {GetLDate5Str(0)});
        QCOMPARE(book[u"maxRow"_s].toInt(), 4);
        QCOMPARE(book[u"maxColumn"_s].toInt(), 8);

        const QStringList captions {u"순번"_s,       u"전화번호[A열]"_s, u"내용1[B열]"_s,
                                    u"내용2[C열]"_s, u"내용3[D열]"_s,    u"내용4[E열]"_s,
                                    u"호출"_s,       u"호출횟수"_s};
        // The pixel widths divided by ten and truncated: 40 gives 4, 155 gives 15, 69 gives 6.
        const QList<int> widths {4, 10, 15, 15, 15, 15, 4, 6};
        for (int c = 0; c < 8; ++c) {
            const QJsonObject h = cell(book, 0, c);
            QCOMPARE(h[u"value"_s].toString(), captions[c]);
            QCOMPARE(h[u"fill"_s].toString(), u"FF808080"_s);
            QCOMPARE(h[u"font"_s].toString(), u"FFFFFFFF"_s);
            QCOMPARE(h[u"align"_s].toString(), u"center"_s);
            QCOMPARE(h[u"size"_s].toDouble(), 9.0);
            // 'A' + c gives single letters, enough for eight columns; printGridShapes checks the
            // two-letter AD.
            const QString letter = QString(QChar(u'A' + c));
            // The reader adds the font's padding to the width given in characters.
            QCOMPARE(int(book[u"widths"_s].toObject()[letter].toDouble()), widths[c]);
        }

        // Field cells: text as stored (no mask, no apostrophe); row numbers 1, 2, 3.
        const QList<QStringList> data {
            {u"01012345678"_s, u"홍길동"_s, u""_s, u"서울"_s, u""_s, u"1"_s, u"1234"_s},
            {u"0212345678"_s, u""_s, u""_s, u""_s, u""_s, u"0"_s, u"0"_s},
            {u"00700"_s, u"=1+1"_s, u"'앞"_s, u""_s, u"끝"_s, u"1"_s, u"2"_s},
        };
        // Row numbers are numeric cells, type "n"; every field, even the digits-only 01012345678,
        // the checkbox and the count, is a string in the "@" format, which keeps leading zeros and
        // "=1+1" as typed.
        for (int r = 0; r < 3; ++r) {
            const QJsonObject no = cell(book, r + 1, 0);
            QCOMPARE(no[u"value"_s].toInt(), r + 1);
            QCOMPARE(no[u"type"_s].toString(), u"n"_s);
            QCOMPARE(no[u"align"_s].toString(), u"center"_s);
            QCOMPARE(no[u"size"_s].toDouble(), 9.0);
            for (int c = 1; c < 8; ++c) {
                const QJsonObject x = cell(book, r + 1, c);
                const QString want = data[r][c - 1];
                // An empty stored value leaves the cell empty, read back as null.
                if (want.isEmpty()) {
                    QVERIFY(x[u"value"_s].isNull());
                    continue;
                }
                QCOMPARE(x[u"type"_s].toString(), u"s"_s);
                QCOMPARE(x[u"value"_s].toString(), want);
                QCOMPARE(x[u"format"_s].toString(), u"@"_s);
                QCOMPARE(x[u"size"_s].toDouble(), 9.0);
                QCOMPARE(x[u"align"_s].toString(), u"center"_s);
            }
        }
        // The source is attached again, the cursor back, the query on its last record.
        QVERIFY(ds.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(q.recNo(), 2);
    }

    // A hidden field column first, then the row numbers; more than 26 columns; an empty
    // list gives the header alone.
    void printGridShapes_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("hiddenFirst");
        QTest::addColumn<int>("job");
        QTest::addColumn<int>("rows");
        // Two columns suffice: column 0 is a hidden field without caption and column 1 the row
        // numbers.
        QTest::newRow("hidden field before row numbers") << 2 << true << 4 << 3;
        QTest::newRow("30 columns") << 30 << false << 4 << 3;
        QTest::newRow("empty list") << 30 << false << 99 << 0;
    }
    void printGridShapes()
    {
        QFETCH(int, columns);
        QFETCH(bool, hiddenFirst);
        QFETCH(int, job);
        QFETCH(int, rows);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        grid::DbGrid g;
        g.setWindowTitle(u"목록"_s);
        QStringList select;
        for (int c = 0; c < columns; ++c) {
            if (c == 1 && hiddenFirst) {
                g.addColumn(grid::Column::rowNumber(u"#"_s, 30));
                continue;
            }
            const QString field = u"f%1"_s.arg(c);
            // Every value starts with '0' and ends with its column: an Id of 7 in column 29 gives
            // 07-29, so a lost leading zero or a shifted column shows.
            select << u"CONCAT('0', Id, '-%1') %2"_s.arg(c).arg(field);
            // Widths grow by a pixel per column, so column 29 is 79 px wide, read back as 7.
            grid::Column col = grid::Column::text(
                field, c == 0 && hiddenFirst ? QString() : u"H%1"_s.arg(c), 50 + c);
            if (c == 0 && hiddenFirst)
                col.hide();
            g.addColumn(col);
        }
        db::Query q(&conn);
        q.setSql(u"SELECT %1 FROM calldata WHERE jobIndex=? ORDER BY Id"_s.arg(select.join(u',')),
                 {job});
        QVERIFY2(q.open(), qPrintable(q.lastError().message));
        grid::DataSource ds(&q);
        g.setDataSource(&ds);

        const QJsonObject book = printGrid(ds, g);
        QVERIFY(!book.isEmpty());
        // The hidden column is still written, so maxColumn equals columns; the empty list keeps
        // its header row, maxRow 1.
        QCOMPARE(book[u"maxColumn"_s].toInt(), columns);
        QCOMPARE(book[u"maxRow"_s].toInt(), rows + 1);
        QCOMPARE(book[u"widths"_s].toObject().size(), columns);
        // The last column: the row numbers of 30 px, or the 30th field of 79 px.
        const QString last = hiddenFirst ? u"B"_s : u"AD"_s;
        QCOMPARE(int(book[u"widths"_s].toObject()[last].toDouble()), hiddenFirst ? 3 : 7);
        if (hiddenFirst) {
            // The hidden field keeps its gray header cell without a caption and its values are
            // exported too; cell (3,1) is the third record's row number.
            QVERIFY(cell(book, 0, 0)[u"value"_s].isNull());
            QCOMPARE(cell(book, 0, 0)[u"fill"_s].toString(), u"FF808080"_s);
            QCOMPARE(cell(book, 0, 1)[u"value"_s].toString(), u"#"_s);
            QVERIFY(cell(book, 1, 0)[u"value"_s].toString().startsWith(u'0'));
            QCOMPARE(cell(book, 3, 1)[u"value"_s].toInt(), 3);
        } else {
            QCOMPARE(cell(book, 0, 29)[u"value"_s].toString(), u"H29"_s);
            if (rows > 0)
                QVERIFY(cell(book, rows, 29)[u"value"_s].toString().endsWith(u"-29"_s));
        }
        // In every shape the source is attached again after the export, as in printGridCallList.
        QVERIFY(ds.isEnabled());
    }

    // A workbook that cannot be written says so with the reason, and leaves the grid's
    // source and the cursor as they were; a file nothing can open is pointed at.
    void printGridFailures()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        grid::DbGrid g;
        callListColumns(g);
        db::Query q(&conn);
        q.setSql(u"SELECT * FROM calldata WHERE jobIndex=4 ORDER BY Id"_s);
        QVERIFY(q.open());
        grid::DataSource ds(&q);
        g.setDataSource(&ds);

        // The export folder's place is taken by a file.
        QFile blocker(QDir(CurDir).filePath(u"export"_s));
        // Opening for writing creates the plain file, so creating the export folder fails before
        // any workbook is written.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        reports::PrintGrid(testsupport::run(), &ds, &g);
        QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
        QVERIFY(prompt.shown[0].text.startsWith(u"Excel이 설치되어 있지 않습니다!!!\n\n"_s));
        // Longer than 30 characters only when the reason follows the fixed heading and blank line;
        // no open request reaches the shell.
        QVERIFY(prompt.shown[0].text.size() > 30);
        QVERIFY(shell.requests.isEmpty());
        QVERIFY(ds.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(blocker.remove());

        // A workbook the writer cannot create is told in Korean, with the system's reason.
        const gridexport::SheetOutcome failed = gridexport::writeGridSheet(
            &ds, &g, QDir(CurDir).filePath(u"no such folder/x.xlsx"_s), u"s"_s, {});
        // Called directly with a path in a missing folder; the error must start with the prefix
        // and contain a newline and '(', the form in which the reason is appended.
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error.startsWith(u"엑셀 화일을 만들 수 없습니다: "_s),
                 qPrintable(failed.error));
        QVERIFY2(failed.error.contains(u"\n("_s), qPrintable(failed.error));

        // Written, but the desktop has no program for it.
        prompt.reset();
        // With shell.result false the open fails, so the written workbook is kept and an
        // information message names its path in native separators.
        shell.result = false;
        reports::PrintGrid(testsupport::run(), &ds, &g);
        QCOMPARE(exported().size(), 1);
        QCOMPARE(prompt.kinds(), QStringList {u"information"_s});
        QVERIFY(prompt.shown[0].text.contains(
            QDir::toNativeSeparators(QDir(CurDir).filePath(u"export/"_s + exported().first()))));
    }

    // Every show starts with the spreadsheet chosen, whatever was chosen before.
    void saveAsStartsOnExcel()
    {
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(fmSaveAs->windowTitle(), u"저장방법 선택"_s);
        bool excelOnFirstShow = false;
        // Each queued function answers one modal show: it records whether rbExcel was checked on
        // entry, picks rbText and clicks OK, giving Accepted and leaving rbText checked.
        prompt.modalAnswers << [&excelOnFirstShow](QDialog *d) {
            auto *dlg = static_cast<TfmSaveAs *>(d);
            excelOnFirstShow = dlg->rbExcel->isChecked();
            dlg->rbText->setChecked(true);
            QTest::mouseClick(dlg->bnOK, Qt::LeftButton);
            return dlg->result();
        };
        QCOMPARE(prompt.showModal(fmSaveAs), int(QDialog::Accepted));
        QVERIFY(excelOnFirstShow);
        QVERIFY(fmSaveAs->rbText->isChecked());
        bool excelOnShow = false;
        // The next show must start on rbExcel again though rbText was left checked; Cancel gives
        // Rejected.
        prompt.modalAnswers << [&excelOnShow](QDialog *d) {
            auto *dlg = static_cast<TfmSaveAs *>(d);
            excelOnShow = dlg->rbExcel->isChecked();
            QTest::mouseClick(dlg->bnCancel, Qt::LeftButton);
            return dlg->result();
        };
        QCOMPARE(prompt.showModal(fmSaveAs), int(QDialog::Rejected));
        QVERIFY(excelOnShow);
        QCOMPARE(fmSaveAs->rbExcel->text(), u"엑셀(EXCEL)로 저장"_s);
        QCOMPARE(fmSaveAs->rbText->text(), u"텍스트(TEXT)로 저장"_s);
    }

    // The file's bytes: CR LF after every line, the configured code page, no mark.
    void textExportBytes_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        // The rows differ only in the encoding of the Korean name the writer writes; both end each
        // line with CR LF.
        QTest::newRow("cp949") << int(text::CodePage::Cp949)
                               << QByteArray("01012345678,\xC8\xAB\xB1\xE6\xB5\xBF,,\r\n"
                                             ",,,\r\n");
        QTest::newRow("utf-8") << int(text::CodePage::Utf8)
                               << QByteArray("01012345678,\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99,,"
                                             "\r\n,,,\r\n");
    }
    void textExportBytes()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        const QString path = work.filePath(u"자료.txt"_s);
        QFile::remove(path);
        prompt.confirmAnswers << true;
        prompt.fileAnswers << path;
        gridexport::TextExportTexts texts;
        texts.question = u"모든 자료를 저장하시겠습니까?"_s;
        texts.dialogTitle = u"텍스트 저장"_s;
        texts.proposedName = u"수신거부자료.txt"_s;
        // exportText asks texts.question, shows the save dialog proposing proposedName, creates
        // the chosen file in the given code page and hands it to the writer; a writer returning
        // true gives Written and the file goes to the editor.
        const auto result = gridexport::exportText(
            nullptr, texts,
            [](text::TextWriter &out, QString *) {
                out.writeLine(u"01012345678,홍길동,,");
                out.writeLine(u",,,");
                return true;
            },
            text::CodePage(codePage));
        QCOMPARE(int(result), int(gridexport::TextExportResult::Written));
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"save"_s}));
        QCOMPARE(prompt.shown[1].text, u"텍스트 저장"_s);
        QCOMPARE(QFileInfo(prompt.shown[1].detail).fileName(), u"수신거부자료.txt"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(shell.kinds(), QStringList {u"editor"_s});
        QCOMPARE(shell.requests[0].path, path);
    }

    // Declined, failing half-way, not creatable, and characters the code page lacks.
    void textExportOutcomes()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        const QString path = work.filePath(u"half.txt"_s);
        gridexport::TextExportTexts texts;
        texts.question = u"정말로 모든 자료를 저장하시겠습니까?"_s;
        texts.dialogTitle = u"텍스트 저장"_s;
        texts.proposedName = u"x.txt"_s;
        int calls = 0;
        // calls proves a declined question never reaches the writer, which writes two lines and
        // then fails with a connection error text.
        auto failing = [&calls](text::TextWriter &out, QString *error) {
            ++calls;
            out.writeLine(u"1");
            out.writeLine(u"2");
            *error = u"Lost connection to server during query"_s;
            return false;
        };

        // Cancelled at the question: no dialog, nothing written.
        QCOMPARE(int(gridexport::exportText(nullptr, texts, failing, text::CodePage::Cp949)),
                 int(gridexport::TextExportResult::Cancelled));
        // No confirm answer was queued, so the export ended as Cancelled before any save dialog.
        QCOMPARE(prompt.kinds(), QStringList {u"confirm"_s});
        QCOMPARE(calls, 0);

        // Failing half-way: the lines so far are kept and opened, the failure told.
        prompt.reset();
        prompt.confirmAnswers << true;
        prompt.fileAnswers << path;
        QCOMPARE(int(gridexport::exportText(nullptr, texts, failing, text::CodePage::Cp949)),
                 int(gridexport::TextExportResult::Partial));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The two lines written before the failure stay in the file with CR LF; the error names
        // the count, 2, and carries the writer's text as its detail.
        QCOMPARE(f.readAll(), QByteArray("1\r\n2\r\n"));
        f.close();
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"save"_s, u"standardError"_s}));
        QVERIFY(prompt.shown[2].text.contains(u"2줄은 파일에 저장되었습니다"_s));
        QCOMPARE(prompt.shown[2].detail, u"Lost connection to server during query"_s);
        QCOMPARE(shell.kinds(), QStringList {u"editor"_s});

        // A file that cannot be created: told, nothing opened.
        prompt.reset();
        shell.reset();
        // An empty question skips the confirmation, so the prompt sequences below start at the
        // save dialog.
        texts.question.clear();
        // Its folders do not exist, so the result is NotCreated and nothing is opened.
        prompt.fileAnswers << work.filePath(u"no/such/folder/x.txt"_s);
        QCOMPARE(int(gridexport::exportText(nullptr, texts, failing, text::CodePage::Cp949)),
                 int(gridexport::TextExportResult::NotCreated));
        QCOMPARE(prompt.kinds(), (QStringList {u"save"_s, u"standardError"_s}));
        QVERIFY(prompt.shown[1].text.startsWith(u"파일을 만들 수 없습니다."_s));
        QVERIFY(shell.requests.isEmpty());

        // A character CP949 lacks is written as '?' and reported with its line.
        prompt.reset();
        prompt.fileAnswers << path;
        QCOMPARE(int(gridexport::exportText(
                     nullptr, texts,
                     [](text::TextWriter &out, QString *) {
                         out.writeLine(u"a");
                         out.writeLine(u"5\u20A9");
                         return true;
                     },
                     text::CodePage::Cp949)),
                 int(gridexport::TextExportResult::Written));
        // f was closed after the partial check and is reopened on the new contents of the same
        // path.
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the sign becomes '?' while the '5' stays; the export still counts as Written, and a
        // warning names the character and the first line holding it, 2.
        QCOMPARE(f.readAll(), QByteArray("a\r\n5?\r\n"));
        QCOMPARE(prompt.kinds(), (QStringList {u"save"_s, u"warning"_s}));
        QVERIFY(prompt.shown[1].text.contains(u"\u20A9"_s));
        QVERIFY(prompt.shown[1].text.contains(u"처음 나온 줄: 2"_s));
    }
};

VANTO_TEST_MAIN(TestExport)
#include "tst_export.moc"
