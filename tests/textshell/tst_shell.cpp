/*
 * Checks the shell reached through shell::Shell::current(). Starting a detached program must hand
 * each argument over unchanged and run it in the given working folder, and missing programs and
 * files must be refused. A testsupport::RecordingShell must take over current() while it lives and
 * give it back when destroyed. The argument test launches this same executable: main() sees the
 * child flag, writes a report and then a '.done' marker, and exits, while the test polls for the
 * marker before reading the report.
 */
#include "platform/shell/Shell.h"
#include "tests/support/RecordingShell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

// The test starts this executable again as the detached program; started with this first
// argument it writes its working folder and its arguments, one per line, to the file named
// by the second argument, and ends.
static const char childFlag[] = "--write-arguments";

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void startDetachedPassesArgumentsAsGiven_data();
    void startDetachedPassesArgumentsAsGiven();
    void startDetachedFailsForMissingProgram();
    void missingFileIsRefused();
    void recordingShellTakesOverAndGivesBack();
};

void TestShell::startDetachedPassesArgumentsAsGiven_data()
{
    // No row contains a newline, because the report separates arguments with newlines and such an
    // argument would come back as two lines.
    QTest::addColumn<QStringList>("arguments");

    // Texts a command interpreter would split, expand or redirect.
    QTest::newRow("plain") << QStringList {QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("spaces and quotes") << QStringList {
        QStringLiteral("two words"), QStringLiteral("\"quoted\""), QStringLiteral("it's")};
    QTest::newRow("interpreter characters")
        << QStringList {QStringLiteral("a;b"),   QStringLiteral("$HOME"),  QStringLiteral("`x`"),
                        QStringLiteral("> out"), QStringLiteral("%PATH%"), QStringLiteral("c&d|e")};
    QTest::newRow("korean file name")
        << QStringList {QString::fromUtf8("분간호출내역(2026-03-02).txt")};
    // A null QString reaches the child as an empty argument and comes back as an empty report
    // line, which compares equal to the null string.
    QTest::newRow("empty argument") << QStringList {QString(), QStringLiteral("x")};
}

void TestShell::startDetachedPassesArgumentsAsGiven()
{
    QFETCH(QStringList, arguments);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("report.txt"));

    // The child gets the flag, then the report path, then the row's arguments, so its own
    // arguments start at position 3; its working folder is the temporary folder.
    QVERIFY(shell::Shell::current().startDetached(
        QCoreApplication::applicationFilePath(),
        QStringList {QString::fromLatin1(childFlag), report} + arguments, folder.path()));

    // Waits up to 20 seconds for the marker, which the child writes only after closing the report;
    // a child that cannot open the report writes no marker, so the test fails here.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report + QStringLiteral(".done")), 20000);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The child joins lines without a trailing newline, so the split gives one line for the folder
    // plus one per argument.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Canonical paths are compared so that a temporary folder reached through a symbolic link
    // still matches the folder the child reports.
    QCOMPARE(QDir(lines.takeFirst()).canonicalPath(), QDir(folder.path()).canonicalPath());
    QCOMPARE(lines, arguments);
}

void TestShell::startDetachedFailsForMissingProgram()
{
    QTemporaryDir folder;
    // The program path lies inside a freshly made, empty folder, so it cannot exist.
    QVERIFY(!shell::Shell::current().startDetached(folder.filePath(QStringLiteral("no-program")),
                                                   {}, folder.path()));
}

void TestShell::missingFileIsRefused()
{
    // Refused before the desktop is asked, so nothing is started here.
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    QVERIFY(!shell::Shell::current().openWithDefaultProgram(missing));
    QVERIFY(!shell::Shell::current().openInTextEditor(missing));
}

void TestShell::recordingShellTakesOverAndGivesBack()
{
    // Kept so the end of the test can check that the outer recording handed current() back to this
    // shell.
    shell::Shell *desktop = &shell::Shell::current();
    {
        testsupport::RecordingShell recording;
        QCOMPARE(&shell::Shell::current(), &recording);
        QVERIFY(shell::Shell::current().openInTextEditor(QStringLiteral("/tmp/a.txt")));
        recording.result = false;
        // The call returns the recording's result, now false, yet it is still recorded, as the
        // later kinds() check shows.
        QVERIFY(!shell::Shell::current().startDetached(
            QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("update.bat")},
            QStringLiteral("/work")));
        {
            // A second recording nests: while it lives it is current, so the open request below is
            // recorded by it alone.
            testsupport::RecordingShell inner;
            QVERIFY(shell::Shell::current().openWithDefaultProgram(QStringLiteral("x.xlsx")));
            QCOMPARE(inner.kinds(), QStringList {QStringLiteral("open")});
        }
        // Destroying the inner recording restores the outer one, not the shell that was current
        // before both.
        QCOMPARE(&shell::Shell::current(), &recording);

        QCOMPARE(recording.kinds(),
                 (QStringList {QStringLiteral("editor"), QStringLiteral("start")}));
        QCOMPARE(recording.requests[0].path, QStringLiteral("/tmp/a.txt"));
        QCOMPARE(recording.requests[1].path, QStringLiteral("cmd.exe"));
        QCOMPARE(recording.requests[1].arguments,
                 (QStringList {QStringLiteral("/c"), QStringLiteral("update.bat")}));
        QCOMPARE(recording.requests[1].workingFolder, QStringLiteral("/work"));
    }
    QCOMPARE(&shell::Shell::current(), desktop);
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], childFlag) == 0) {
        QCoreApplication app(argc, argv);
        // Skips the program path, the flag and the report path, leaving only the row's arguments.
        QStringList lines = QCoreApplication::arguments().mid(3);
        lines.prepend(QDir::currentPath());
        const QString report = QCoreApplication::arguments().at(2);
        QFile file(report);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        file.close();
        // Written last, so the test never reads a half-written report.
        QFile done(report + QStringLiteral(".done"));
        return done.open(QIODevice::WriteOnly) ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
