// Streamed queries against the private server: the rows read on a connection and thread
// of their own match the buffered reading cell for cell, arrive in batches that a grid
// follows, leave the shared connection free, and stop cleanly when closed. Also the
// block encoding of long text files.

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridModel.h"
#include "platform/text/BlockEncoder.h"
#include "platform/text/TextWriter.h"
#include "support/DbFixture.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStream : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"stream"_s};
    db::Connection conn;
    static constexpr int Rows = 20000;

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY2(conn.open(fx.serverSettings()), qPrintable(conn.lastError().message));
        QVERIFY2(fx.exec(u"INSERT INTO calldata (jobIndex, number, infor1, infor2, called, callcnt)"
                         u" SELECT 3, CONCAT('010', LPAD(seq, 8, '0')),"
                         u" IF(seq % 7 = 0, '', CONCAT('홍길동', seq)), REPEAT('가', seq % 60),"
                         u" seq % 2, seq % 5 FROM seq_1_to_%1;"
                         u"INSERT INTO calldata (jobIndex, number) VALUES (4, '0212345678');"_s.arg(
                             Rows)),
                 qPrintable(fx.lastError()));
    }

    // Every cell, NULLs, types and names as the buffered query has them.
    void matchesBuffered()
    {
        const QString sql = u"SELECT c.*, IF(Id % 3 = 0, NULL, Id * 1.5) f,"
                            u" DATE_ADD('2026-01-01', INTERVAL Id DAY) d"
                            u" FROM calldata c WHERE jobIndex=? ORDER BY Id"_s;
        db::Query buffered(&conn);
        buffered.setSql(sql, {3});
        QVERIFY(buffered.open());
        db::Query streamed(&conn);
        streamed.setStreamed(true);
        streamed.setSql(sql, {3});
        QSignalSpy appended(&streamed, &db::Query::rowsAppended);
        QVERIFY2(streamed.open(), qPrintable(streamed.lastError().message));
        QVERIFY(streamed.recordCount() > 0);
        QCOMPARE(streamed.recNo(), 0);
        QVERIFY(streamed.fetchAll());
        QVERIFY(!streamed.isLoading());
        QCOMPARE(streamed.recordCount(), Rows);
        QCOMPARE(streamed.fieldNames(), buffered.fieldNames());
        // The batches cover the rows after the first ones, in order, without gaps.
        int next = -1;
        for (const QList<QVariant> &args : appended) {
            if (next >= 0)
                QCOMPARE(args[0].toInt(), next);
            next = args[1].toInt() + 1;
        }
        QCOMPARE(next, Rows);
        for (int c = 0; c < buffered.fieldCount(); ++c)
            QCOMPARE(int(streamed.fieldType(c)), int(buffered.fieldType(c)));
        for (int r = 0; r < Rows; r += 7) {
            for (int c = 0; c < buffered.fieldCount(); ++c) {
                QCOMPARE(streamed.isNull(r, c), buffered.isNull(r, c));
                QCOMPARE(streamed.text(r, c), buffered.text(r, c));
                QCOMPARE(streamed.utf8(r, c), buffered.utf8(r, c));
                QCOMPARE(streamed.value(r, c), buffered.value(r, c));
            }
        }
        QVERIFY(streamed.last());
        QCOMPARE(streamed.asString(u"number"_s), u"01000020000"_s);
    }

    // A grid follows the rows as they come; the shared connection answers meanwhile;
    // an edit is posted by Id through it.
    void gridFollowsAndConnectionStaysFree()
    {
        db::Query q(&conn);
        q.setStreamed(true);
        q.setUpdateTable(u"calldata"_s);
        q.setSql(u"SELECT * FROM calldata WHERE jobIndex=3 ORDER BY Id"_s);
        grid::DataSource ds(&q);
        grid::DbGrid g;
        g.addColumn(grid::Column::text(u"number"_s, u"번호"_s, 100));
        g.setDataSource(&ds);
        QVERIFY(q.open());
        QVERIFY(g.gridModel()->rowCount() > 0);
        QCOMPARE(g.gridModel()->rowCount(), q.recordCount());
        QCOMPARE(g.currentRow(), 0);

        db::Query other(&conn);
        other.setSql(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=4"_s);
        QVERIFY2(other.open(), qPrintable(other.lastError().message));
        QCOMPARE(other.text(0, 0), u"1"_s);

        QSignalSpy loaded(&q, &db::Query::loaded);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        QCOMPARE(q.recordCount(), Rows);
        QCOMPARE(g.gridModel()->rowCount(), Rows);
        QCOMPARE(g.gridModel()->displayText(Rows - 1, 0), u"01000020000"_s);
        QCOMPARE(ds.recordCount(), Rows);

        QVERIFY(q.moveTo(Rows - 2));
        QVERIFY(q.setValue(u"number"_s, u"0109"_s));
        QVERIFY(q.post());
        db::Query check(&conn);
        check.setSql(u"SELECT number FROM calldata WHERE Id=?"_s, {Rows - 1});
        QVERIFY(check.open());
        QCOMPARE(check.text(0, 0), u"0109"_s);
        QVERIFY(q.refresh());
        QCOMPARE(q.recNo(), Rows - 2);
        QCOMPARE(q.asString(u"number"_s), u"0109"_s);
    }

    // Failures come back from open(); closing half-way stops the reading.
    void errorsAndClose()
    {
        db::Query q(&conn);
        q.setStreamed(true);
        q.setSql(u"SELECT * FROM no_such_table"_s);
        QVERIFY(!q.open());
        QCOMPARE(q.lastError().code, 1146u);
        QVERIFY(q.lastError().statement.contains(u"no_such_table"_s));
        QVERIFY(!q.isOpen());

        q.setSql(u"SELECT * FROM calldata a, calldata b WHERE a.jobIndex=3 AND b.Id < 50"_s);
        QVERIFY(q.open());
        QVERIFY(q.isLoading());
        q.close();
        QVERIFY(!q.isOpen());
        QCOMPARE(q.recordCount(), 0);

        q.setSql(u"SELECT * FROM calldata WHERE jobIndex=?"_s, {4});
        QVERIFY(q.open());
        QVERIFY(q.fetchAll());
        QCOMPARE(q.recordCount(), 1);
        q.setSql(u"SELECT * FROM calldata WHERE jobIndex=?"_s, {99});
        QVERIFY(q.open());
        QVERIFY(q.fetchAll());
        QCOMPARE(q.recordCount(), 0);
        QCOMPARE(q.recNo(), -1);
    }

    // Values are read back as given whichever escaping mode the shared session is in.
    void escapingModeFollowsSharedSession_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("backslash escapes") << u"''"_s;
        QTest::newRow("no backslash escapes") << u"'NO_BACKSLASH_ESCAPES'"_s;
    }
    void escapingModeFollowsSharedSession()
    {
        QFETCH(QString, mode);
        db::Connection shared;
        QVERIFY(shared.open(fx.serverSettings()));
        db::Command set(&shared);
        QVERIFY2(set.execute(u"SET SESSION sql_mode="_s + mode),
                 qPrintable(set.lastError().message));
        const QString tricky = u"a\\'b\\"_s;
        db::Query q(&shared);
        q.setStreamed(true);
        q.setSql(u"SELECT ? v, @@sql_mode m"_s, {tricky});
        QVERIFY2(q.open(), qPrintable(q.lastError().message));
        QVERIFY(q.fetchAll());
        QCOMPARE(q.text(0, 0), tricky);
        QCOMPARE(q.text(0, 1).contains(u"NO_BACKSLASH_ESCAPES"_s), shared.noBackslashEscapes());
    }

    // The block encoder writes what the per-character encoder writes, for every
    // character of the Basic Multilingual Plane.
    void blockEncoderMatchesEncoder()
    {
        QString all;
        for (char16_t c = 1; c < 0xFFFF; ++c) {
            if (!QChar::isSurrogate(c))
                all.append(QChar(c));
        }
        text::Encoder encoder(text::CodePage::Cp949);
        QStringList perCharacter;
        const QByteArray expected = encoder.encode(all, &perCharacter);
        QByteArray got;
        QStringList rejected;
        QList<qsizetype> offsets;
        text::BlockEncoder(text::CodePage::Cp949).encode(all.toUtf8(), got, &offsets, &rejected);
        QCOMPARE(got, expected);
        QCOMPARE(rejected, perCharacter);
        QCOMPARE(offsets.size(), rejected.size());
    }

    // Every two-byte sequence decodes to at most two characters, bad ones included (a
    // bad pair at the end of the input once made the decoder run past its buffers).
    void decoderTakesEveryPair()
    {
        int decoded = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0x00; trail <= 0xFF; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                text::Decoder decoder(text::Encoding::Cp949);
                const QString s = decoder.decode(QByteArrayView(pair, 2)) + decoder.finish();
                QVERIFY(!s.isEmpty() && s.size() <= 2);
                decoded += s.size() == 1 && s[0] != QChar(0xFFFD);
            }
        }
        QVERIFY2(decoded > 17000, qPrintable(QString::number(decoded))); // Hangul and Hanja
    }

    // Lines given as UTF-8 and as text interleave in order; the first unencodable
    // character is found by its line across blocks.
    void textWriterBlocks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"t.txt"_s);
        text::TextWriter w(text::CodePage::Cp949);
        QVERIFY(w.open(path));
        QByteArray expected;
        for (int i = 0; i < 30000; ++i) {
            w.writeLineUtf8(QByteArray("01012345678,\xEA\xB0\x80,") + QByteArray::number(i));
            expected += "01012345678,\xB0\xA1," + QByteArray::number(i) + "\r\n";
        }
        w.writeLine(u"나\u20A9");
        expected += "\xB3\xAA?\r\n";
        w.writeLineUtf8("end");
        expected += "end\r\n";
        QVERIFY(w.close());
        QCOMPARE(w.linesWritten(), 30002);
        QCOMPARE(w.firstUnencodableLine(), 30001);
        QCOMPARE(w.unencodable(), QStringList {u"\u20A9"_s});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
    }
};

VANTO_TEST_MAIN(TestStream)
#include "tst_stream.moc"
