// Streamed queries against the private server: the rows read on a connection and thread
// of their own match the buffered reading cell for cell, arrive in batches that a grid
// follows, leave the shared connection free, and stop cleanly when closed. Also the
// block encoding of long text files.

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridModel.h"
#include "platform/text/BlockEncoder.h"
#include "platform/text/TextWriter.h"
#include "support/DbFixture.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

using namespace Qt::StringLiterals;

// Rows as lists of cells; a null QByteArray stands for NULL.
using CellRows = QList<QList<QByteArray>>;
// Registers CellRows with Qt's meta-type system so that QTest::addColumn<CellRows> can carry whole
// row sets as test data.
Q_DECLARE_METATYPE(CellRows)

namespace {
// Calls row(r) for r from 0 to count-1, so each data row can build its cells from its index alone.
CellRows makeRows(int count, const std::function<QList<QByteArray>(int)> &row)
{
    CellRows rows;
    for (int r = 0; r < count; ++r)
        rows.append(row(r));
    return rows;
}

// Returns size pseudo-random bytes, each from 0 to 255. The same seed always gives the same bytes,
// so a failing data row can be repeated exactly. These cells leave compression little to remove.
QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator g(seed);
    // Qt::Uninitialized skips zero-filling, because the loop below overwrites every byte.
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}
} // namespace

class TestStream : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"stream"_s};
    db::Connection conn;
    // Number of calldata rows with jobIndex 3 that initTestCase inserts. Together with Id order,
    // it fixes the last row's number at 01000020000.
    static constexpr int Rows = 20000;
    // Rows written to the called table by historyRowsAreCompact.
    static constexpr int HistoryRows = 30000;

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY2(conn.open(fx.serverSettings()), qPrintable(conn.lastError().message));
        // The seq_1_to_N table yields 1..N, so the Ids run from 1 to Rows in a freshly recreated
        // table. Every seventh infor1 is empty and infor2 repeats one character 0 to 59 times,
        // which mixes empty, short and repetitive text. The last statement adds a single jobIndex
        // 4 row that later tests count or fetch on its own.
        QVERIFY2(fx.exec(u"INSERT INTO calldata (jobIndex, number, infor1, infor2, called, callcnt)"
                         u" SELECT 3, CONCAT('010', LPAD(seq, 8, '0')),"
                         u" IF(seq % 7 = 0, '', CONCAT('홍길동', seq)), REPEAT('가', seq % 60),"
                         u" seq % 2, seq % 5 FROM seq_1_to_%1;"
                         u"INSERT INTO calldata (jobIndex, number) VALUES (4, '0212345678');"_s.arg(
                             Rows)),
                 qPrintable(fx.lastError()));
    }

    // Rows packed as the reader packs them (handed over a few at a time) come back cell
    // for cell, in any order: NULL apart from empty, long cells, packs that do not
    // compress, more packs than the store keeps unpacked.
    void packedRowsReadBack_data()
    {
        QTest::addColumn<CellRows>("rows");
        QTest::addColumn<int>("handOver"); // rows between hand-overs
        // Seven full packs plus three rows, so the last pack is partial. For example, if PackRows
        // were 100 this gives 703 rows and at least eight packs.
        const int many = db::stream::Packer::PackRows * 7 + 3;
        // Columns 0 and 4 are always NULL, column 1 is always empty, and column 2 alternates
        // between the two, so NULL and empty must stay distinct. A hand-over of 7 does not divide
        // 40, so the last flush comes only at the final row.
        QTest::newRow("NULLs and empty cells") << makeRows(40, [](int r) {
            return QList<QByteArray> {QByteArray(), QByteArray(""),
                                      r % 2 ? QByteArray() : QByteArray(""), QByteArray::number(r),
                                      QByteArray()};
        }) << 7;
        QTest::newRow("one short column")
            << makeRows(3000, [](int r) { return QList<QByteArray> {QByteArray::number(r % 10)}; })
            << 1000;
        // Cell 0 grows by a third of PackBytes each row, so from row 3 on a single cell exceeds
        // the pack size. The noise cell grows by 200 bytes per row.
        QTest::newRow("long cells across the size limit") << makeRows(9, [](int r) {
            return QList<QByteArray> {
                QByteArray(db::stream::Packer::PackBytes / 3 * r + 127, 'a' + r),
                QByteArray::number(r), noise(200 * r, r)};
        }) << 4;
        // The first column's lengths run from 0 to 259, across 255, the largest value one byte
        // holds. The second column's lengths run from 16383 to 16385, across 2^14.
        QTest::newRow("cell lengths around the one-byte length") << makeRows(400, [](int r) {
            return QList<QByteArray> {QByteArray(r % 260, 'x'), QByteArray(16383 + r % 3, 'y')};
        }) << 64;
        QTest::newRow("does not compress") << makeRows(1500, [](int r) {
            return QList<QByteArray> {noise(300, r), noise(r % 5, r + 1)};
        }) << 256;
        // The name column is NULL on every row whose index divides by 3, so NULLs appear in the
        // middle of a row and not only at its ends.
        QTest::newRow("many packs of history rows, Korean text") << makeRows(many, [](int r) {
            return QList<QByteArray> {QByteArray::number(100000 + r),
                                      "2026-12-14",
                                      QByteArray::number(1000000 + r * 7919 % 1000000).right(6),
                                      "010" + QByteArray::number(r * 104729 % 100000000),
                                      r % 3 ? "홍길동" + QByteArray::number(r) : QByteArray(),
                                      QByteArray::number(r % 6 + 1)};
        }) << 999;
    }
    void packedRowsReadBack()
    {
        QFETCH(CellRows, rows);
        QFETCH(int, handOver);
        // Every data row has the same column count, so it is taken from the first row.
        const int columns = int(rows.first().size());
        // Each data set runs twice, with compression on and off, using a fresh packer and store
        // each time.
        for (const bool compress : {true, false}) {
            db::stream::Packer packer(compress);
            db::stream::RowStore store;
            std::vector<const char *> in(static_cast<size_t>(columns));
            std::vector<unsigned long> inLengths(static_cast<size_t>(columns));
            int packs = 0;
            for (int r = 0; r < rows.size(); ++r) {
                for (int c = 0; c < columns; ++c) {
                    const QByteArray &cell = rows[r][c];
                    // NULL is passed as a null pointer with length 0. An empty cell keeps a
                    // non-null pointer, and that difference is the only way the packer can tell
                    // the two apart.
                    in[size_t(c)] = cell.isNull() ? nullptr : cell.constData();
                    inLengths[size_t(c)] = cell.isNull() ? 0 : (unsigned long)cell.size();
                }
                packer.add(in.data(), inLengths.data(), unsigned(columns));
                // Flushes and takes every handOver rows and again after the last row, as a reader
                // would hand packs over. Without the final flush, the rows after the last full
                // hand-over would never reach the store.
                if ((r + 1) % handOver == 0 || r + 1 == rows.size()) {
                    packer.flush();
                    for (db::stream::Pack &p : packer.take()) {
                        ++packs;
                        store.append(std::move(p));
                    }
                }
            }
            QCOMPARE(store.rowCount(), rows.size());
            // In order, backwards, then jumping about.
            std::vector<int> order(size_t(rows.size()));
            std::iota(order.begin(), order.end(), 0);
            std::vector<int> all = order;
            all.insert(all.end(), order.rbegin(), order.rend());
            std::shuffle(order.begin(), order.end(), std::mt19937(7));
            all.insert(all.end(), order.begin(), order.end());
            std::vector<const char *> cells(static_cast<size_t>(columns));
            std::vector<unsigned long> lengths(static_cast<size_t>(columns));
            for (int r : all) {
                QVERIFY(store.decode(r, columns, cells.data(), lengths.data()));
                for (int c = 0; c < columns; ++c) {
                    const QByteArray &want = rows[r][c];
                    if (want.isNull()) {
                        QVERIFY2(!cells[size_t(c)],
                                 qPrintable(u"row %1 column %2"_s.arg(r).arg(c)));
                        continue;
                    }
                    QVERIFY2(cells[size_t(c)], qPrintable(u"row %1 column %2"_s.arg(r).arg(c)));
                    QCOMPARE(QByteArrayView(cells[size_t(c)], qsizetype(lengths[size_t(c)])),
                             QByteArrayView(want));
                    // Each decoded cell must be followed by a zero byte, so callers may use it as
                    // a C string.
                    QCOMPARE(cells[size_t(c)][lengths[size_t(c)]], '\0');
                }
            }
            // A pack holds at most PackRows rows, so there are at least ceil(rows / PackRows)
            // packs. For example, 3000 rows with PackRows 1000 give (3000 + 999) / 1000 = 3.
            QVERIFY(packs >= (rows.size() + db::stream::Packer::PackRows - 1) /
                        db::stream::Packer::PackRows);
            // Indexes outside 0..rowCount-1 must fail rather than read. After clear(), even row 0
            // fails.
            QVERIFY(!store.decode(-1, columns, cells.data(), lengths.data()));
            QVERIFY(!store.decode(int(rows.size()), columns, cells.data(), lengths.data()));
            store.clear();
            QCOMPARE(store.rowCount(), 0);
            QVERIFY(!store.decode(0, columns, cells.data(), lengths.data()));
        }
    }

    // A day's history as the call server writes it, read as the history window reads it,
    // is held in a third of the bytes the rows take as text (a day of 600,000 calls puts
    // some 50,000 rows in the window).
    void historyRowsAreCompact()
    {
        // Writes HistoryRows calls for today, two per second starting at 09:00 (32400 seconds).
        // The seeded RAND calls make the data the same on every run.
        QVERIFY2(fx.exec(u"INSERT INTO called (date, time, number, phone, ucode, calltime,"
                         u" waittime, played, stopped, result)"
                         u" SELECT CURDATE(), SEC_TO_TIME(32400 + seq DIV 2),"
                         u" CONCAT('010', LPAD(FLOOR(RAND(7) * 100000000), 8, '0')),"
                         u" '0215880000', LPAD(7 + FLOOR(RAND(11) * 93), 2, '0'),"
                         u" FLOOR(RAND(13) * 180), FLOOR(RAND(17) * 30), 1, RAND(19) < 0.3,"
                         u" 1 + FLOOR(RAND(23) * 6) FROM seq_1_to_%1"_s.arg(HistoryRows)),
                 qPrintable(fx.lastError()));
        // The reader opens its own connection from serverSettings and is given the shared
        // connection's escaping mode.
        db::stream::Reader reader;
        const QByteArray sql = "SELECT * FROM called WHERE date BETWEEN CURDATE() - INTERVAL 5 "
                               "DAY AND CURDATE() ORDER BY Id";
        reader.start(fx.serverSettings(), conn.noBackslashEscapes(), sql, QString::fromUtf8(sql));
        db::stream::RowStore store;
        size_t unpacked = 0;
        for (;;) {
            // finished() is read before take(). If it were read after, packs produced between the
            // two calls could be left behind when the loop breaks.
            const bool done = reader.finished();
            for (db::stream::Pack &p : reader.take()) {
                unpacked += p.size;
                store.append(std::move(p));
            }
            if (done)
                break;
            reader.waitForMore();
        }
        QVERIFY2(!reader.error().isSet(), qPrintable(reader.error().message));
        QCOMPARE(store.rowCount(), HistoryRows);
        const int columns = int(reader.fields().size());
        std::vector<const char *> cells(static_cast<size_t>(columns));
        std::vector<unsigned long> lengths(static_cast<size_t>(columns));
        QVERIFY(store.decode(HistoryRows - 1, columns, cells.data(), lengths.data()));
        // ORDER BY Id puts the largest Id last, and on a freshly recreated table that Id equals
        // HistoryRows.
        QCOMPARE(QByteArray(cells[0]), QByteArray::number(HistoryRows));
        // Before packing, a row took its cells as text and an offset of four bytes.
        const double before = double(unpacked) / HistoryRows + 4;
        const double after = double(store.byteSize()) / HistoryRows;
        qInfo("history rows: %.1f bytes a row as text, %.1f held", before, after);
        QVERIFY2(after <= 30, qPrintable(QString::number(after)));
    }

    // Every cell, NULLs, types and names as the buffered query has them, with the rows
    // kept compressed or not.
    void matchesBuffered_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("as text") << false;
        QTest::newRow("compressed") << true;
    }
    void matchesBuffered()
    {
        QFETCH(bool, compressed);
        // Column f is NULL for every third Id and a decimal otherwise, and d is a date, so NULLs
        // and non-text types are compared as well.
        const QString sql = u"SELECT c.*, IF(Id % 3 = 0, NULL, Id * 1.5) f,"
                            u" DATE_ADD('2026-01-01', INTERVAL Id DAY) d"
                            u" FROM calldata c WHERE jobIndex=? ORDER BY Id"_s;
        db::Query buffered(&conn);
        buffered.setSql(sql, {3});
        QVERIFY(buffered.open());
        db::Query streamed(&conn);
        streamed.setStreamed(true);
        streamed.setCompressed(compressed);
        streamed.setSql(sql, {3});
        // The spy is connected before open(), so batches signalled during open() are counted too.
        QSignalSpy appended(&streamed, &db::Query::rowsAppended);
        QVERIFY2(streamed.open(), qPrintable(streamed.lastError().message));
        // open() returns once the first rows are in, with record 0 current. fetchAll() then waits
        // for the rest.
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
        // Every seventh row is compared in every column, which keeps the check short while still
        // covering each pack.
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
        // The data source is attached before open(), so the grid sees the first rows as soon as
        // they arrive.
        g.setDataSource(&ds);
        QVERIFY(q.open());
        QVERIFY(g.gridModel()->rowCount() > 0);
        QCOMPARE(g.gridModel()->rowCount(), q.recordCount());
        QCOMPARE(g.currentRow(), 0);

        // This query runs on the shared connection while the stream is still loading, which works
        // only because the rows are read on a connection of their own.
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

        // Row index Rows-2 holds Id Rows-1, since the Ids start at 1. The check below reads the
        // row back by that Id.
        QVERIFY(q.moveTo(Rows - 2));
        QVERIFY(q.setValue(u"number"_s, u"0109"_s));
        QVERIFY(q.post());
        db::Query check(&conn);
        check.setSql(u"SELECT number FROM calldata WHERE Id=?"_s, {Rows - 1});
        QVERIFY(check.open());
        QCOMPARE(check.text(0, 0), u"0109"_s);
        // refresh() rereads the rows and keeps the current record at the same index.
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
        // 1146 is the server's error code for a table that does not exist.
        QCOMPARE(q.lastError().code, 1146u);
        QVERIFY(q.lastError().statement.contains(u"no_such_table"_s));
        QVERIFY(!q.isOpen());

        // A cross join of 20000 rows with the 49 rows whose Id is below 50 gives 980000 rows, so
        // reading is still going on when close() is called.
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
        // An empty result still opens and fetches. recNo() of -1 means there is no current record.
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
        // The mode is spliced into SET as an SQL literal, so it carries its own quotes. The empty
        // literal '' clears sql_mode.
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
        // Backslashes before a quote and at the end are quoted differently in the two modes. A
        // literal built for the wrong mode would change the value or break the statement.
        const QString tricky = u"a\\'b\\"_s;
        db::Query q(&shared);
        q.setStreamed(true);
        q.setSql(u"SELECT ? v, @@sql_mode m"_s, {tricky});
        QVERIFY2(q.open(), qPrintable(q.lastError().message));
        QVERIFY(q.fetchAll());
        QCOMPARE(q.text(0, 0), tricky);
        // The server's own @@sql_mode must agree with what the shared connection reports, and the
        // streamed value above shows the reader followed that mode.
        QCOMPARE(q.text(0, 1).contains(u"NO_BACKSLASH_ESCAPES"_s), shared.noBackslashEscapes());
    }

    // The block encoder writes what the per-character encoder writes, for every
    // character of the Basic Multilingual Plane.
    void blockEncoderMatchesEncoder()
    {
        QString all;
        // Takes every code unit from 1 to 0xFFFE, leaving out surrogates. The loop stops before
        // 0xFFFF.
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
        // The block encoder takes UTF-8 input, while the per-character encoder took the QString.
        // It returns one offset for each rejected character.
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
        // Takes 128 lead bytes times 256 trail bytes, 32768 pairs, each with a fresh decoder.
        // finish() flushes any byte still pending.
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0x00; trail <= 0xFF; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                text::Decoder decoder(text::Encoding::Cp949);
                const QString s = decoder.decode(QByteArrayView(pair, 2)) + decoder.finish();
                QVERIFY(!s.isEmpty() && s.size() <= 2);
                // Counts the pairs that decode to a single character other than the replacement
                // character U+FFFD.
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
            // The same text is written 30000 times through the UTF-8 path. Each line must come out
            // as the expected code-page bytes with a CRLF ending.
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
