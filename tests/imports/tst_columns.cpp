// Column maps of the call-list import without a database: the command line's --columns
// form and its refusals, a line turned into the loader's layout, the head of a file as
// the preview reads it (a CP949 text file, a workbook whose later parts are never read),
// what the preview proposes, and the choices remembered in the settings file.

#include "HostileBooks.h"
#include "campaign/TfmImportColumns.h"
#include "import/ColumnMap.h"
#include "import/ColumnPreview.h"
#include "import/SheetImport.h"
#include "platform/text/CodePage.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace columnstest {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs /usr/bin/python3 with a script; empty error text on success.
QString runPython(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(u"/usr/bin/python3"_s, QStringList {u"-c"_s, script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + u" (exit %1)"_s.arg(p.exitCode());
    return QString();
}

} // namespace columnstest

class TestColumns : public QObject
{
    Q_OBJECT
    QTemporaryDir work;
    QString file(const QString &name) const { return work.filePath(name); }

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("map"); // as text() gives it back; empty: refused
        QTest::addColumn<QString>("reason"); // words of the refusal
        QTest::newRow("number and two fields")
            << u"number=C,infor1=A,infor2=B"_s << u"number=C,infor1=A,infor2=B"_s << QString();
        QTest::newRow("case and blanks")
            << u" NUMBER = c , Infor4=aa"_s << u"number=C,infor4=AA"_s << QString();
        QTest::newRow("empty") << u""_s << QString() << u"열 지정이 없습니다"_s;
        QTest::newRow("no number") << u"infor1=A"_s << QString() << u"전화번호 열"_s;
        QTest::newRow("role twice") << u"number=C,number=D"_s << QString() << u"두 번"_s;
        QTest::newRow("column twice")
            << u"number=C,infor2=C"_s << QString() << u"C열을 전화번호와(과) 정보2에"_s;
        QTest::newRow("column as a digit") << u"number=3"_s << QString() << u"\"number=3\""_s;
        QTest::newRow("unknown role") << u"phone=C"_s << QString() << u"\"phone=C\""_s;
        QTest::newRow("four letters") << u"number=ABCD"_s << QString() << u"알 수 없습니다"_s;
        QTest::newRow("empty piece") << u"number=C,,infor1=A"_s << QString() << u"알 수 없습니다"_s;
        QTest::newRow("no column") << u"number="_s << QString() << u"알 수 없습니다"_s;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, map);
        QFETCH(QString, reason);
        QString why;
        const std::optional<import::ColumnMap> m = import::parseColumns(text, true, &why);
        if (map.isEmpty()) {
            QVERIFY(!m);
            QVERIFY2(why.contains(reason), qPrintable(why));
            return;
        }
        QVERIFY2(m, qPrintable(why));
        QCOMPARE(m->text(), map);
        QVERIFY(m->header);
        // What text() writes reads back as the same map (the pending loads and the
        // settings file keep it so).
        QCOMPARE(import::parseColumns(m->text(), true, nullptr), m);
    }

    void canonical_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("layout");
        QTest::newRow("number in C")
            << u"number=C,infor1=A,infor2=B"_s << u"홍길동,서울,010-1234-5678,x"_s
            << u"010-1234-5678,홍길동,서울,,"_s;
        QTest::newRow("short line") << u"number=C,infor1=E"_s << u"a,b"_s << u",,,,"_s;
        // Quotes stay: the loader drops them from the fields it stores.
        QTest::newRow("quoted field")
            << u"number=B,infor1=A"_s << u"\"a,b\",0101234567"_s << u"b\",\"a,,,"_s;
        QTest::newRow("column past Z")
            << u"number=AA"_s << (QStringList(26, u"x"_s).join(u',') + u",0212345678"_s)
            << u"0212345678,,,,"_s;
    }
    void canonical()
    {
        QFETCH(QString, columns);
        QFETCH(QString, line);
        QFETCH(QString, layout);
        const auto map = import::parseColumns(columns, false, nullptr);
        QVERIFY(map);
        QCOMPARE(map->canonical(line), layout);
    }

    void letters()
    {
        for (int c : {0, 25, 26, 51, 701, 702, 16383})
            QCOMPARE(import::columnOfLetters(import::columnLetters(c)), c);
        QCOMPARE(import::columnLetters(27), u"AB"_s);
        QCOMPARE(import::columnOfLetters(u"AB"), 27);
    }

    // A CP949 file with a header and the number in column C: read as the loader reads it,
    // column C proposed with its reason, the header ticked; only the first lines are read.
    void previewCp949Text()
    {
        text::Encoder cp949(text::CodePage::Cp949);
        QByteArray bytes = cp949.encode(u"이름,지역,전화번호,메모\r\n"_s);
        for (int i = 0; i < 30; ++i)
            bytes +=
                cp949.encode(u"홍길동%1,서울,010-2222-%2,\"메모,%1\"\r\n"_s.arg(i).arg(1000 + i));
        QVERIFY(columnstest::writeFile(file(u"cp949.csv"_s), bytes));
        import::Preview p = import::readPreview(file(u"cp949.csv"_s), import::FileKind::Text);
        QVERIFY(p.ok);
        QVERIFY(!p.workbook);
        QCOMPARE(p.encoding, text::Encoding::Cp949);
        QCOMPARE(p.lines.size(), import::previewRows);
        QVERIFY(p.more);
        QCOMPARE(p.lines.first(), u"이름,지역,전화번호,메모"_s);
        // Split at every comma, quotes removed, as the loader splits a line.
        QCOMPARE(p.rows.at(1),
                 (QStringList {u"홍길동0"_s, u"서울"_s, u"010-2222-1000"_s, u"메모"_s, u"0"_s}));
        QCOMPARE(p.columns, 5);
        import::proposeColumns(&p, std::nullopt);
        QCOMPARE(p.proposal.text(), u"number=C,infor1=A,infor2=B,infor3=D,infor4=E"_s);
        QVERIFY(p.proposal.header);
        QVERIFY2(p.reason.contains(u"A열에는 올바른 전화번호가 없고 C열은 20줄 중 19줄"_s),
                 qPrintable(p.reason));

        // A remembered choice goes before the proposal.
        import::ColumnMap kept;
        kept.column[0] = 2;
        kept.header = true;
        import::proposeColumns(&p, kept);
        QCOMPARE(p.proposal, kept);
        QVERIFY(p.remembered);
    }

    // A file in the loader's own layout keeps it: nothing is proposed, the header only
    // when the first line holds no number and the second does.
    void previewProposal_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("map");
        QTest::newRow("numbers in A") << QByteArray("0101234567,a\n0107654321,b\n") << false
                                      << u"number=A,infor1=B,infor2=C,infor3=D,infor4=E"_s;
        QTest::newRow("header, numbers in A") << QByteArray("phone,name\n0101234567,a\n") << true
                                              << u"number=A,infor1=B,infor2=C,infor3=D,infor4=E"_s;
        // Column B holds a number in only half the lines: not "most", nothing proposed.
        QTest::newRow("A empty, B half") << QByteArray("x,0101234567\ny,z\n") << false
                                         << u"number=A,infor1=B,infor2=C,infor3=D,infor4=E"_s;
        QTest::newRow("one line, number in B")
            << QByteArray("x,0101234567") << false << u"number=B,infor1=A"_s;
    }
    void previewProposal()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, header);
        QFETCH(QString, map);
        QVERIFY(columnstest::writeFile(file(u"p.csv"_s), bytes));
        import::Preview p = import::readPreview(file(u"p.csv"_s), import::FileKind::Text);
        QVERIFY(p.ok);
        QVERIFY(!p.more);
        import::proposeColumns(&p, std::nullopt);
        QCOMPARE(p.proposal.header, header);
        QCOMPARE(p.proposal.text(), map);
    }

    // A line of a hundred thousand fields shows (and offers) columns A to AZ only.
    void previewWideLine()
    {
        QVERIFY(columnstest::writeFile(file(u"wide.csv"_s),
                                       "0101234567" + QByteArray(",x").repeated(100000)));
        const import::Preview p = import::readPreview(file(u"wide.csv"_s), import::FileKind::Text);
        QVERIFY(p.ok);
        QCOMPARE(p.columns, import::maxPreviewColumns);
        QCOMPARE(p.rows.first().size(), import::maxPreviewColumns);
    }

    // A workbook of shared strings as spreadsheet programs write them: the preview shows
    // its first rows as the conversion writes them, and reads neither the rows after them
    // nor the strings they do not use: a workbook damaged past those reads in the preview,
    // while its whole conversion is refused.
    void previewWorkbookHead()
    {
        QString rows;
        for (int r = 1; r <= 30; ++r)
            rows += u"<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c><c r=\"B%1\"><v>%3</v></c>"
                    u"</row>"_s.arg(r)
                        .arg(r == 1 ? 0 : 1 + (r % 2))
                        .arg(r == 1 ? u"0"_s : QString::number(1012340000 + r));
        // Row 40 and every string after the third are damaged (an unknown entity).
        rows += u"<row r=\"40\"><c r=\"A40\" t=\"str\"><v>a&nbsp;b</v></c></row>"_s;
        const QString book = file(u"head.xlsx"_s);
        const QString err = columnstest::runPython(
            hostile::zipHead +
                u"package(sys.argv[1], '%1', strings=['이름', '홍, \"길동\"', '김', 'x&nbsp;y'])\n"_s
                    .arg(rows),
            {book});
        QVERIFY2(err.isEmpty(), qPrintable(err));

        import::Preview p = import::readPreview(book, import::FileKind::Sheet);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY(p.workbook);
        QVERIFY(p.more);
        QCOMPARE(p.lines.size(), import::previewRows);
        QCOMPARE(p.lines.at(0), u"이름,0"_s);
        // The cell's comma and quotes as the conversion writes them.
        QCOMPARE(p.lines.at(1), u"홍， ＂길동＂,1012340002"_s);
        QCOMPARE(p.lines.at(2), u"김,1012340003"_s);
        import::proposeColumns(&p, std::nullopt);
        QCOMPARE(p.proposal.text(), u"number=B,infor1=A"_s);
        QVERIFY(p.proposal.header);

        const import::SheetConversion whole = import::convertSheet(book, file(u"head.csv"_s));
        QVERIFY(!whole.ok);
    }

    // Cells naming one long shared string are held to the row limit of the whole read.
    void previewRowLimit()
    {
        const QString book = file(u"long.xlsx"_s);
        const QString err = columnstest::runPython(
            hostile::zipHead +
                u"package(sys.argv[1], '<row r=\"1\">' + '<c t=\"s\"><v>0</v></c>' * 600 + "
                u"'</row>', strings=['x' * 4096])\n"_s,
            {book});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const import::Preview p = import::readPreview(book, import::FileKind::Sheet);
        QVERIFY(!p.ok);
        QCOMPARE(int(p.sheetError.kind), int(sheet::ReadError::TooLarge));
        QCOMPARE(int(p.sheetError.limit), int(sheet::ReadError::RowSize));
    }

    void previewRefusesDamagedWorkbook()
    {
        QVERIFY(columnstest::writeFile(file(u"bad.xlsx"_s), "PK\x03\x04 not a package"));
        const import::Preview p = import::readPreview(file(u"bad.xlsx"_s), import::FileKind::Sheet);
        QVERIFY(!p.ok);
        QVERIFY2(p.error.startsWith(u"Excel동작에서 에러가 발생했습니다!!!"_s),
                 qPrintable(p.error));
    }

    // The dialog: untouched it gives the loader's own layout, also for a file narrower
    // than columns A to E; a role chosen for a column is given up by the column that had
    // it; without a number column "확인" is disabled and says why.
    void dialogRoles()
    {
        QVERIFY(columnstest::writeFile(file(u"two.csv"_s), "0101234567,a\n0107654321,b\n"));
        import::Preview p = import::readPreview(file(u"two.csv"_s), import::FileKind::Text);
        import::proposeColumns(&p, std::nullopt);
        TfmImportColumns dialog(p, u"two.csv"_s);
        QCOMPARE(dialog.cbColumns.size(), 2);
        QCOMPARE(dialog.columns(), import::ColumnMap());
        QComboBox *a = dialog.cbColumns.at(0);
        QComboBox *b = dialog.cbColumns.at(1);
        b->setCurrentIndex(b->findData(0)); // 전화번호 on B
        QCOMPARE(a->currentData().toInt(), int(TfmImportColumns::UnusedRole));
        QCOMPARE(dialog.columns().text(), u"number=B,infor2=C,infor3=D,infor4=E"_s);
        QVERIFY(dialog.bnOk->isEnabled());
        b->setCurrentIndex(b->findData(TfmImportColumns::UnusedRole));
        QVERIFY(!dialog.bnOk->isEnabled());
        QCOMPARE(dialog.lbState->text(), u"전화번호 열을 지정하십시오."_s);
    }

    // The widest line of a whole file, for the command line's check of its columns.
    void fileColumns_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("columns");
        QTest::newRow("widest last, no line end") << QByteArray("a\r\nb,c\r\nd,e,f") << 3;
        QTest::newRow("CR only") << QByteArray("a,b\rc\r") << 2;
        QTest::newRow("UTF-16 with a mark")
            << (QByteArray("\xFF\xFE") + QByteArray("a\0,\0b\0\n\0c\0", 10)) << 2;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void fileColumns()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, columns);
        QVERIFY(columnstest::writeFile(file(u"w.csv"_s), bytes));
        QCOMPARE(import::textFileColumns(file(u"w.csv"_s)), columns);
        const auto map = import::parseColumns(u"number=C"_s, false, nullptr);
        QCOMPARE(import::missingColumnText(*map, columns).isEmpty(), columns >= 3);
    }

    // Choices are kept by their header line, the latest first, at most maxRemembered;
    // a choice without a header forgets the line's.
    void remembered()
    {
        const QString ini = file(u"VantoManager.ini"_s);
        QVERIFY(columnstest::writeFile(ini, "[login]\nuser=kim\n"));
        import::ColumnMap map;
        map.header = true;
        for (int i = 0; i < import::maxRemembered + 5; ++i) {
            map.column[0] = i % 7;
            import::rememberColumns(ini, u"이름,번호%1"_s.arg(i), map);
        }
        QVERIFY(!import::rememberedColumns(ini, u"이름,번호0"_s)); // the oldest went
        QVERIFY(!import::rememberedColumns(ini, u"이름,번호4"_s));
        const auto kept = import::rememberedColumns(ini, u"이름,번호5"_s);
        QVERIFY(kept);
        QCOMPARE(kept->column[0], 5);
        QVERIFY(kept->header);
        QCOMPARE(import::rememberedColumns(ini, u"이름,번호%1"_s.arg(import::maxRemembered + 4))
                     ->column[0],
                 (import::maxRemembered + 4) % 7);
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(u"columns/size"_s).toInt(),
                 import::maxRemembered);
        // The rest of the file stays, and only its owner may read it.
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(u"login/user"_s).toString(), u"kim"_s);
        QCOMPARE(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        map.header = false;
        import::rememberColumns(ini, u"이름,번호5"_s, map);
        QVERIFY(!import::rememberedColumns(ini, u"이름,번호5"_s));
        // A hand-edited entry that does not read as a map is not proposed.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(u"columns/1/map"_s, u"number=?"_s);
        s.sync();
        const QString first = s.value(u"columns/1/header"_s).toString();
        QVERIFY(!import::rememberedColumns(ini, first));
    }
};

VANTO_TEST_MAIN(TestColumns)
#include "tst_columns.moc"
