// Where the simulator takes its database account from, and which values it refuses.

#include "tools/callserver/Options.h"
#include "support/TestMain.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace callserver;

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void databaseAccount_data();
    void databaseAccount();
    void badValues_areRefused_data();
    void badValues_areRefused();
    void listenAddress_data();
    void listenAddress();

private:
    std::optional<Options> read(QStringList args, const QProcessEnvironment &env, QString *error);
    QTemporaryDir dir_;
};

void TestOptions::initTestCase()
{
    QVERIFY(dir_.isValid());
    QFile ini(dir_.filePath(QStringLiteral("VantoManager.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The [server] section supplies every database field, each one different from the defaults, so
    // a row can tell which source won; the [login] user never appears in any expected account.
    ini.write("[login]\nuser=demo\n[server]\nhost=10.0.0.5\nport=33306\nuser=inifile\n"
              "password=from-ini\ndatabase=vantodata_demo\n");
    QFile pw(dir_.filePath(QStringLiteral("password")));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    // The line break is written after the password, yet the rows expect "from-file" alone, so it
    // has to be stripped when the file is read.
    pw.write("from-file\n");
}

// Parses args as the simulator's own command line and passes the result to readOptions; returns
// nullopt with error filled when either the parser or readOptions refuses.
std::optional<Options> TestOptions::read(QStringList args, const QProcessEnvironment &env,
                                         QString *error)
{
    // The placeholders are replaced when the test runs, because the temporary directory's path is
    // not known when the row data is built.
    for (QString &a : args) {
        a.replace(QStringLiteral("<ini>"), dir_.filePath(QStringLiteral("VantoManager.ini")));
        a.replace(QStringLiteral("<pw>"), dir_.filePath(QStringLiteral("password")));
    }
    QCommandLineParser parser;
    addOptions(parser);
    // QCommandLineParser::parse takes the first element as the program name; without this prepend
    // the row's first option would be swallowed as that name.
    args.prepend(QStringLiteral("vanto-callserver"));
    // parse itself fails on an option it does not know, such as --db-password; that error text is
    // what badValues_areRefused checks is non-empty.
    if (!parser.parse(args)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    return readOptions(parser, env, error);
}

void TestOptions::databaseAccount_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("envPassword"); // empty: not set
    QTest::addColumn<QString>("account"); // host:port user/password@database

    // With no arguments and no environment the expected password is empty, which shows as nothing
    // between the slash and the @.
    QTest::newRow("defaults") << QStringList {} << QString()
                              << QStringLiteral("127.0.0.1:3306 vanto/@vantodata");
    QTest::newRow("settings file")
        << QStringList {QStringLiteral("--ini"), QStringLiteral("<ini>")} << QString()
        << QStringLiteral("10.0.0.5:33306 inifile/from-ini@vantodata_demo");
    // The rows build up the precedence step by step: the settings file over the defaults, the
    // environment password over the file's, the password file over both.
    QTest::newRow("environment beats the file's password")
        << QStringList {QStringLiteral("--ini"), QStringLiteral("<ini>")}
        << QStringLiteral("from-env")
        << QStringLiteral("10.0.0.5:33306 inifile/from-env@vantodata_demo");
    QTest::newRow("password file beats both")
        << QStringList {QStringLiteral("--ini"), QStringLiteral("<ini>"),
                        QStringLiteral("--db-password-file"), QStringLiteral("<pw>")}
        << QStringLiteral("from-env")
        << QStringLiteral("10.0.0.5:33306 inifile/from-file@vantodata_demo");
    // Only host, port, user and name are given on the command line; the password still comes from
    // the file, so the sources are merged field by field.
    QTest::newRow("command line beats the settings file")
        << QStringList {QStringLiteral("--ini"),     QStringLiteral("<ini>"),
                        QStringLiteral("--db-host"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--db-port"), QStringLiteral("33307"),
                        QStringLiteral("--db-user"), QStringLiteral("vanto"),
                        QStringLiteral("--db-name"), QStringLiteral("vantodata")}
        << QString() << QStringLiteral("127.0.0.1:33307 vanto/from-ini@vantodata");
}

void TestOptions::databaseAccount()
{
    QFETCH(QStringList, args);
    QFETCH(QString, envPassword);
    QFETCH(QString, account);
    QProcessEnvironment env;
    // An empty value in the row leaves the variable out entirely rather than setting it to an
    // empty string.
    if (!envPassword.isEmpty())
        env.insert(QStringLiteral("VANTO_DB_PASSWORD"), envPassword);
    QString error;
    const auto options = read(args, env, &error);
    QVERIFY2(options, qPrintable(error));
    QCOMPARE(QStringLiteral("%1:%2 %3/%4@%5")
                 .arg(options->db.host)
                 .arg(options->db.port)
                 .arg(options->db.user)
                 .arg(options->db.password, options->db.database),
             account);
}

void TestOptions::badValues_areRefused_data()
{
    QTest::addColumn<QStringList>("args");
    auto row = [](const char *name, QStringList args) {
        QTest::newRow(name) << args;
    };
    // Both file options parse fine; the refusal must come from readOptions, when the path under
    // /nonexistent cannot be opened.
    row("missing settings file", {QStringLiteral("--ini"), QStringLiteral("/nonexistent/x.ini")});
    row("missing password file",
        {QStringLiteral("--db-password-file"), QStringLiteral("/nonexistent/pw")});
    // 70000 is above 65535, the largest TCP port.
    row("port too large", {QStringLiteral("--db-port"), QStringLiteral("70000")});
    // The value contains a letter o among its digits.
    row("port not a number", {QStringLiteral("--ws-port"), QStringLiteral("69o9")});
    row("negative rate", {QStringLiteral("--rate"), QStringLiteral("-1")});
    row("tick of zero", {QStringLiteral("--tick-ms"), QStringLiteral("0")});
    row("agent time of zero", {QStringLiteral("--agent-time-percent"), QStringLiteral("0")});
    row("five weights", {QStringLiteral("--weights"), QStringLiteral("1,2,3,4,5")});
    row("negative weight", {QStringLiteral("--weights"), QStringLiteral("1,2,3,4,5,-6")});
    row("all weights zero", {QStringLiteral("--weights"), QStringLiteral("0,0,0,0,0,0")});
    row("address not an address", {QStringLiteral("--ws-address"), QStringLiteral("localhost:1")});
    row("unknown option", {QStringLiteral("--db-password"), QStringLiteral("secret")});
}

void TestOptions::badValues_areRefused()
{
    QFETCH(QStringList, args);
    QString error;
    // An empty QProcessEnvironment keeps a password set in the real process environment out of
    // these rows.
    QVERIFY(!read(args, QProcessEnvironment(), &error));
    QVERIFY(!error.isEmpty());
}

void TestOptions::listenAddress_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("address");
    // Without --ws-address the listener stays on the loopback address.
    QTest::newRow("default: this machine only") << QStringList {} << QStringLiteral("127.0.0.1");
    QTest::newRow("every network when asked")
        << QStringList {QStringLiteral("--ws-address"), QStringLiteral("0.0.0.0")}
        << QStringLiteral("0.0.0.0");
    QTest::newRow("one address when asked")
        << QStringList {QStringLiteral("--ws-address"), QStringLiteral("10.1.2.3")}
        << QStringLiteral("10.1.2.3");
}

void TestOptions::listenAddress()
{
    QFETCH(QStringList, args);
    QFETCH(QString, address);
    QString error;
    const auto options = read(args, QProcessEnvironment(), &error);
    QVERIFY2(options, qPrintable(error));
    // Compared as text through toString, so the given addresses must come back unchanged.
    QCOMPARE(options->wsAddress.toString(), address);
}

VANTO_TEST_GUILESS_MAIN(TestOptions)
#include "tst_callserver_options.moc"
