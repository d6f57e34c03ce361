// The call-list import against the private server: the line rules through the loader,
// the loader window's counts, messages and cancel, the clean-up after a load, the file
// encodings, the rejected-line report, the duplicate setting, characters euckr cannot
// hold, and spreadsheets (.xlsx made by openpyxl or by hand, a committed .xls).

#include "HostileBooks.h"
#include "app/Forms.h"
#include "campaign/CallListImport.h"
#include "campaign/TfmImportColumns.h"
#include "campaign/TfmLoaderCalldata.h"
#include "campaign/TfmViewJob.h"
#include "core/ConnectionMessages.h"
#include "import/BulkImport.h"
#include "import/ImportSettle.h"
#include "import/LineRules.h"
#include "import/PendingSettler.h"
#include "import/SheetImport.h"
#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DbGrid.h"
#include "platform/sheet/SheetReader.h"
#include "platform/text/CodePage.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString fixtures = QStringLiteral(VANTO_SOURCE_DIR "/tests/imports/fixtures");

// Opens with WriteOnly, which empties any file already there, and reports success only when every
// byte went out, so a short write fails the calling QVERIFY.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives the bytes of the text in code page 949, the way a Korean Windows tool would save it; tests
// use it to build CP949 input files and to search CP949 reports for a known line.
QByteArray cp949(const QString &text)
{
    text::Encoder e(text::CodePage::Cp949);
    return e.encode(text);
}

// Lets the window thread go idle, as it does between two actions of the operator.
void idle()
{
    // Nothing ends the loop but the 20 ms timer, so queued signals, timers and posted events of
    // this thread all get their turn before the caller goes on.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs /usr/bin/python3 with a script; empty error text on success.
QString python(const QString &script, const QStringList &args)
{
    // The script is passed with -c, so the extra arguments reach it as sys.argv[1], sys.argv[2]
    // and on; several tests pass the workbook path that way.
    QProcess p;
    p.start(u"/usr/bin/python3"_s, QStringList {u"-c"_s, script} + args);
    // A wait past 60 s, a crash or any non-zero exit, such as a failed import of openpyxl, is
    // turned into the error text with the exit code; callers that see openpyxl named in it skip
    // rather than fail.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + u" (exit %1)"_s.arg(p.exitCode());
    return QString();
}
} // namespace

// Each test works on the database the fixture recreates and on files under the temporary folder,
// which is also the working folder handed to the windows and to the sheet conversion.
class TestImports : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"imports"_s};
    // Removed with the test object at the end of the run; every file the tests write lives under
    // it.
    QTemporaryDir work;
    // Initialised from work, so work has to stay declared above this member: members are built in
    // declaration order.
    const QString CurDir = work.path(); // the run's working folder

    // A name holding a slash gives a path below the work folder, as in "rec/…" for reports or
    // "lists.txt/calls.xlsx".
    QString file(const QString &name) const { return work.filePath(name); }

    // Rows of a job as "number|infor1|infor2|infor3|infor4", in Id order.
    QStringList rows(int job)
    {
        // Reads through the run's own connection, so it sees what the loader committed; the five
        // columns are read by position and joined with '|', so "01012345678|a|||" means number,
        // infor1 "a" and empty infor2 to infor4.
        db::Query q(&testsupport::run().connection());
        q.setSql(u"SELECT number,infor1,infor2,infor3,infor4 FROM calldata WHERE jobIndex=? "
                 u"ORDER BY Id"_s,
                 {job});
        QStringList out;
        // A failed query comes back as one "<error …>" entry, so a comparison with the expected
        // rows fails and shows the server's message.
        if (!q.open())
            return {u"<error %1>"_s.arg(q.lastError().message)};
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << q.text(r, c);
            out << cells.join(u'|');
        }
        return out;
    }

    QString scalar(const QString &sql)
    {
        db::Query q(&testsupport::run().connection());
        q.setSql(sql);
        return q.open() && !q.isEmpty() ? q.text(0, 0) : u"<none>"_s;
    }

    import::Result load(const QString &path, int job = 1,
                        import::Duplicates duplicates = import::Duplicates::Keep,
                        bool localLoad = true)
    {
        import::Options o;
        // True sends the rows with LOAD DATA LOCAL, false with batched INSERT statements; lineRule
        // runs both and checks which one the result says was used.
        o.allowLocalLoad = localLoad;
        o.target = import::Target::CallList;
        o.jobId = job;
        o.duplicates = duplicates;
        o.reportFolder = file(u"rec"_s);
        import::BulkImport b(&testsupport::run().connection(), o);
        // When the file cannot be read the result is handed back as it stands and nothing is sent
        // to the database.
        if (!b.readFile(path))
            return b.result();
        return b.run({});
    }

private slots:
    // Runs once before every test: recreates the schema, points the .xls reader at the helper
    // built with the project, and starts the windows whose forms (fmViewJob, fmLoaderCalldata) the
    // window tests drive; a failure here stops the whole run.
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // xlsHelperFailures and sheetConversionCancelled swap in other helpers and set this same
        // path back when they finish.
        sheet::setXlsHelper(QStringLiteral(VANTO_XLSREAD));
        QVERIFY2(testsupport::startWindows(fx, CurDir, QString(), AppSettings(),
                                           file(u"VantoManager.ini"_s)),
                 qPrintable(testsupport::run().connection().lastError().message));
    }

    void cleanupTestCase()
    {
        // Ends the run that initTestCase started, after the last test.
        testsupport::stopRun();
    }

    void init()
    {
        // Runs before each test function and each data row, so every case starts with empty
        // calldata and inhibit tables and just the two jobs 1 and 2; a trigger or account a test
        // adds is removed by that test's own guard.
        QVERIFY(fx.exec(u"DELETE FROM calldata; DELETE FROM inhibit; DELETE FROM job;"
                        u"INSERT INTO job (Id, subject) VALUES (1,'one'),(2,'two')"_s));
    }

    // The position counts comma-separated fields from zero; a position past the last field or
    // below zero gives an empty result, as does a field with nothing between its commas.
    void getStrAtPoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("field");
        QTest::newRow("first") << u"a,b,c"_s << 0 << u"a"_s;
        QTest::newRow("middle") << u"a,b,c"_s << 1 << u"b"_s;
        QTest::newRow("last") << u"a,b,c"_s << 2 << u"c"_s;
        QTest::newRow("past the end") << u"a,b,c"_s << 3 << QString();
        QTest::newRow("no comma") << u"abc"_s << 0 << u"abc"_s;
        QTest::newRow("empty field") << u"a,,c"_s << 1 << QString();
        QTest::newRow("negative") << u"a,b"_s << -1 << QString();
    }
    void getStrAtPoint()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, field);
        // GetStrAtPoint is the field splitter of the line rules, tested here on its own.
        QCOMPARE(GetStrAtPoint(text, position), field);
    }

    // The lines of a file are the same whichever range of lines is decoded: a U+FEFF
    // that opens a range (a file saved with its mark twice) stays text there too.
    void importLinesAnyRange_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // U+FEFF, the byte-order mark read as text where it does not open the file.
        const QString zw(QChar(0xFEFF));
        // Only the first EF BB BF of the file counts as its mark; the second one, and the one
        // opening line two, must come out as U+FEFF in the lines.
        QTest::newRow("utf-8, mark twice")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                          "0101234567,a\r\n\xEF\xBB\xBF"
                          "0212345678,b\r\n")
            << QStringList {zw + u"0101234567,a"_s, zw + u"0212345678,b"_s};
        // A character broken off by the line end reads the same at the end of a range.
        const QString bad(QChar(0xFFFD));
        // EA B0 opens a three-byte UTF-8 sequence that the line end or the file end cuts short;
        // each line is expected to end in two U+FFFD, the same whether the line is decoded alone
        // or together with the other.
        QTest::newRow("utf-8 with mark, character cut by a line end")
            << QByteArray("\xEF\xBB\xBF"
                          "0101234567,a\xEA\xB0\r\n0212345678,\xEA\xB0")
            << QStringList {u"0101234567,a"_s + bad + bad, u"0212345678,"_s + bad + bad};
        // With no mark at the start of the file, a mark opening a later line stays text.
        QTest::newRow("utf-8 without mark")
            << QByteArray("0101234567,a\n\xEF\xBB\xBF"
                          "0212345678\n")
            << QStringList {u"0101234567,a"_s, zw + u"0212345678"_s};
    }
    // Every line decoded as a range of its own has to equal the same line decoded within the whole
    // file, so a range that starts mid-file decodes no differently from the start.
    void importLinesAnyRange()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        import::ImportLines file;
        file.setBytes(bytes);
        QCOMPARE(file.count(), lines.size());
        QCOMPARE(file.lines(0, file.count()), lines);
        for (qint64 i = 0; i < file.count(); ++i)
            QCOMPARE(file.lines(i, i + 1), QStringList {lines.at(i)});
    }

    // One line through the loader: the row it becomes, or none.
    void lineRule_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("row");
        // Both strings are longer than the 64-character cut; the Hangul one shows that the cut
        // counts characters, not bytes, since each of its characters takes more than one byte in
        // any code page the loader writes.
        const QString seventy = QString(70, u'x');
        const QString hangul70 = QString(70, QChar(0xD55C));
        // The dashes go from the number; the second and third fields become infor1 and infor2 and
        // the empty fields stay empty.
        QTest::newRow("dashed mobile, name, city")
            << u"010-1234-5678,홍길동,서울"_s << u"01012345678|홍길동|서울||"_s;
        // A ten-digit number starting with 1 is taken for a mobile number that lost its leading
        // zero, so 1012345678 is stored as 01012345678.
        QTest::newRow("lost leading zero, 10 digits") << u"1012345678"_s << u"01012345678||||"_s;
        // Nine digits starting with 2 get a leading zero too, making 0212345678 of ten digits.
        QTest::newRow("9 digits beginning 2") << u"212345678"_s << u"0212345678||||"_s;
        QTest::newRow("8 digits get a zero") << u"12345678"_s << u"012345678||||"_s;
        // Seven digits, even with a zero added, are too short, so the line becomes no row and
        // counts as skipped.
        QTest::newRow("7 digits skipped") << u"1234567"_s << QString();
        // A header line has no digits in its number field, so it is skipped like any other line
        // without a number.
        QTest::newRow("header skipped") << u"전화번호,내용1"_s << QString();
        QTest::newRow("12 digits skipped") << u"012345678901"_s << QString();
        QTest::newRow("empty line skipped") << QString() << QString();
        // Quotes do not protect a comma: the quotes are dropped and "a" and "b" become infor1 and
        // infor2.
        QTest::newRow("quoted comma splits") << u"01012345678,\"a,b\""_s << u"01012345678|a|b||"_s;
        QTest::newRow("70 characters cut to 64")
            << u"01012345678,"_s + seventy << u"01012345678|"_s + QString(64, u'x') + u"|||"_s;
        QTest::newRow("70 Hangul cut to 64 characters")
            << u"01012345678,"_s + hangul70 << u"01012345678|"_s + QString(64, QChar(0xD55C)) + u"|||"_s;
        // Spaces inside the number field are removed, those around " a " are kept, and a sixth
        // field has no column, since a row holds only four info fields.
        QTest::newRow("spaces kept, sixth field ignored")
            << u"02 123 4567, a ,b,c,d,e"_s << u"021234567| a |b|c|d"_s;
        // U+20A9 is stored as the fullwidth U+FFE6, the form the database's code page holds.
        QTest::newRow("won sign mapped to its twin") << u"0101234567,₩1000"_s << u"0101234567|￦1000|||"_s;
        // é has no place in EUC-KR, so the stored value carries '?' in its stead.
        QTest::newRow("character euckr lacks becomes ?") << u"0101234567,café"_s << u"0101234567|caf?|||"_s;
        QTest::newRow("backslash and quote kept") << u"0101234567,it's \\ ok"_s << u"0101234567|it's \\ ok|||"_s;
        QTest::newRow("tab kept") << u"0101234567,a\tb"_s << u"0101234567|a\tb|||"_s;
    }
    // The line is written once with CR LF and loaded twice; each pass empties calldata because
    // init runs only once per data row.
    void lineRule()
    {
        QFETCH(QString, line);
        QFETCH(QString, row);
        QVERIFY(writeBytes(file(u"one.csv"_s), line.toUtf8() + "\r\n"));
        // Both ways of sending rows: LOAD DATA LOCAL and batched INSERTs.
        for (const bool local : {true, false}) {
            QVERIFY(fx.exec(u"DELETE FROM calldata"_s));
            const import::Result r = load(file(u"one.csv"_s), 1, import::Duplicates::Keep, local);
            QVERIFY2(!r.failed, qPrintable(r.error.message));
            // When LOAD DATA LOCAL is asked for, the result must say it was used, so a server that
            // refused it and fell back to INSERTs would fail the case.
            QCOMPARE(r.localLoad, local);
            QCOMPARE(rows(1), row.isNull() ? QStringList() : QStringList {row});
            // A null expected row means the line is skipped: nothing added, one line skipped, none
            // stored.
            QCOMPARE(r.added, row.isNull() ? 0 : 1);
            QCOMPARE(r.skipped, row.isNull() ? 1 : 0);
            // The server may raise no warning either, so no value reached the table truncated or
            // altered by the server itself.
            QVERIFY(r.serverWarnings.isEmpty());
        }
    }

    // The same lines in every encoding the loader reads give the same rows.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Two lines with Hangul, a space inside a value and a quoted comma; every character has to
        // be encodable in CP949 for the first data row to match the others.
        const QString text = u"01012345678,김철수,부산 해운대\r\n0212345678,똠방각하,\"x,y\"\r\n"_s;
        QTest::newRow("cp949") << cp949(text);
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QByteArray le("\xFF\xFE");
        // Every character of the text lies in the Basic Multilingual Plane, so each QChar is one
        // UTF-16 unit, written low byte first after the FF FE mark.
        for (const QChar c : text)
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        QTest::newRow("utf-16le bom") << le;
        QByteArray be("\xFE\xFF");
        // The same units high byte first after the FE FF mark.
        for (const QChar c : text)
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("utf-16be bom") << be;
    }
    // The loader picks the encoding from the bytes alone, marked or not; all five rows must give
    // the same two stored rows, the quoted "x,y" split into infor2 and infor3.
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(writeBytes(file(u"enc.csv"_s), bytes));
        const import::Result r = load(file(u"enc.csv"_s));
        QVERIFY2(!r.failed, qPrintable(r.error.message));
        QCOMPARE(rows(1), (QStringList {u"01012345678|김철수|부산 해운대||"_s,
                                        u"0212345678|똠방각하|x|y|"_s}));
    }

    // Binary junk yields whatever lines it holds and never breaks the load.
    void binaryJunk()
    {
        // 200,000 random bytes from a generator with the fixed seed 42, so each run feeds the
        // loader the same junk.
        QByteArray junk(200000, Qt::Uninitialized);
        QRandomGenerator rng(42);
        for (char &c : junk)
            c = char(rng.bounded(256));
        // A well-formed line after the junk has to come through, so junk does not end the reading
        // early.
        junk += "\n01099998888,tail\n";
        QVERIFY(writeBytes(file(u"junk.csv"_s), junk));
        const import::Result r = load(file(u"junk.csv"_s));
        QVERIFY2(!r.failed, qPrintable(r.error.message));
        QVERIFY2(rows(1).contains(u"01099998888|tail|||"_s), qPrintable(rows(1).join(u'\n')));
        // Whatever lines the junk happened to make, the table holds exactly the number of rows the
        // result says were added.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata"_s), QString::number(r.added));
    }

    // Skipped and changed lines go to rec/<file>.rejected.txt with their line numbers.
    void rejectedReport()
    {
        QVERIFY(writeBytes(file(u"mixed.csv"_s),
                           u"전화번호,이름\r\n01011112222,a\r\n123\r\n01033334444,café\r\n"_s.toUtf8()));
        const import::Result r = load(file(u"mixed.csv"_s));
        QCOMPARE(r.added, 2);
        QCOMPARE(r.skipped, 2);
        QCOMPARE(r.lostValues, 1);
        // The report takes the loaded file's name plus .rejected.txt inside the report folder.
        QCOMPARE(r.reportPath, QDir(file(u"rec"_s)).filePath(u"mixed.csv.rejected.txt"_s));
        QFile f(r.reportPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // decodeText picks the report's encoding from its bytes, as the report can be in the code
        // page or in UTF-8 (see changedCharactersReported).
        const QString report = text::decodeText(f.readAll());
        const QStringList lines = report.split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // heading and three lines
        QVERIFY(lines.at(1).startsWith(u"1\t"_s));
        QVERIFY(lines.at(1).endsWith(u"전화번호,이름"_s));
        QVERIFY(lines.at(2).startsWith(u"3\t"_s));
        QVERIFY(lines.at(3).startsWith(u"4\t"_s));
        // The closing summary names the report, so the operator can find it.
        QVERIFY(import::summaryText(r).contains(u"mixed.csv.rejected.txt"_s));
    }

    // A run of blank lines (a sheet's empty rows) is one line of the report with its
    // range and count, also when it spans chunks or ends the file; a single blank line
    // keeps its own line.
    void blankRunsReported()
    {
        QByteArray text = "01011112222,a\r\n\r\n01022223333,b\r\n";
        for (int i = 0; i < 30000; ++i)
            text += i % 2 ? ",,\r\n" : " \r\n";
        text += "01033334444,c\r\n\r\n,\r\n";
        QVERIFY(writeBytes(file(u"blank.csv"_s), text));
        const import::Result r = load(file(u"blank.csv"_s));
        QCOMPARE(r.added, 3);
        QCOMPARE(r.skipped, 30003);
        QFile f(r.reportPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = text::decodeText(f.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(lines.mid(1), (QStringList {u"2\t전화번호가 없습니다\t"_s, u"4-30003\t빈 줄 30,000개\t"_s,
                                             u"30005-30006\t빈 줄 2개\t"_s}));
    }

    void duplicates_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("job2");
        // a is a number already in job 2, b one already in job 1; the expected job 2 rows are a
        // followed by the column's rows.
        const QString a = u"01011112222||||"_s, b = u"01033334444||||"_s;
        // Keep adds every line of the file: a, b, b after the old a.
        QTest::newRow("keep") << int(import::Duplicates::Keep) << QStringList {a, b, b};
        // SameJob skips a, already in job 2, and the second b, which is in job 2 once the first b
        // is added.
        QTest::newRow("same job") << int(import::Duplicates::SameJob) << QStringList {b};
        // AnyJob skips a (job 2), and both b lines, found in job 1.
        QTest::newRow("any job") << int(import::Duplicates::AnyJob) << QStringList();
    }
    void duplicates()
    {
        QFETCH(int, rule);
        QFETCH(QStringList, job2);
        // Job 2 holds 01011112222, job 1 01033334444; the file repeats 01033334444.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number) VALUES (1,'01033334444'),"
                        u"(2,'01011112222')"_s));
        QVERIFY(writeBytes(file(u"dup.csv"_s), "01011112222\n01033334444\n01033334444\n"));
        // The result is not checked here; the rows of job 2 say what happened.
        load(file(u"dup.csv"_s), 2, import::Duplicates(rule));
        QStringList expected = {u"01011112222||||"_s};
        expected += job2;
        QCOMPARE(rows(2), expected);
    }

    // The loader window: lines, count, the closing message, the last line's fields.
    void loaderWindow()
    {
        // ScriptedPrompt records each dialog and message the code opens; each entry of
        // modalAnswers answers one modal dialog in turn, and exec() here lets the loader window
        // run its load for real.
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        // The last line has no line end and all five fields, so the final row must be read with
        // all four info fields.
        QVERIFY(writeBytes(file(u"three.txt"_s),
                           "0101111222,a1,b1\r\n0102222333,a2,b2\r\n0103333444,a3,b3,c3,d3"));
        db::Command cmd(&testsupport::run().connection());
        // True means the load ran to its end.
        QVERIFY(ImportCallListText(nullptr, 1, file(u"three.txt"_s), cmd));
        // The window shows the number of lines read, a full gauge and three rows added.
        QCOMPARE(fmLoaderCalldata->findChild<QLabel *>(u"lbRecCount"_s)->text(), u"3"_s);
        QCOMPARE(fmLoaderCalldata->gaProgress->value(), 100);
        QCOMPARE(fmLoaderCalldata->AddCount, 3);
        // One modal dialog (the loader) and one closing message, in that order.
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        // The closing message counts the rows added, 3 here.
        QCOMPARE(prompt.texts().last(), u"총 3건의 자료를 추가하였습니다."_s);
        QCOMPARE(rows(1).last(), u"0103333444|a3|b3|c3|d3"_s);
        // The job's lastdate is set once the load is done.
        QVERIFY(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=1"_s) == u"1"_s);
    }

    // After a load that ran to its end the job's numbers on the do-not-call list go,
    // old ones of the job included; other jobs keep theirs.
    void doNotCallCleanup()
    {
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        // Both jobs hold 01055556666, listed on the do-not-call table only in its dashed form;
        // 01012345678 is listed and also in the file.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number) VALUES (1,'01055556666'),"
                        u"(2,'01055556666');"
                        u"INSERT INTO inhibit (number) VALUES ('01012345678'),('010-5555-6666')"_s));
        QVERIFY(writeBytes(file(u"dnc.csv"_s), "01012345678,x\n01077778888,y\n"));
        db::Command cmd(&testsupport::run().connection());
        QVERIFY(ImportCallListText(nullptr, 1, file(u"dnc.csv"_s), cmd));
        // Job 1 loses the file's listed number and its old 01055556666, matched to the dashed
        // listed entry by digits; job 2's copy stays.
        QCOMPARE(rows(1), QStringList {u"01077778888|y|||"_s});
        QCOMPARE(rows(2), QStringList {u"01055556666||||"_s});
        // The old row typed with dashes now holds its digits.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit WHERE number='01055556666'"_s), u"1"_s);
    }

    // Cancel half-way: earlier rows stay, the message shows their count, and the
    // do-not-call clean-up and lastdate still run for the rows stored.
    void cancelHalfWay()
    {
        testsupport::ScriptedPrompt prompt;
        QMetaObject::Connection hook;
        // The first modal dialog is the loader window: its gauge is wired to click cancel once it
        // reaches 40, and the window is then run for real.
        prompt.modalAnswers << [&hook](QDialog *d) {
            auto *gauge = d->findChild<QProgressBar *>(u"gaProgress"_s);
            auto *cancel = d->findChild<QPushButton *>(u"bncancel"_s);
            hook = QObject::connect(gauge, &QProgressBar::valueChanged, cancel, [cancel](int v) {
                if (v >= 40)
                    cancel->click();
            });
            return d->exec();
        };
        // Removes the gauge hook even when a check returns early, so no later load is cancelled by
        // it.
        auto unhook = qScopeGuard([&hook] { QObject::disconnect(hook); });
        // Job 1 already holds a listed number, and the file's third line, 01010001002, is listed
        // too; the closing message must therefore count 2 numbers removed.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number) VALUES (1,'01000000001');"
                        u"INSERT INTO inhibit (number) VALUES ('01000000001'),('01010001002')"_s));
        QByteArray lines;
        // 1000 lines, line i holding 0101000 followed by 1000+i, so 01010001000 to 01010001999,
        // with n0 to n999 as infor1.
        for (int i = 0; i < 1000; ++i)
            lines += "0101000" + QByteArray::number(1000 + i) + ",n" + QByteArray::number(i) + "\n";
        QVERIFY(writeBytes(file(u"big.csv"_s), lines));
        db::Command cmd(&testsupport::run().connection());
        // A cancelled load returns false.
        QVERIFY(!ImportCallListText(nullptr, 1, file(u"big.csv"_s), cmd));
        // Counts every calldata row; the old listed row of job 1 is gone, so only rows from the
        // file are left.
        const int stored = scalar(u"SELECT COUNT(*) FROM calldata"_s).toInt();
        // The bounds allow for where the load stands when the click lands after the gauge passes
        // 40.
        QVERIFY2(stored >= 389 && stored <= 419, qPrintable(QString::number(stored)));
        QCOMPARE(prompt.texts().last(),
                 u"취소하여 가져오기를 멈추었습니다.\n총 %1건의 자료를 추가하였습니다.\n"
                 u"발신금지 번호 2건을 작업에서 지웠습니다."_s.arg(stored + 1));
        // Rows kept in file order, the first ones of the file, without the listed ones.
        QCOMPARE(rows(1).at(0), u"01010001000|n0|||"_s);
        QCOMPARE(rows(1).at(1), u"01010001001|n1|||"_s);
        // The file's third line, n2, is missing because its number is listed, so the third row is
        // n3.
        QCOMPARE(rows(1).at(2), u"01010001003|n3|||"_s);
        // With one row missing, row stored-1 is the file's line of index stored: with stored 400
        // that is 01010001400|n400.
        QCOMPARE(rows(1).at(stored - 1), u"0101000%1|n%2|||"_s.arg(1000 + stored).arg(stored));
        // No row of any job keeps a listed number.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata C JOIN inhibit I ON I.number=C.number"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=1"_s), u"1"_s);
    }

    // "자료추가" of the job list: the dialog, the dispatch by the path, the notice before
    // a text import, the job list re-read with the new count.
    void addNumberButton()
    {
        // The workbook sits in a folder whose name ends in .txt, for the second half of this test.
        const QString book = file(u"lists.txt/calls.xlsx"_s);
        QVERIFY(QDir().mkpath(file(u"lists.txt"_s)));
        // The first number is written as a numeric cell and the second as text, so both cell kinds
        // reach the preview and the import.
        const QString err = python(u"import sys, openpyxl\n"
                                   u"wb = openpyxl.Workbook(); ws = wb.active\n"
                                   u"ws.append([1012345678, 'x']); ws.append(['01022223333', 'y'])\n"
                                   u"wb.save(sys.argv[1])\n"_s,
                                   {book});
        if (!err.isEmpty())
            QSKIP(qPrintable(u"openpyxl not usable: "_s + err));
        // QFile::copy refuses to overwrite, so a copy left by an earlier test is accepted as it
        // is.
        QVERIFY(QFile::copy(book, file(u"calls.xlsx"_s)) || QFile::exists(file(u"calls.xlsx"_s)));

        testsupport::ScriptedPrompt prompt;
        fmViewJob->show();
        grid::DbGrid *g = fmViewJob->G21;
        // Makes the grid row of job 2 current; the grid's record then follows it, as the next
        // check shows.
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            if (fmViewJob->Q2_21.text(row, 0) == u"2"_s)
                g->setCurrentIndex(g->model()->index(row, 1));
        }
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 2);

        // A workbook: its head shown in "자료 미리보기" as the conversion writes it, in the
        // loader's own layout; then converted and imported, no notice.
        prompt.fileAnswers << file(u"calls.xlsx"_s);
        // The preview must be a TfmImportColumns that labels the file as a workbook, shows both
        // first-column values as the conversion writes them (the numeric cell with no decimals),
        // proposes the default column map and shows no reason; anything else rejects it, and the
        // later checks of kinds and rows fail.
        prompt.modalAnswers << [](QDialog *d) {
            auto *preview = qobject_cast<TfmImportColumns *>(d);
            if (!preview || !preview->lbFile->text().contains(u"통합 문서"_s) ||
                preview->G1->item(1, 0)->text() != u"1012345678"_s ||
                preview->G1->item(2, 0)->text() != u"01022223333"_s ||
                preview->columns() != import::ColumnMap() || preview->lbReason->isVisibleTo(d))
                return int(QDialog::Rejected);
            preview->bnOk->click();
            return preview->result();
        };
        // The second modal dialog is the loader window, run for real.
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        QTest::mouseClick(fmViewJob->bnAddNumber, Qt::LeftButton);
        // The file dialog, the preview, the loader, the closing message; no notice before a
        // workbook.
        QCOMPARE(prompt.kinds(), (QStringList {u"open"_s, u"modal"_s, u"modal"_s, u"message"_s}));
        QCOMPARE(prompt.texts().at(1), u"fmImportColumns"_s);
        QCOMPARE(prompt.texts().first(), u"자료화일 선택"_s);
        // The numeric cell lost its leading zero in the workbook and gets it back from the line
        // rules.
        QCOMPARE(rows(2), (QStringList {u"01012345678|x|||"_s, u"01022223333|y|||"_s}));
        const db::Query &list = fmViewJob->Q2_21;
        QString count;
        // Finds job 2 in the re-read job list and takes its cnt1, which has to show the two rows
        // just added.
        for (int row = 0; row < list.recordCount(); ++row) {
            if (list.text(row, 0) == u"2"_s)
                count = list.text(row, list.fieldIndex(u"cnt1"_s));
        }
        QCOMPARE(count, u"2"_s);

        // The same workbook in a folder named lists.txt is taken for a text file.
        prompt.reset();
        // The path sits in lists.txt, which ImportFileKindOf classifies as text, so the workbook
        // is read as a text file.
        prompt.fileAnswers << book;
        // The preview is accepted without being shown.
        prompt.modalAnswers << [](QDialog *) {
            return int(QDialog::Accepted);
        };
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        QTest::mouseClick(fmViewJob->bnAddNumber, Qt::LeftButton);
        // A text file gets the notice message before the preview.
        QCOMPARE(prompt.kinds(),
                 (QStringList {u"open"_s, u"message"_s, u"modal"_s, u"modal"_s, u"message"_s}));
        // The notice that a text file must be comma-separated.
        QCOMPARE(prompt.texts().at(1), u"읽어들일 텍스트 화일은 쉼표로 분리된 자료 형식 이어야 합니다."_s);
        fmViewJob->close();
    }

    // A list as another system exports it: a header, a name first, the number in column
    // C. Read through its column map by the loader window; the report and the audit row
    // name the map, and the header is neither stored nor reported.
    void columnMap()
    {
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        // Removing rec makes the report take its plain name; a report already there would push the
        // new one to a numbered name (see filesNamedAfterWorkbook).
        QDir(file(u"rec"_s)).removeRecursively();
        QVERIFY(writeBytes(file(u"mapped.csv"_s),
                           cp949(u"이름,지역,전화번호\r\n홍길동,서울,010-1234-5678\r\n"
                                 u"김,\"부산,해운대\",1012345679\r\n이,대구,없음\r\n"_s)));
        // Number from column C, infor1 from A, infor2 from B; the report and the audit row below
        // show that this map also takes the first line as a header.
        const auto map = import::parseColumns(u"number=C,infor1=A,infor2=B"_s, true, nullptr);
        QVERIFY(map);
        db::Command cmd(&testsupport::run().connection());
        // The empty arguments keep their defaults; only the column map differs from the plain
        // loads.
        QVERIFY(ImportCallListText(nullptr, 1, file(u"mapped.csv"_s), cmd, {}, QString(), *map));
        // The quoted comma splits the field as in every call list: 부산 and 해운대 are
        // fields B and C, so that line's number column holds 해운대.
        QCOMPARE(rows(1), QStringList {u"01012345678|홍길동|서울||"_s});
        // The closing message gives the rows added, the lines skipped (the header not among them)
        // and the report's path in native separators.
        QCOMPARE(prompt.texts().last(),
                 u"총 1건의 자료를 추가하였습니다.\n\n건너뛴 줄: 2건\n자세한 내용: %1"_s.arg(
                     QDir::toNativeSeparators(file(u"rec/mapped.csv.rejected.txt"_s))));
        QFile report(file(u"rec/mapped.csv.rejected.txt"_s));
        QVERIFY(report.open(QIODevice::ReadOnly));
        // Splitting on CR LF leaves an empty last entry after the final line end; the "-" line
        // describes the map, and the header line is absent.
        QCOMPARE(text::decodeText(report.readAll()).split(u"\r\n"_s),
                 (QStringList {u"줄\t사유\t읽은 내용"_s,
                               u"-\t열 지정: 전화번호 C열, 정보1 A열, 정보2 B열, 정보3 사용 안 함, "
                               u"정보4 사용 안 함, 첫 줄은 제목\t"_s,
                               u"3\t전화번호가 없습니다\t김,\"부산,해운대\",1012345679"_s,
                               u"4\t전화번호가 없습니다\t이,대구,없음"_s, QString()}));
        // section from field 3 drops the first three "; "-separated fields and keeps the rest;
        // lines=4 counts the header line, while rejected=2 does not.
        QCOMPARE(scalar(u"SELECT detail FROM audit WHERE action='import.calllist' ORDER BY Id "
                        u"DESC LIMIT 1"_s)
                     .section(u"; "_s, 3),
                 u"lines=4; added=1; rejected=2; columns=number=C,infor1=A,infor2=B; header; "
                 u"inhibitRemoved=0; source=window"_s);
    }

    // "자료추가" shows the head of a CP949 text file in "자료 미리보기": column C proposed
    // for the number with the reason, the header ticked; the operator leaves column B
    // out. The choice is proposed again for a file with the same header line; cancelling
    // the preview adds nothing.
    void previewDialog()
    {
        fx.exec(u"DELETE FROM calldata"_s);
        // Both files share the header line, so the second one is matched to the column choice made
        // for the first.
        const QByteArray head = cp949(u"이름,지역,전화번호\r\n"_s);
        QVERIFY(
            writeBytes(file(u"export1.csv"_s),
                       head + cp949(u"홍길동,서울,010-1234-5678\r\n김,부산,01012345679\r\n"_s)));
        QVERIFY(writeBytes(file(u"export2.csv"_s), head + cp949(u"박,광주,0109998888\r\n"_s)));
        testsupport::ScriptedPrompt prompt;
        fmViewJob->show();
        // Rows imported through the job list go to the job current in the grid.
        selectJob(2);
        prompt.fileAnswers << file(u"export1.csv"_s);
        QStringList seen;
        // Records what the preview shows, takes column B out of use by choosing the entry whose
        // data is UnusedRole, and accepts.
        prompt.modalAnswers << [&seen](QDialog *d) {
            auto *preview = qobject_cast<TfmImportColumns *>(d);
            if (!preview)
                return int(QDialog::Rejected);
            seen << preview->lbFile->text() << preview->lbReason->text()
                 << QString::number(preview->cbHeader->isChecked())
                 << preview->cbColumns.at(2)->currentText() << preview->G1->item(1, 0)->text()
                 << preview->G1->verticalHeaderItem(1)->text();
            QComboBox *b = preview->cbColumns.at(1);
            b->setCurrentIndex(b->findData(TfmImportColumns::UnusedRole));
            preview->bnOk->click();
            return preview->result();
        };
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        QTest::mouseClick(fmViewJob->bnAddNumber, Qt::LeftButton);
        // File label with encoding and the three lines shown; reason naming column C; header
        // ticked; column C set to the number; the header row's first cell; that row's vertical
        // header marking it as the title.
        QCOMPARE(seen,
                 (QStringList {u"export1.csv (문자 코드 CP949) - 처음 3줄"_s,
                               u"A열에는 올바른 전화번호가 없고 C열은 3줄 중 2줄이 전화번호여서 "
                               u"C열을 전화번호로 제안합니다. 맞는지 확인하십시오."_s,
                               u"1"_s, u"전화번호"_s, u"이름"_s, u"제목"_s}));
        // infor2 stays empty because column B was left out.
        QCOMPARE(rows(2), (QStringList {u"01012345678|홍길동|||"_s, u"01012345679|김|||"_s}));

        prompt.reset();
        seen.clear();
        prompt.fileAnswers << file(u"export2.csv"_s);
        // Records the second preview's reason and proposed map and header flag, then rejects it.
        prompt.modalAnswers << [&seen](QDialog *d) {
            auto *preview = qobject_cast<TfmImportColumns *>(d);
            if (!preview)
                return int(QDialog::Rejected);
            seen << preview->lbReason->text() << preview->columns().text()
                 << QString::number(preview->columns().header);
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(fmViewJob->bnAddNumber, Qt::LeftButton);
        // No loader window after a rejected preview.
        QCOMPARE(prompt.kinds(), (QStringList {u"open"_s, u"message"_s, u"modal"_s}));
        // The column map remembered from the first file, without column B, with the header ticked.
        QCOMPARE(seen,
                 (QStringList {u"같은 제목 줄의 화일에 지난번에 지정한 열입니다."_s,
                               u"number=C,infor1=A"_s, u"1"_s}));
        // The cancelled preview added nothing to job 2.
        QCOMPARE(rows(2).size(), 2);
        fmViewJob->close();
    }

    void fileKind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        // The suffix is matched without regard to case.
        QTest::newRow("csv") << u"C:/data/list.CSV"_s << int(ImportFileKind::Text);
        QTest::newRow("xlsx") << u"/d/calls.xlsx"_s << int(ImportFileKind::Sheet);
        QTest::newRow("xls") << u"/d/calls.xls"_s << int(ImportFileKind::Sheet);
        // A folder name ending in .txt makes the path a text file even though the file itself is
        // .xlsx.
        QTest::newRow("folder lists.txt") << u"/d/lists.txt/calls.xlsx"_s << int(ImportFileKind::Text);
        // Any other suffix gives None.
        QTest::newRow("other") << u"/d/calls.doc"_s << int(ImportFileKind::None);
    }
    void fileKind()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QCOMPARE(int(ImportFileKindOf(path)), kind);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Numbers from sheets come out as the shortest decimal text that reads back as the same
        // double: whole numbers have no ".0".
        QTest::newRow("integer") << 1012345678.0 << u"1012345678"_s;
        QTest::newRow("half") << 0.5 << u"0.5"_s;
        QTest::newRow("no trailing .0") << 3.0 << u"3"_s;
        // 0.1 + 0.2 is not the double nearest 0.3, so the shortest text that gives it back needs
        // 17 significant digits.
        QTest::newRow("shortest") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("negative") << -12.25 << u"-12.25"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(sheet::shortestDecimal(value), text);
    }

    // An .xlsx made by openpyxl: shared strings, numbers, booleans, empty cells.
    void xlsxByOpenpyxl()
    {
        const QString book = file(u"calls.xlsx"_s);
        // Row 1 is a header, row 3 mixes a dashed string, an empty B3, a boolean and a float, row
        // 4 is left out, row 5 holds a comma and a quote; the second sheet must not be read.
        const QString err = python(
            u"import sys, openpyxl\n"
            u"wb = openpyxl.Workbook(); ws = wb.active\n"
            u"ws.append(['전화번호', '이름', '지역'])\n"
            u"ws.append([1012345678, '홍길동', '서울'])\n"
            u"ws['A3'] = '010-2222-3333'; ws['C3'] = 'c only'; ws['D3'] = True; ws['E3'] = 2.5\n"
            u"ws['A5'] = 212345678; ws['B5'] = 'a,\"b'\n"
            u"other = wb.create_sheet('other'); other['A1'] = '01099999999'\n"
            u"wb.save(sys.argv[1])\n"_s,
            {book});
        if (!err.isEmpty())
            QSKIP(qPrintable(u"openpyxl not usable: "_s + err));
        QList<QStringList> cells;
        sheet::ReadError error;
        QVERIFY(sheet::readFirstSheet(book, [&](const QStringList &row) {
            cells << row;
            return true;
        }, &error));
        // Five rows: the missing row 4 still comes through, as an empty list.
        QCOMPARE(cells.size(), 5);
        QCOMPARE(cells.at(1), (QStringList {u"1012345678"_s, u"홍길동"_s, u"서울"_s}));
        // An empty cell before a filled one is a null string; booleans become TRUE or FALSE, the
        // float its shortest text.
        QCOMPARE(cells.at(2), (QStringList {u"010-2222-3333"_s, QString(), u"c only"_s, u"TRUE"_s, u"2.5"_s}));
        QCOMPARE(cells.at(3), QStringList());
        QCOMPARE(cells.at(4), (QStringList {u"212345678"_s, u"a,\"b"_s}));

        // Converted into the working folder under the workbook's name, then imported.
        QString csv;
        testsupport::ScriptedPrompt prompt;
        // ConvertSheetForImport writes the workbook's rows as a text file in the working folder,
        // named after the workbook's whole file name.
        QVERIFY(ConvertSheetForImport(nullptr, CurDir, book, &csv));
        QCOMPARE(csv, QDir(CurDir).filePath(u"calls.xlsx.csv"_s));
        // The header row of the conversion is skipped by the line rules.
        load(csv);
        // The comma and quote of B5 come out as their fullwidth forms, so the value stays one
        // field; row 3 keeps TRUE and 2.5 in infor3 and infor4.
        QCOMPARE(rows(1), (QStringList {u"01012345678|홍길동|서울||"_s, u"01022223333||c only|TRUE|2.5"_s,
                                        u"0212345678|a，＂b|||"_s}));
    }

    // A hand-made .xlsx: inline strings, a rich-text shared string with a phonetic
    // run, a second active sheet, a row gap, cells without references.
    void xlsxByHand()
    {
        const QString book = file(u"hand.xlsx"_s);
        // activeTab 1 makes sheet b the one read, so "wrong sheet" must not appear; sheet b's
        // target is an absolute part name, and its rows start at row 2.
        const QString err = python(
            u"import sys, zipfile\n"
            u"z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
            u"z.writestr('xl/workbook.xml', '<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"b\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>')\n"
            u"z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>')\n"
            u"z.writestr('xl/sharedStrings.xml', '<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><r><t>김</t></r><r><t xml:space=\"preserve\"> 영희</t></r><rPh sb=\"0\" eb=\"1\"><t>キム</t></rPh></si></sst>')\n"
            u"z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>wrong sheet</t></is></c></row></sheetData></worksheet>')\n"
            u"z.writestr('xl/worksheets/sheet2.xml', '<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"2\"><c r=\"A2\"><v>1.012345678E9</v></c><c r=\"C2\" t=\"s\"><v>0</v></c></row><row><c t=\"inlineStr\"><is><t>01033334444</t></is></c><c t=\"b\"><v>0</v></c></row></sheetData></worksheet>')\n"
            u"z.close()\n"_s,
            {book});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QList<QStringList> cells;
        sheet::ReadError error;
        QVERIFY2(sheet::readFirstSheet(book, [&](const QStringList &row) {
            cells << row;
            return true;
        }, &error), qPrintable(error.detail));
        // Row 1 is empty; 1.012345678E9 becomes 1012345678, B2 is null, the rich string joins its
        // runs without the phonetic text; the row without a reference follows as row 3, its cells
        // in order and the boolean 0 as FALSE.
        QCOMPARE(cells, (QList<QStringList> {QStringList(),
                                             {u"1012345678"_s, QString(), u"김 영희"_s},
                                             {u"01033334444"_s, u"FALSE"_s}}));
    }

    // A committed .xls (BIFF8, written by python3-xlwt; see fixtures/make_xls.py).
    void xls()
    {
        QList<QStringList> cells;
        sheet::ReadError error;
        // calls.xls is the fixture that several tests reuse as a plain, valid .xls.
        QVERIFY2(sheet::readFirstSheet(fixtures + u"/calls.xls"_s, [&](const QStringList &row) {
            cells << row;
            return true;
        }, &error), qPrintable(error.detail));
        QCOMPARE(cells.size(), 4);
        QCOMPARE(cells.at(0), (QStringList {u"전화번호"_s, u"이름"_s}));
        QCOMPARE(cells.at(1), (QStringList {u"1012345678"_s, u"홍길동"_s, u"서울"_s}));
        // The empty middle cell reads as a null string; 2.5 keeps its shortest form.
        QCOMPARE(cells.at(2), (QStringList {u"010-2222-3333"_s, QString(), u"2.5"_s}));
        QCOMPARE(cells.at(3), (QStringList {u"212345678"_s, u"a,b"_s}));

        QString csv;
        testsupport::ScriptedPrompt prompt;
        QVERIFY(ConvertSheetForImport(nullptr, CurDir, fixtures + u"/calls.xls"_s, &csv));
        load(csv);
        // The comma inside "a,b" becomes its fullwidth form in the converted text, so the value
        // stays one field.
        QCOMPARE(rows(1), (QStringList {u"01012345678|홍길동|서울||"_s, u"01022223333||2.5||"_s,
                                        u"0212345678|a，b|||"_s}));
    }

    // Files that are no readable workbook: the message with the reason, nothing
    // converted, nothing imported.
    void badWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        // Plain text under an .xlsx name.
        QTest::newRow("text named xlsx") << QByteArray("01012345678,a\n") << int(sheet::ReadError::NotWorkbook);
        // A zip local-file signature followed by junk, 16 bytes in all.
        QTest::newRow("cut zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00garbage", 16) << int(sheet::ReadError::Corrupt);
        // The compound-file signature padded with zeros, with no workbook stream inside.
        QTest::newRow("compound file without workbook")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0')
            << int(sheet::ReadError::NotWorkbook);
    }
    void badWorkbook()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        const QString book = file(u"bad.xlsx"_s);
        QVERIFY(writeBytes(book, bytes));
        QFile::remove(QDir(CurDir).filePath(u"bad.csv"_s));
        sheet::ReadError error;
        // The reader must fail on each case before conversion is tried.
        QVERIFY(!sheet::readFirstSheet(book, [](const QStringList &) { return true; }, &error));
        // Where NotWorkbook is expected, Corrupt is accepted as well; every other kind must match
        // exactly.
        if (kind != int(sheet::ReadError::NotWorkbook) || error.kind != sheet::ReadError::Corrupt)
            QCOMPARE(int(error.kind), kind);
        testsupport::ScriptedPrompt prompt;
        QString csv;
        QVERIFY(!ConvertSheetForImport(nullptr, CurDir, book, &csv));
        // Exactly one message, opening with the error heading shown to the operator.
        QCOMPARE(prompt.texts().size(), 1);
        QVERIFY(prompt.texts().first().startsWith(u"Excel동작에서 에러가 발생했습니다!!!\n\n"_s));
        QVERIFY(!QFile::exists(QDir(CurDir).filePath(u"bad.csv"_s)));
        QCOMPARE(rows(1), QStringList());
    }

    // The .xls helper that is missing, dies half-way, goes silent or talks nonsense: the
    // reader says so, with the rows it had, and the console goes on.
    void xlsHelperFailures_data()
    {
        // The helper is a shell script written below; it reads the path of the frame file from
        // $FRAMES.
        QTest::addColumn<QString>("script"); // the helper's body; empty: no helper at all
        QTest::addColumn<QByteArray>("frames"); // what "$FRAMES" holds
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<QString>("reason"); // words of the operator's reason
        // One row frame: length, tag, then the cell's length and bytes (little-endian).
        const QByteArray row = QByteArray("\x0f\0\0\0R\x0b\0\0\0", 9) + "01012345678";
        const auto corrupt = int(sheet::ReadError::Corrupt);
        const QString missing = u"도우미 프로그램(vanto-xlsread)을 실행할 수 없습니다"_s;
        const QString atRow1 = u"도우미 프로그램이 1행을 읽다가 멈추었습니다"_s;
        const QString atRow2 = u"도우미 프로그램이 2행을 읽다가 멈추었습니다"_s;
        // No helper file at all: NoHelper, no rows, and a reason naming the helper.
        QTest::newRow("missing") << QString() << row << int(sheet::ReadError::NoHelper) << 0 << missing;
        // The helper sends one row, then kills itself with SIGSEGV; the row it sent is kept and
        // the reason names row 2, the one it had reached.
        QTest::newRow("dies after a row") << u"cat \"$FRAMES\"; kill -SEGV $$"_s << row << corrupt << 1 << atRow2;
        // A clean exit that never sends its outcome still counts as a damaged workbook.
        QTest::newRow("ends without its outcome") << u"cat \"$FRAMES\"; exit 0"_s << row << corrupt << 1 << atRow2;
        // The helper sends a row and then stays alive and silent; helperQuietMs ends the wait.
        QTest::newRow("silent") << u"cat \"$FRAMES\"; exec sleep 30"_s << row << corrupt << 1 << atRow2;
        // Bytes that are no frame: nothing read, and the reason names row 1.
        QTest::newRow("nonsense") << u"printf 'no frames here'; exec sleep 30"_s << row << corrupt << 0 << atRow1;
        // A row frame of two bytes: too short for even a cell's length.
        QTest::newRow("row cut short") << u"cat \"$FRAMES\"; exec sleep 30"_s
                                       << QByteArray("\x02\0\0\0Rab", 7) << corrupt << 0 << atRow1;
        // A cell that claims more bytes than its frame holds.
        QTest::newRow("cell past its frame") << u"cat \"$FRAMES\"; exec sleep 30"_s
                                             << QByteArray("\x06\0\0\0R\xff\0\0\0ab", 11) << corrupt << 0 << atRow1;
    }
    void xlsHelperFailures()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, frames);
        QFETCH(int, kind);
        QFETCH(int, rowsBefore);
        QFETCH(QString, reason);
        QVERIFY(writeBytes(file(u"frames.bin"_s), frames));
        const QString helper = file(u"fake-xlsread"_s);
        // Any old helper goes, so the "missing" row truly has none.
        QFile::remove(helper);
        if (!script.isEmpty()) {
            // The script gets only owner read and execute, enough for the reader to run it.
            QVERIFY(writeBytes(helper, "#!/bin/sh\n" + script.toUtf8() + "\n"));
            QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner));
        }
        // The child process inherits the environment, so the script finds the frame file through
        // FRAMES.
        qputenv("FRAMES", QFile::encodeName(file(u"frames.bin"_s)));
        sheet::setXlsHelper(helper);
        // Puts the built helper back for the tests that follow, whatever the outcome here.
        auto restore = qScopeGuard([] { sheet::setXlsHelper(QStringLiteral(VANTO_XLSREAD)); });

        sheet::ReadLimits limits;
        // After 500 ms with nothing from the helper the reader gives up, so the helpers that sleep
        // 30 s end well within the 10 s bound below.
        limits.helperQuietMs = 500;
        QList<QStringList> rowsRead;
        sheet::ReadError error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!sheet::readFirstSheet(fixtures + u"/calls.xls"_s, [&](const QStringList &row) {
            rowsRead << row;
            return true;
        }, &error, limits));
        QVERIFY2(clock.elapsed() < 10000, "waited for the helper's sleep");
        QCOMPARE(int(error.kind), kind);
        QVERIFY(!error.detail.isEmpty());
        QCOMPARE(rowsRead.size(), rowsBefore);
        // A row read before the failure is delivered whole to the callback.
        if (rowsBefore)
            QCOMPARE(rowsRead.first(), QStringList {u"01012345678"_s});
        // Told in Korean, with the row it had reached; the helper's own words are for the log.
        const QString told = import::sheetErrorText(error, file(u"calls.csv"_s));
        QVERIFY2(told.contains(reason), qPrintable(told));
        QVERIFY2(hostile::latinLetters(told, {}).isEmpty(), qPrintable(told));

        // The import's box says what is wrong, and nothing is converted.
        if (script.isEmpty()) {
            testsupport::ScriptedPrompt prompt;
            QString csv;
            QVERIFY(!ConvertSheetForImport(nullptr, CurDir, fixtures + u"/calls.xls"_s, &csv));
            QCOMPARE(prompt.texts().size(), 1);
            QVERIFY2(prompt.texts().first().contains(u"vanto-xlsread"_s), qPrintable(prompt.texts().first()));
        }
    }

    // Workbooks that once upset FreeXL itself (a string length it does not check, read
    // past its buffer; memory it loses): they cost the helper, never this process. Built
    // with AddressSanitizer, the helper stops at the bad read and the reader says the
    // workbook is damaged.
    void xlsFreexlFaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("badRead");
        QTest::newRow("string length") << u"freexl-string-length.xls"_s << true;
        QTest::newRow("leak") << u"freexl-leak.xls"_s << false;
    }
    void xlsFreexlFaults()
    {
        QFETCH(QString, name);
        QFETCH(bool, badRead);
        // Workbooks from the fuzz corpus in the source tree.
        const QString book = QStringLiteral(VANTO_SOURCE_DIR "/fuzz/corpus/sheet/") + name;
        QVERIFY(QFile::exists(book));
        sheet::ReadError error;
        const bool ok = sheet::readFirstSheet(book, [](const QStringList &) { return true; }, &error);
        // Success and an error kind of None must agree either way.
        QCOMPARE(ok, error.kind == sheet::ReadError::None);
#if defined(__SANITIZE_ADDRESS__)
        if (badRead)
            QCOMPARE(int(error.kind), int(sheet::ReadError::Corrupt));
#else
        Q_UNUSED(badRead);
#endif
        // This process goes on reading workbooks.
        QVERIFY(sheet::readFirstSheet(fixtures + u"/calls.xls"_s, [](const QStringList &) { return true; },
                                      &error));
    }


    // Shows the job list with the job of that Id as the current row.
    void selectJob(int id)
    {
        // When no row has that Id the current row stays as it was; callers check Q2_21's Id where
        // it matters.
        fmViewJob->show();
        grid::DbGrid *g = fmViewJob->G21;
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            if (fmViewJob->Q2_21.text(row, 0) == QString::number(id))
                g->setCurrentIndex(g->model()->index(row, 1));
        }
    }

    // Hostile and awkward workbooks through "자료추가": the job gets exactly the rows a
    // spreadsheet program's text would give, or nothing and a Korean reason; the console
    // lives on.
    void hostileWorkbooks_data()
    {
        QTest::addColumn<int>("index");
        // One data row per entry of hostile::books(), named by its first member; the test fetches
        // the book again by index.
        const auto all = hostile::books();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).first) << i;
    }
    void hostileWorkbooks()
    {
        QFETCH(int, index);
        const hostile::Book book = hostile::books().at(index).second;
        const QString path = file(book.file);
        // make returns error text; only errors that name openpyxl skip the row, any other fails
        // it.
        const QString made = hostile::make(book, path);
        if (!made.isEmpty() && made.contains(u"openpyxl"_s))
            QSKIP(qPrintable(u"openpyxl not usable: "_s + made));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // The conversion's target and the report are removed first, so the checks that no file is
        // left mean something and the new report keeps its plain name.
        const QString csv = SheetCsvPath(CurDir, path);
        QFile::remove(csv);
        const QString report = file(u"rec/"_s + QFileInfo(path).fileName() + u".rejected.txt"_s);
        QFile::remove(report);

        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        selectJob(1);
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 1);
        // ReadFromXls converts and imports the given workbook into the current job without the
        // file dialog.
        fmViewJob->ReadFromXls(path);
        fmViewJob->close();
        // A book the code refuses: one message, the error heading, the book's reason, no Latin
        // letters beyond the converted file's path, no file and no rows.
        if (!book.refusal.isEmpty()) {
            QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
            const QString text = prompt.texts().first();
            QVERIFY2(text.startsWith(u"Excel동작에서 에러가 발생했습니다!!!\n\n"_s) &&
                         text.contains(book.refusal),
                     qPrintable(text));
            QVERIFY2(hostile::latinLetters(text, {QDir::toNativeSeparators(csv)}).isEmpty(),
                     qPrintable(text));
            QVERIFY(!QFile::exists(csv));
            QCOMPARE(rows(1), QStringList());
            return;
        }
        // A book that is read: the loader and the closing message, the rows the book expects, and
        // a converted text under 16 MiB (16 << 20 bytes).
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        QCOMPARE(rows(1), book.rows);
        QVERIFY(QFileInfo(csv).size() < (16 << 20));
        // The words each report has to hold, and a closing message that mentions cells changed in
        // reading the workbook.
        if (!book.report.isEmpty()) {
            QFile f(report);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(report));
            const QString text = text::decodeText(f.readAll());
            for (const QString &words : book.report)
                QVERIFY2(text.contains(words), qPrintable(words));
            QVERIFY(prompt.texts().last().contains(u"통합 문서에서 바꾸어 읽은 셀"_s));
        }
    }

    // A converted text of the same name that this run did not write is replaced only when
    // the operator says so; one this run wrote is replaced without a question.
    void convertedFileIsNotOverwritten()
    {
        const QString xlsx = file(u"same.xlsx"_s);
        const QString err = python(u"import sys, openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\n"
                                   u"ws.append([1012345678, 'new'])\nwb.save(sys.argv[1])\n"_s,
                                   {xlsx});
        if (!err.isEmpty())
            QSKIP(qPrintable(u"openpyxl not usable: "_s + err));
        // The conversion target of same.xlsx, filled with text this run did not write.
        const QString csv = SheetCsvPath(CurDir, xlsx);
        QVERIFY(writeBytes(csv, "the operator's own file\r\n"));
        testsupport::ScriptedPrompt prompt;
        // The operator answers no to the question about replacing it.
        prompt.confirmAnswers << false;
        QString converted;
        // The refused replacement ends the conversion with false, after one confirmation naming
        // the file.
        QVERIFY(!ConvertSheetForImport(nullptr, CurDir, xlsx, &converted));
        QCOMPARE(prompt.kinds(), QStringList {u"confirm"_s});
        QVERIFY(prompt.texts().first().contains(QDir::toNativeSeparators(csv)));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the operator's own file\r\n"));
        f.close();

        prompt.reset();
        // Answering yes lets the conversion replace the file.
        prompt.confirmAnswers << true;
        QVERIFY(ConvertSheetForImport(nullptr, CurDir, xlsx, &converted));
        QCOMPARE(prompt.kinds(), QStringList {u"confirm"_s});
        // This run's own file is replaced without asking; the .xls of the same name goes
        // to a file of its own.
        prompt.reset();
        // The file is now one this run wrote, so it is replaced with no question.
        QVERIFY(ConvertSheetForImport(nullptr, CurDir, xlsx, &converted));
        QCOMPARE(prompt.kinds(), QStringList());
        QVERIFY(QFile::copy(fixtures + u"/calls.xls"_s, file(u"same.xls"_s)));
        QVERIFY(ConvertSheetForImport(nullptr, CurDir, file(u"same.xls"_s), &converted));
        QCOMPARE(prompt.kinds(), QStringList());
        // same.xls converts to same.xls.csv, next to same.xlsx.csv and apart from it.
        QCOMPARE(converted, file(u"same.xls.csv"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // f still names the .xlsx conversion, which holds the workbook's "new".
        QVERIFY(f.readAll().contains("new"));
        f.close();
        QFile xls(converted);
        QVERIFY(xls.open(QIODevice::ReadOnly));
        QVERIFY(xls.readAll().contains("홍길동"));
    }

    // Files of "자료추가" named after the workbook: book.xlsx and book.xls convert to files
    // of their own and their reports stay apart; a report already there is never replaced.
    // The imported job stays selected in the list after each import.
    void filesNamedAfterWorkbook()
    {
        const QString xlsx = file(u"book.xlsx"_s);
        const QString err =
            python(u"import sys, openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\n"
                   u"ws.append(['번호', 'x']); ws.append([1012345678, 'new'])\n"
                   u"wb.save(sys.argv[1])\n"_s,
                   {xlsx});
        if (!err.isEmpty())
            QSKIP(qPrintable(u"openpyxl not usable: "_s + err));
        QVERIFY(QFile::copy(fixtures + u"/calls.xls"_s, file(u"book.xls"_s)));
        // An empty rec lets the first reports take their plain names.
        QDir(file(u"rec"_s)).removeRecursively();
        testsupport::ScriptedPrompt prompt;
        selectJob(2);
        // Queues the real run of the loader window and imports the book into the current job; the
        // header row "번호" gives each import a rejected line, so each writes a report.
        auto importBook = [&](const QString &book) {
            prompt.modalAnswers << [](QDialog *d) {
                return d->exec();
            };
            fmViewJob->ReadFromXls(book);
        };
        const QString rec = file(u"rec"_s);
        importBook(xlsx);
        // The job list is re-read after an import and job 2 has to stay the current row.
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 2);
        importBook(file(u"book.xls"_s));
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 2);
        QVERIFY(QFileInfo::exists(file(u"book.xlsx.csv"_s)));
        QVERIFY(QFileInfo::exists(file(u"book.xls.csv"_s)));
        QVERIFY(QFileInfo::exists(QDir(rec).filePath(u"book.xlsx.rejected.txt"_s)));
        QVERIFY(QFileInfo::exists(QDir(rec).filePath(u"book.xls.rejected.txt"_s)));
        QFile first(QDir(rec).filePath(u"book.xlsx.rejected.txt"_s));
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray firstReport = first.readAll();
        first.close();

        importBook(xlsx);
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 2);
        QVERIFY(first.open(QIODevice::ReadOnly));
        // The first report is left byte for byte as it was.
        QCOMPARE(first.readAll(), firstReport);
        // The third import's report takes the next free numbered name instead.
        const QString second = QDir(rec).filePath(u"book.xlsx.rejected(2).txt"_s);
        QVERIFY(QFileInfo::exists(second));
        // The closing message names that new report.
        QVERIFY2(prompt.texts().last().contains(QDir::toNativeSeparators(second)),
                 qPrintable(prompt.texts().last()));
        fmViewJob->close();
    }

    // A folder that cannot be written: the message is Korean and names the folder.
    void unwritableFolder_data()
    {
        QTest::addColumn<bool>("conversion");
        QTest::newRow("converted workbook") << true;
        QTest::newRow("rejected-line report") << false;
    }
    void unwritableFolder()
    {
        QFETCH(bool, conversion);
        // A plain file where the folder should be: no account may write under it.
        QVERIFY(writeBytes(file(u"blocked"_s), "x"));
        // Below a plain file, so the folder can never be made.
        const QString folder = file(u"blocked/sub"_s);
        QString text;
        if (conversion) {
            // The conversion case writes a workbook and converts it into the unwritable folder.
            const QString xlsx = file(u"w.xlsx"_s);
            const QString err = python(u"import sys, openpyxl\nwb = openpyxl.Workbook(); "
                                       u"wb.active.append([1012345678])\nwb.save(sys.argv[1])\n"_s,
                                       {xlsx});
            if (!err.isEmpty())
                QSKIP(qPrintable(u"openpyxl not usable: "_s + err));
            testsupport::ScriptedPrompt prompt;
            QString converted;
            QVERIFY(!ConvertSheetForImport(nullptr, folder, xlsx, &converted));
            QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
            text = prompt.texts().first();
        } else {
            // "123" is rejected, so the load has to write a report into the unwritable folder.
            QVERIFY(writeBytes(file(u"r.csv"_s), "123\n01011112222\n"));
            import::Options o;
            o.target = import::Target::CallList;
            o.jobId = 1;
            o.reportFolder = folder;
            import::BulkImport b(&testsupport::run().connection(), o);
            QVERIFY(b.readFile(file(u"r.csv"_s)));
            // The load runs; only the summary's wording is checked.
            text = import::summaryText(b.run({}));
        }
        // The folder is named in the app's own message, and none of the system's English error
        // texts appear.
        QVERIFY2(text.contains(import::folderNotWritableText(folder)), qPrintable(text));
        QVERIFY2(!text.contains(u"Not a directory"_s) && !text.contains(u"No such file"_s) &&
                     !text.contains(u"Permission denied"_s),
                 qPrintable(text));
    }

    // The loader's labels say nothing of the last load once a new one starts.
    void loaderLabelsClearedAtStart()
    {
        QVERIFY(writeBytes(file(u"gone.csv"_s), "01011112222\n"));
        // Stale values as a finished load would leave them.
        fmLoaderCalldata->lbPosition->setText(u"1,234"_s);
        fmLoaderCalldata->lbRecCount->setText(u"5,678"_s);
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [this](QDialog *d) {
            // The file is gone by the time the loader starts, so nothing it reads can write the
            // labels; empty labels mean the start cleared them.
            QFile::remove(file(u"gone.csv"_s)); // nothing to read: nothing writes the labels
            return d->exec();
        };
        db::Command cmd(&testsupport::run().connection());
        // The outcome of the load does not matter here, only the labels.
        ImportCallListText(nullptr, 1, file(u"gone.csv"_s), cmd);
        QCOMPARE(fmLoaderCalldata->lbPosition->text(), QString());
        QCOMPARE(fmLoaderCalldata->lbRecCount->text(), QString());
    }

    // A value holding a character the database keeps only as its twin (₩ as ￦): the
    // report lists it and, since its code page cannot show the original line, is written
    // in UTF-8 with a byte-order mark; the closing lines count it.
    void changedCharactersReported()
    {
        // The comma of "₩5,000원" splits the value, so infor1 gets ₩5, stored as ￦5, and infor2
        // gets 000원.
        QVERIFY(writeBytes(file(u"won.csv"_s),
                           u"01012345678,₩5,000원\n01022223333,보통\n"_s.toUtf8()));
        const import::Result r = load(file(u"won.csv"_s));
        QCOMPARE(rows(1), (QStringList {u"01012345678|￦5|000원||"_s, u"01022223333|보통|||"_s}));
        // One character was changed to its twin, and the report is written in UTF-8.
        QCOMPARE(r.mappedCharacters, 1);
        QVERIFY(r.reportUtf8);
        QFile f(r.reportPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The report opens with the UTF-8 byte-order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY2(QString::fromUtf8(bytes).contains(
                     u"1\t내용1의 문자 ₩를 데이터베이스가 저장하는 ￦로 바꾸어 저장하였습니다\t01012345678,₩5,000원"_s),
                 bytes.constData());
        // The summary counts the changed characters.
        QVERIFY(import::summaryText(r).contains(u"데이터베이스가 저장하는 문자로 바꾼 문자: 1건"_s));
        // A report the code page holds stays in it.
        QVERIFY(writeBytes(file(u"plain.csv"_s), cp949(u"01012345678,a\n전화번호,b\n"_s)));
        const import::Result plain = load(file(u"plain.csv"_s));
        QVERIFY(!plain.reportUtf8);
        QFile g(plain.reportPath);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QVERIFY(g.readAll().contains(cp949(u"전화번호,b"_s)));
    }

    // A chunk the database refuses: the rows stored before stay, and the job's
    // do-not-call numbers still go and its lastdate is set; the box says both.
    void cleanupAfterFailedChunk()
    {
        // Lists the file's first number and adds a trigger that refuses one number of the file
        // with a user-defined SQLSTATE.
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011110000');"
                        u"CREATE TRIGGER imports_refuse BEFORE INSERT ON calldata FOR EACH ROW BEGIN "
                        u"IF NEW.number='01099990000' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'; "
                        u"END IF; END"_s));
        // Drops the trigger whatever happens, since init leaves triggers in place.
        auto dropTrigger = qScopeGuard([this] { fx.exec(u"DROP TRIGGER IF EXISTS imports_refuse"_s); });
        QByteArray lines = "01011110000,listed\n";
        for (int i = 2; i <= 300; ++i)
            lines += (i == 200 ? QByteArray("01099990000") : "0102000" + QByteArray::number(1000 + i)) + ",n\n";
        QVERIFY(writeBytes(file(u"refused.csv"_s), lines));
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        db::Command cmd(&testsupport::run().connection());
        // The load's return value is not checked; the message and the tables are.
        ImportCallListText(nullptr, 1, file(u"refused.csv"_s), cmd);
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        const QString text = prompt.texts().last();
        // The upload error with the server's own text, and the clean-up's count of one listed
        // number removed.
        QVERIFY2(text.startsWith(u"업로드 에러 발생"_s) && text.contains(u"refused"_s) &&
                     text.contains(u"발신금지 번호 1건을 작업에서 지웠습니다."_s),
                 qPrintable(text));
        const qint64 added = fmLoaderCalldata->AddCount;
        QVERIFY2(added > 150 && added < 200, qPrintable(QString::number(added)));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s), QString::number(added - 1));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE number='01011110000'"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=1"_s), u"1"_s);
    }

    // The connection lost in the middle of a load: made again at once, the clean-up runs
    // on it; out of reach, the box says that listed numbers may remain, and "진행선택"
    // takes them out before it makes the job active.
    void cleanupAfterLostConnection_data()
    {
        QTest::addColumn<bool>("outOfReach");
        QTest::newRow("made again") << false;
        QTest::newRow("out of reach") << true;
    }
    void cleanupAfterLostConnection()
    {
        QFETCH(bool, outOfReach);
        const QString account = u"vanto_imports_cut"_s;
        // An account of its own can be locked and its connection killed without touching the
        // fixture's connection.
        QVERIFY(fx.exec(u"DROP USER IF EXISTS %1; CREATE USER %1 IDENTIFIED BY 'cut-1';"
                        u"GRANT ALL ON `%2`.* TO %1"_s.arg(account, fx.serverDatabase())));
        db::ConnectionSettings own = fx.serverSettings();
        own.user = account;
        own.password = u"cut-1"_s;
        // The run's connection, the one the loader uses, now logs in as that account.
        QVERIFY2(testsupport::run().connection().open(own),
                 qPrintable(testsupport::run().connection().lastError().message));
        // Drops the account and reopens the run's connection with the fixture's settings, whatever
        // the outcome.
        auto restore = qScopeGuard([&] {
            fx.exec(u"DROP USER IF EXISTS %1"_s.arg(account));
            testsupport::run().connection().open(fx.serverSettings());
        });
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011110000')"_s));
        QByteArray lines = "01011110000,listed\n";
        for (int i = 2; i <= 300; ++i)
            lines += "0102000" + QByteArray::number(1000 + i) + ",n\n";
        QVERIFY(writeBytes(file(u"lost.csv"_s), lines));
        // The id of the run's connection, so KILL cuts exactly the loader's session.
        const QString id = scalar(u"SELECT CONNECTION_ID()"_s);
        bool killed = false;
        // At 40 on the gauge the connection is killed once; when out of reach the account is
        // locked first, so making the connection again fails.
        QMetaObject::Connection hook =
            connect(fmLoaderCalldata->gaProgress, &QProgressBar::valueChanged, this, [&](int v) {
                if (v < 40 || killed)
                    return;
                killed = true;
                if (outOfReach)
                    fx.exec(u"ALTER USER %1 ACCOUNT LOCK"_s.arg(account));
                fx.exec(u"KILL %1"_s.arg(id));
            });
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        db::Command cmd(&testsupport::run().connection());
        // Shortens the loader's wait on the server to 2 seconds; the guard sets it back to 0.
        fmLoaderCalldata->ServerWaitSeconds = 2;
        auto wait = qScopeGuard([] { fmLoaderCalldata->ServerWaitSeconds = 0; });
        ImportCallListText(nullptr, 1, file(u"lost.csv"_s), cmd);
        disconnect(hook);
        QVERIFY(killed);
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        const QString text = prompt.texts().last();
        QVERIFY2(text.startsWith(u"업로드 에러 발생"_s) && text.contains(connectionLostText()),
                 qPrintable(text));
        const qint64 added = fmLoaderCalldata->AddCount;
        // Some rows of the 300 were added before the cut and not all of them.
        QVERIFY(added > 0 && added < 300);
        // With the connection made again, the clean-up ran on it: the listed number is gone and
        // lastdate is set.
        if (!outOfReach) {
            QVERIFY2(text.contains(u"발신금지 번호 1건을 작업에서 지웠습니다."_s), qPrintable(text));
            QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE number='01011110000'"_s), u"0"_s);
            QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=1"_s), u"1"_s);
            return;
        }
        // Out of reach, the message names the 2-second wait and says listed numbers may remain.
        QVERIFY2(text.contains(import::notAnsweredText(2)), qPrintable(text));
        QVERIFY(fx.exec(u"ALTER USER %1 ACCOUNT UNLOCK"_s.arg(account)));
        // After the unlock the window thread gets a moment, as between two actions of the
        // operator.
        idle();
        // The listed number is still in job 1 at this point.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE number='01011110000'"_s), u"1"_s);
        prompt.reset();
        selectJob(1);
        QVERIFY(fmViewJob->bnStatusRun->isEnabled());
        // Making the job active takes the listed number out first, with no prompt.
        QTest::mouseClick(fmViewJob->bnStatusRun, Qt::LeftButton);
        fmViewJob->close();
        QCOMPARE(prompt.kinds(), QStringList());
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE number='01011110000'"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT actived FROM job WHERE Id=1"_s), u"1"_s);
        // The load left to the background is settled there: its rows counted in the table
        // and recorded, its lastdate set.
        PendingSettler *settler = fmLoaderCalldata->Settler;
        QElapsedTimer t;
        t.start();
        while (settler->pendingCount() > 0 && t.elapsed() < 30000) {
            settler->settleNow();
            QTest::qWait(50);
        }
        QCOMPARE(settler->pendingCount(), 0);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=1"_s), u"1"_s);
        // The audit row's row count matches job 1's rows as they stand after the settling.
        QCOMPARE(scalar(u"SELECT `rows` FROM audit WHERE action='import.calllist' ORDER BY Id DESC "
                        u"LIMIT 1"_s),
                 scalar(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s));
    }

    // The conversion runs beside the window: after a moment a progress box shows, and its
    // cancel button stops the conversion at once (here an .xls helper that sends a row,
    // then nothing), with no file and no message left.
    void sheetConversionCancelled()
    {
        // One row frame, as in xlsHelperFailures; the helper sends it and then sleeps 30 s.
        QVERIFY(writeBytes(file(u"frames.bin"_s), QByteArray("\x0f\0\0\0R\x0b\0\0\0", 9) + "01012345678"));
        const QString helper = file(u"slow-xlsread"_s);
        QVERIFY(writeBytes(helper, "#!/bin/sh\ncat \"$FRAMES\"; exec sleep 30\n"));
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner));
        qputenv("FRAMES", QFile::encodeName(file(u"frames.bin"_s)));
        sheet::setXlsHelper(helper);
        auto restore = qScopeGuard([] { sheet::setXlsHelper(QStringLiteral(VANTO_XLSREAD)); });
        const QString book = file(u"slow.xls"_s);
        QFile::remove(book);
        QVERIFY(QFile::copy(fixtures + u"/calls.xls"_s, book));
        const QString csv = SheetCsvPath(CurDir, book);
        QFile::remove(csv);
        bool cancelled = false;
        QTimer poll;
        // Every 50 ms looks for a visible progress dialog among the top-level widgets and clicks
        // its button once; the flag keeps it to one click.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QProgressDialog *>(w);
                if (box && box->isVisible() && !cancelled) {
                    cancelled = true;
                    QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
                }
            }
        });
        poll.start(50);
        testsupport::ScriptedPrompt prompt;
        QElapsedTimer clock;
        clock.start();
        QString converted;
        // The timer can only fire if the conversion keeps the event loop running while it waits,
        // which this call relies on.
        QVERIFY(!ConvertSheetForImport(nullptr, CurDir, book, &converted));
        QVERIFY(cancelled);
        // Cancel has to end the wait at once, well before the helper's 30 s sleep.
        QVERIFY2(clock.elapsed() < 10000, "waited for the helper");
        // A cancelled conversion shows no message and leaves no converted file.
        QCOMPARE(prompt.kinds(), QStringList());
        QVERIFY(!QFile::exists(csv));
    }

    // The .xlsx reader's own XML scanner: entities, character data, CR LF line ends,
    // markup it skips,
    // cells and rows without references, and what it refuses, read with the sheet
    // expanded a few bytes at a time (every tag, entity and CR LF split somewhere) and
    // in whole chunks: the rows are the same.
    void sheetScanner_data()
    {
        QTest::addColumn<QString>("sheet"); // inside <sheetData>, or a whole document
        QTest::addColumn<QString>("strings"); // the <si> items of the shared strings
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::addColumn<int>("kind"); // the refusal, or None
        // kind is compared as an int with the reader's error kind.
        const auto none = int(sheet::ReadError::None);
        const auto corrupt = int(sheet::ReadError::Corrupt);
        // The five predefined entities and decimal and hex character references, one of them
        // outside the Basic Multilingual Plane; the shared string adds an entity and a reference
        // to a comma.
        QTest::newRow("entities")
            << uR"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&amp;b&lt;c&gt;&quot;&apos;&#65;&#xAC00;&#x1F600;</t></is></c><c r="B1" t="s"><v>0</v></c></row>)"_s
            << u"<si><t>R&amp;D &#x2C;</t></si>"_s
            << QList<QStringList> {{u"a&b<c>\"'A가😀"_s, u"R&D ,"_s}} << none;
        // A self-closing cell gives a null value, the self-closing row 3 an empty row after the
        // missing row 2, the unreferenced row follows as row 4, unreferenced cells take the next
        // column and E4 leaves null gaps up to column 5.
        QTest::newRow("self-closing cells and rows, references left out")
            << uR"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"/><c r="C1" t="s"><v>0</v></c></row><row r="3"/><row><c><v>2</v></c><c t="b"><v>1</v></c><c/><c r="E4"><v>5</v></c></row>)"_s
            << u"<si><t>x</t></si>"_s
            << QList<QStringList> {{u"1"_s, QString(), u"x"_s}, {}, {}, {u"2"_s, u"TRUE"_s, QString(), QString(), u"5"_s}}
            << none;
        // Declaration, a comment holding a row tag, prefixed names, single-quoted attributes, a
        // processing instruction holding a cell tag, '>' inside an attribute, CDATA ending in
        // "]]", a formula skipped for its value, and a CR LF read as LF while &#13; gives CR.
        QTest::newRow("markup that is skipped")
            << uR"(<?xml version="1.0" encoding="UTF-8"?><!-- a <row> in a comment --><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r='1'><?pi <c>?><x:c r='A1' t="inlineStr" note="a > b"><x:is><x:t><![CDATA[1<2 & ]]]]></x:t><x:t>after</x:t></x:is></x:c><x:c r="B1"><x:f>1+2</x:f><x:v>3</x:v></x:c><x:c r="C1" t="str"><x:v>line one
line two&#13;c</x:v></x:c></x:row></x:sheetData></x:worksheet>)"_s.replace(u"\n"_s, u"\r\n"_s)
            << QString() << QList<QStringList> {{u"1<2 & ]]after"_s, u"3"_s, u"line one\nline two\rc"_s}} << none;
        // A shared-string index with spaces around it still reads; run properties and phonetic
        // runs are dropped and the runs joined.
        QTest::newRow("rich text and phonetic runs")
            << uR"(<row r="1"><c r="A1" t="s"><v> 0 </v></c><c r="B1" t="inlineStr"><is><r><t>김</t></r><r><t xml:space="preserve"> 영희</t></r><rPh sb="0" eb="1"><t>キム</t></rPh></is></c></row>)"_s
            << u"<si><r><rPr><b/></rPr><t>서울</t></r><rPh><t>ソウル</t></rPh><r><t>,강남</t></r></si>"_s
            << QList<QStringList> {{u"서울,강남"_s, u"김 영희"_s}} << none;
        // &nbsp; is no XML entity, so the sheet is refused.
        QTest::newRow("unknown entity") << u"<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&nbsp;b</v></c></row>"_s
                                        << QString() << QList<QStringList>() << corrupt;
        // Character 0 is not allowed in XML.
        QTest::newRow("character reference to nothing")
            << u"<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&#0;b</v></c></row>"_s << QString()
            << QList<QStringList>() << corrupt;
        // Any document type declaration is refused, so no entity it declares is ever expanded.
        QTest::newRow("document type")
            << uR"(<!DOCTYPE w [<!ENTITY e "x">]><worksheet><sheetData><row r="1"><c r="A1" t="str"><v>&e;</v></c></row></sheetData></worksheet>)"_s
            << QString() << QList<QStringList>() << corrupt;
        // The row finished before the cut is delivered, then the error.
        QTest::newRow("document cut short")
            << uR"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2)"_s
            << QString() << QList<QStringList> {{u"1"_s}} << corrupt;
        // Stray end tags of rows and unknown elements are passed over.
        QTest::newRow("end tags of rows with no row open")
            << u"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><a></row><a></row><b/>"_s << QString()
            << QList<QStringList> {{u"1"_s}} << none;
        // Type and reference come after 16 other attributes and are still read: B1 leaves A1 null
        // and the shared string fills B1.
        QTest::newRow("type and reference after 16 other attributes")
            << u"<row r=\"1\"><c %1 t=\"s\" r=\"B1\"><v>0</v></c></row>"_s.arg(
                   [] { QStringList a; for (int i = 0; i < 16; ++i) a << u"x%1=\"%1\""_s.arg(i); return a.join(u' '); }())
            << u"<si><t>x</t></si>"_s << QList<QStringList> {{QString(), u"x"_s}} << none;
        // Leading zeros of any length do not change a reference's value.
        QTest::newRow("character references padded with zeros")
            << uR"(<row r="1"><c r="A1" t="inlineStr"><is><t>&#x0000041;&#00000000065;&#x000000000000000000000000000AC00;</t></is></c></row>)"_s
            << QString() << QList<QStringList> {{u"AA가"_s}} << none;
        // Row 1 after row 2: the rows delivered before the refusal are the empty row 1 and row 2.
        QTest::newRow("rows out of order")
            << u"<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"_s
            << QString() << QList<QStringList> {{}, {u"2"_s}} << int(sheet::ReadError::RowOrder);
        // A 70,000-character attribute makes a tag longer than 64 KB, which is refused.
        QTest::newRow("tag past 64 KB")
            << u"<row r=\"1\"><c r=\"A1\" x=\"%1\"><v>1</v></c></row>"_s.arg(QString(70000, u'y'))
            << QString() << QList<QStringList>() << corrupt;
    }
    void sheetScanner()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, strings);
        QFETCH(QList<QStringList>, expected);
        QFETCH(int, kind);
        // A fragment that is not already a whole document (declaration, markup declaration or
        // worksheet element) is wrapped in a worksheet and its sheetData.
        if (!sheet.startsWith(u'<') || !(sheet.startsWith(u"<?"_s) || sheet.startsWith(u"<!"_s) ||
                                        sheet.startsWith(u"<worksheet"_s)))
            sheet = u"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    u"<sheetData>%1</sheetData></worksheet>"_s.arg(sheet);
        const QString book = file(u"scan.xlsx"_s);
        QVERIFY(writeBytes(file(u"scan-sheet.xml"_s), sheet.toUtf8()));
        QVERIFY(writeBytes(file(u"scan-strings.xml"_s), strings.toUtf8()));
        // A minimal package: the sheet's relationship has no Type, and the string items are
        // wrapped in <sst>; the sheet is copied byte for byte from the file.
        const QString err = python(
            u"import sys, zipfile\n"
            u"R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
            u"z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
            u"z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"%s\"><sheets><sheet r:id=\"rId1\"/></sheets></workbook>' % R)\n"
            u"z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
            u"<Relationship Id=\"rId2\" Type=\"%s/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>' % R)\n"
            u"z.writestr('xl/sharedStrings.xml', '<sst>' + open(sys.argv[3], encoding='utf-8').read() + '</sst>')\n"
            u"z.writestr('xl/worksheets/sheet1.xml', open(sys.argv[2], 'rb').read())\n"
            u"z.close()\n"_s,
            {book, file(u"scan-sheet.xml"_s), file(u"scan-strings.xml"_s)});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Inflating 1, 2, 3, 5 or 7 bytes at a time splits every tag, entity and CR LF somewhere;
        // 256 KiB takes each part whole, and every size must give the same rows and error.
        for (const int chunk : {1, 2, 3, 5, 7, 256 * 1024}) {
            sheet::ReadLimits limits;
            limits.inflateChunk = chunk;
            QList<QStringList> rows;
            sheet::ReadError error;
            const bool ok = sheet::readFirstSheet(book, [&](const QStringList &row) {
                rows << row;
                return true;
            }, &error, limits);
            QVERIFY2(ok == (kind == int(sheet::ReadError::None)), qPrintable(u"chunk %1: %2"_s.arg(chunk).arg(error.detail)));
            QCOMPARE(int(error.kind), kind);
            QCOMPARE(rows, expected);
        }
    }

    // Empty shared strings count against the strings' bound, one character each: a part
    // of <si/> items cannot make an index of millions of entries for nothing.
    void sheetEmptySharedStringsBounded()
    {
        const QString book = file(u"empty-strings.xlsx"_s);
        // zipHead supplies the package() helper that writes a one-sheet workbook with the given
        // shared strings.
        const QString err = python(
            hostile::zipHead +
                u"package(sys.argv[1], '<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>', strings=[''] * 200)\n"_s,
            {book});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        sheet::ReadLimits limits;
        // 200 empty strings at one character each pass the bound of 100, so the reader refuses the
        // book as too large.
        limits.maxSharedStringChars = 100;
        sheet::ReadError error;
        QVERIFY(!sheet::readFirstSheet(book, [](const QStringList &) { return true; }, &error, limits));
        QCOMPARE(error.kind, sheet::ReadError::TooLarge);
    }

    // A cell past its bound, read a few bytes at a time: cut at 4,096 characters (never
    // inside a character), reported, and the cells after it read whole.
    void sheetScannerCut()
    {
        const QString book = file(u"cut.xlsx"_s);
        // A1 decodes to "가&" 3000 times (6000 characters); B1 is 3000 emoji, each two UTF-16
        // units; C1 is a plain number.
        const QString err = python(
            hostile::zipHead +
                u"package(sys.argv[1], '<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>' + '가&amp;' * 3000 + "
                u"'</t></is></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\"><v>7</v></c></row>', strings=['😀' * 3000])\n"_s,
            {book});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // A 3-byte inflate step splits characters and entities across chunks; 256 KiB reads the
        // part whole.
        for (const int chunk : {3, 256 * 1024}) {
            sheet::ReadLimits limits;
            limits.inflateChunk = chunk;
            QList<QStringList> rows;
            QList<QList<int>> cut;
            sheet::ReadError error;
            // The overload with RowNotes also reports which columns were cut.
            QVERIFY2(sheet::readFirstSheet(book, [&](const QStringList &row, const sheet::RowNotes &notes) {
                rows << row;
                cut << notes.cutColumns;
                return true;
            }, &error, limits), qPrintable(error.detail));
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().size(), 3);
            QString first;
            // 4096 characters of A1 are 2048 pairs of "가&".
            for (int i = 0; i < 2048; ++i)
                first += u"가&"_s;
            QCOMPARE(rows.first().at(0), first);
            // 4096 UTF-16 units are 2048 emoji; the cut never splits a surrogate pair.
            QCOMPARE(rows.first().at(1), QString(u"😀"_s).repeated(2048));
            QCOMPARE(rows.first().at(2), u"7"_s);
            // Columns 0 and 1 were cut; column 2 came through whole.
            QCOMPARE(cut.first(), (QList<int> {0, 1}));
        }
    }

    // An entry that expands past the limit is refused while it is read.
    void zipBomb()
    {
        const QString book = file(u"bomb.xlsx"_s);
        // 30 million 'x' inside one cell; deflate packs them into a small file.
        const QString err = python(
            u"import sys, zipfile\n"
            u"z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
            u"z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"r\"><sheets><sheet r:id=\"rId1\"/></sheets></workbook>')\n"
            u"z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
            u"z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData>' + '<row><c t=\"inlineStr\"><is><t>' + 'x' * 30000000 + '</t></is></c></row></sheetData></worksheet>')\n"
            u"z.close()\n"_s,
            {book});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The file is under 200,000 bytes, so only the expanded size can trip the limit.
        QVERIFY(QFileInfo(book).size() < 200000);
        sheet::ReadLimits limits;
        // A 1 MiB bound on any entry's expanded size stops the reading as soon as the sheet grows
        // past it.
        limits.maxEntryBytes = 1 << 20;
        sheet::ReadError error;
        QVERIFY(!sheet::readFirstSheet(book, [](const QStringList &) { return true; }, &error, limits));
        QCOMPARE(int(error.kind), int(sheet::ReadError::TooLarge));
    }
};

VANTO_TEST_MAIN(TestImports)
#include "tst_imports.moc"
