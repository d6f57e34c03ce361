/*
 * Tests the text layer's encoding handling: byte-order mark detection, UTF-8 validation both whole
 * and byte by byte, and whole-buffer decoding with the encoding it chose. It also covers line
 * reading through LineReader at chunk sizes that split characters and line ends, the CP949 table
 * against a converter, and writing through writeTextFile, Encoder and TextWriter with their
 * reports of characters CP949 cannot hold. Fixtures go into a temporary folder, and CP949 bytes
 * come from the C library's iconv.
 */
#include "platform/text/CodePage.h"
#include "platform/text/Cp949.h"
#include "platform/text/LineReader.h"
#include "platform/text/TextWriter.h"
#include "support/TestMain.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifndef Q_OS_WIN
#include <iconv.h>
#endif

using text::CodePage;
using text::Encoding;

// Lets Encoding serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(text::Encoding)

namespace {

// CP949 bytes of UTF-8 text, made by the C library's converter so that the fixtures do not
// come from the code under test. Empty when the converter refuses a character.
QByteArray cp949Of(const QByteArray &utf8)
{
#ifdef Q_OS_WIN
    Q_UNUSED(utf8);
    return QByteArray();
#else
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QByteArray();
    QByteArray in = utf8;
    // Each character takes at least one byte in UTF-8 and at most two in CP949, so twice the input
    // plus a little slack holds any result.
    QByteArray out(in.size() * 2 + 8, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // A single call converts the whole input. When iconv rejects a character it returns -1, and
    // the caller gets an empty array, which the tests check for.
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return QByteArray();
    // outPtr has moved past the bytes iconv produced, so this keeps exactly those.
    out.truncate(outPtr - out.data());
    return out;
#endif
}

// The text in one of the encodings a file may come in, with the byte-order mark where the
// encoding needs one to be recognised.
QByteArray fileBytes(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        // UTF-8 gets no mark here, so the reader has to tell it from CP949 by its bytes alone. The
        // UTF-16 forms carry their mark.
        return text.toUtf8();
    case Encoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE)(text);
    case Encoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2) + QStringEncoder(QStringConverter::Utf16BE)(text);
    case Encoding::Cp949:
        // Empty on Windows, where initTestCase then fails and no test of the class runs.
        return cp949Of(text.toUtf8());
    }
    return QByteArray();
}

const char *encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "utf8";
    case Encoding::Utf16LE:
        return "utf16le";
    case Encoding::Utf16BE:
        return "utf16be";
    case Encoding::Cp949:
        return "cp949";
    }
    return "";
}

// Korean text with syllables outside EUC-KR (똠, 뷁, 햏 exist only in CP949's extension),
// symbols of KS X 1001 and plain ASCII.
QString koreanSample()
{
    return QString::fromUtf8("홍길동,010-1234-5678,서울시 강남구 \"역삼동\"\n"
                             "똠방각하,뷁,햏자,·※☆,(주)가나다\r\n"
                             "abc\tdef");
}

// Reads a file to its end through LineReader with the given chunk size. A failed open comes back
// as a single "<open failed: ...>" line, so a failing comparison shows the reason rather than an
// empty list.
QStringList readAll(const QString &path, qint64 chunkSize, Encoding *detected = nullptr)
{
    text::LineReader reader;
    reader.setChunkSize(chunkSize);
    if (!reader.open(path))
        return {QStringLiteral("<open failed: %1>").arg(reader.errorString())};
    if (detected)
        *detected = reader.encoding();
    QStringList lines;
    QString line;
    while (reader.readLine(&line))
        lines.append(line);
    return lines;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCodePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void byteOrderMark_data();
    void byteOrderMark();

    void utf8Validation_data();
    void utf8Validation();

    void decodeText_data();
    void decodeText();

    void lineEnds_data();
    void lineEnds();

    void cp949TwinReadsSameText_data();
    void cp949TwinReadsSameText();
    void cp949TableReadsAsConverter();

    void zeroWidthNoBreakSpaceStaysText_data();
    void zeroWidthNoBreakSpaceStaysText();
    void progress();
    void manyLines();
    void missingFile();

    void writer_data();
    void writer();
    void writerReplacesFile();

    void unencodable_data();
    void unencodable();
    void writerReportsUnencodable();

private:
    // Fixture files reuse fixed names across rows and tests. Each write replaces the previous
    // file.
    QTemporaryDir dir_;
    QString path(const QString &name) const { return dir_.filePath(name); }
};

void TestCodePage::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(text::cp949Available());
    // Every CP949 fixture depends on iconv. Checking one syllable here stops the class at once
    // rather than failing each test separately.
    QVERIFY2(!cp949Of("가").isEmpty(), "the C library cannot make CP949 fixtures");
}

void TestCodePage::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("present");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<int>("length");

    // The length is the mark's size in bytes, 3 for UTF-8 and 2 for UTF-16. The text byte after
    // the mark shows that it is not counted.
    QTest::newRow("utf-8") << QByteArray("\xEF\xBB\xBFx") << true << Encoding::Utf8 << 3;
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFEx\0", 4) << true << Encoding::Utf16LE << 2;
    QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\0x", 4) << true << Encoding::Utf16BE << 2;
    // Two of the three UTF-8 mark bytes are no mark, so the length is 0.
    QTest::newRow("half a utf-8 mark") << QByteArray("\xEF\xBB") << false << Encoding::Utf8 << 0;
    QTest::newRow("cp949 text") << QByteArray("\xB0\xA1") << false << Encoding::Utf8 << 0;
    QTest::newRow("empty") << QByteArray() << false << Encoding::Utf8 << 0;
}

void TestCodePage::byteOrderMark()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, present);
    QFETCH(Encoding, encoding);
    QFETCH(int, length);

    const text::ByteOrderMark bom = text::byteOrderMark(head);
    QCOMPARE(bom.present, present);
    QCOMPARE(bom.length, length);
    // When no mark is found the encoding field is not compared, so the Utf8 in those rows is only
    // filler.
    if (present)
        QCOMPARE(bom.encoding, encoding);
}

void TestCodePage::utf8Validation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("010-1234,abc") << true;
    QTest::newRow("hangul") << QByteArray("홍길동") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
    QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("cp949 hangul") << QByteArray("\xB0\xA1\xB3\xAA") << false;
    QTest::newRow("cp949 extension") << QByteArray("\x8C\x63") << false;
    QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
    // An overlong form spells a code point with more bytes than it needs. Its bit pattern is well
    // formed, so the validator must reject it by value.
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << false;
    // ED opens a three-byte sequence, so two bytes at the end are incomplete. finish must report
    // that even though every feed accepted its byte.
    QTest::newRow("cut at the end") << QByteArray("\xED\x99") << false;
    // Split into two literals so that the hex escape ends at ED and 'a' stays a character of its
    // own.
    QTest::newRow("lead then ascii") << QByteArray("\xED"
                                                   "a")
                                     << false;
}

void TestCodePage::utf8Validation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);

    QCOMPARE(text::isValidUtf8(bytes), valid);
    // The same answer when the bytes come one at a time, as a file read in chunks gives them.
    text::Utf8Validator validator;
    // Feeding one byte at a time puts every multi-byte sequence across a feed boundary, so the
    // validator must carry partial state between calls.
    for (const char b : std::as_const(bytes))
        validator.feed(QByteArrayView(&b, 1));
    QCOMPARE(validator.finish(), valid);
}

void TestCodePage::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Encoding>("encoding");

    const QString hangul = QString::fromUtf8("가나똠");
    // 가 B0A1 and 나 B3AA from KS X 1001, 똠 8C63 from the CP949 extension.
    QTest::newRow("cp949") << QByteArray("\xB0\xA1\xB3\xAA\x8C\x63") << hangul << Encoding::Cp949;
    // Valid UTF-8 with no mark is read as UTF-8, and the same goes for plain ASCII below.
    QTest::newRow("utf-8 without mark") << hangul.toUtf8() << hangul << Encoding::Utf8;
    QTest::newRow("utf-8 with mark")
        << QByteArray("\xEF\xBB\xBF") + hangul.toUtf8() << hangul << Encoding::Utf8;
    QTest::newRow("utf-16le") << fileBytes(hangul, Encoding::Utf16LE) << hangul
                              << Encoding::Utf16LE;
    QTest::newRow("utf-16be") << fileBytes(hangul, Encoding::Utf16BE) << hangul
                              << Encoding::Utf16BE;
    QTest::newRow("ascii") << QByteArray("0101234") << QStringLiteral("0101234") << Encoding::Utf8;
    // Empty input and a bare mark both give empty text and report Utf8.
    QTest::newRow("empty") << QByteArray() << QString() << Encoding::Utf8;
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QString() << Encoding::Utf8;
    // One bad byte makes the whole file CP949, even when the rest looks like UTF-8.
    QTest::newRow("utf-8 with one cp949 character")
        << QByteArray("abc\xB0\xA1") << QString::fromUtf8("abc가") << Encoding::Cp949;
    // A lone 80 fits neither encoding. The text is still read as CP949, with U+FFFD in its place
    // and a and b kept.
    QTest::newRow("bytes that are not cp949 either") << QByteArray("a\x80"
                                                                   "b")
                                                     << QString::fromUtf8("a\xEF\xBF\xBD"
                                                                          "b")
                                                     << Encoding::Cp949;
    // A2 E8 is a lead and a trail byte that map to nothing: one U+FFFD for the pair, and
    // the character after it (철 C3B6) is kept, as when the pair ends a chunk.
    QTest::newRow("cp949 unmapped pair") << QByteArray("A\xA2\xE8\xC3\xB6*")
                                         << QString::fromUtf8("A\xEF\xBF\xBD철*")
                                         << Encoding::Cp949;
    // A lead byte with no trail at the end of input becomes one U+FFFD after the complete syllable
    // before it.
    QTest::newRow("cp949 lead byte at the end")
        << QByteArray("\xB0\xA1\xB0") << QString::fromUtf8("가\xEF\xBF\xBD") << Encoding::Cp949;
    // A marked file stays in its encoding; a broken sequence becomes U+FFFD.
    QTest::newRow("marked utf-8 with a bad byte") << QByteArray("\xEF\xBB\xBF"
                                                                "a\xB0"
                                                                "b")
                                                  << QString::fromUtf8("a\xEF\xBF\xBD"
                                                                       "b")
                                                  << Encoding::Utf8;
    // Five bytes: the mark, 'a' as two bytes, then a single b byte. That byte is half a code unit
    // and becomes U+FFFD.
    QTest::newRow("utf-16le odd length") << QByteArray("\xFF\xFE"
                                                       "a\0b",
                                                       5)
                                         << QString::fromUtf8("a\xEF\xBF\xBD") << Encoding::Utf16LE;
    // A surrogate without its partner is malformed UTF-16: U+FFFD, never passed on.
    QTest::newRow("utf-16le lone high surrogate") << QByteArray("\xFF\xFE\x00\xD8"
                                                                "a\0",
                                                                6)
                                                  << QString::fromUtf8("\xEF\xBF\xBD"
                                                                       "a")
                                                  << Encoding::Utf16LE;
    // A lone low surrogate, DC00, stands between two valid surrogate pairs. Only it becomes
    // U+FFFD, and the pairs on either side decode whole.
    QTest::newRow("utf-16be lone low surrogate between pairs")
        << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\xDC\x00\xD8\x3D\xDE\x00", 12)
        << QString::fromUtf8("\xF0\x9F\x98\x80\xEF\xBF\xBD\xF0\x9F\x98\x80")
        << Encoding::Utf16BE;
    // A second U+FEFF further on is text, not a mark.
    QTest::newRow("utf-8 zero-width no-break space inside") << QByteArray("\xEF\xBB\xBF"
                                                                          "a\xEF\xBB\xBF"
                                                                          "b")
                                                            << QString::fromUtf8("a\xEF\xBB\xBF"
                                                                                 "b")
                                                            << Encoding::Utf8;
}

void TestCodePage::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(Encoding, encoding);

    Encoding detected = Encoding::Utf16BE;
    QCOMPARE(text::decodeText(bytes, &detected), expected);
    QCOMPARE(detected, encoding);
}

void TestCodePage::lineEnds_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<qint64>("chunkSize");

    // Each case is written in all four encodings at all four chunk sizes, giving 16 rows per case.
    struct Case
    {
        const char *name;
        QString content;
        QStringList lines;
    };
    const QString a = QString::fromUtf8("가나");
    const QString b = QString::fromUtf8("똠,02");
    // CR LF, LF and CR each end a line, and a final end mark adds no empty line. LF followed by CR
    // counts as two ends with an empty line between them. A file holding only CR LF gives one
    // empty line, and an empty file gives none.
    const QList<Case> cases = {
        {"crlf", a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n"), {a, b}},
        {"lf", a + QStringLiteral("\n") + b + QStringLiteral("\n"), {a, b}},
        {"cr", a + QStringLiteral("\r") + b + QStringLiteral("\r"), {a, b}},
        {"mixed",
         a + QStringLiteral("\r\nx\ny\r") + b,
         {a, QStringLiteral("x"), QStringLiteral("y"), b}},
        {"no end mark", a + QStringLiteral("\r\n") + b, {a, b}},
        {"empty lines",
         QStringLiteral("\r\n\r\n") + a + QStringLiteral("\n\n"),
         {QString(), QString(), a, QString()}},
        {"lf cr is two ends", a + QStringLiteral("\n\r") + b, {a, QString(), b}},
        {"one end mark", QStringLiteral("\r\n"), {QString()}},
        {"empty file", QString(), {}},
    };
    const QList<Encoding> encodings = {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE,
                                       Encoding::Cp949};
    // Chunks of 1 to 3 bytes split CR LF pairs, multi-byte characters and surrogates.
    const QList<qint64> chunkSizes = {1, 2, 3, 65536};
    for (const Case &c : cases) {
        for (Encoding e : encodings) {
            for (qint64 chunk : chunkSizes) {
                // Row names such as "crlf/cp949/2" name the failing combination.
                QTest::addRow("%s/%s/%lld", c.name, encodingName(e), chunk)
                    << c.content << c.lines << e << chunk;
            }
        }
    }
}

void TestCodePage::lineEnds()
{
    QFETCH(QString, content);
    QFETCH(QStringList, lines);
    QFETCH(Encoding, encoding);
    QFETCH(qint64, chunkSize);

    const QString file = path(QStringLiteral("lines.txt"));
    QVERIFY(writeFile(file, fileBytes(content, encoding)));
    Encoding detected = Encoding::Utf8;
    QCOMPARE(readAll(file, chunkSize, &detected), lines);
    // Plain ASCII without a mark is valid UTF-8 as well; only text beyond it tells CP949.
    const bool ascii =
        std::all_of(content.begin(), content.end(), [](QChar c) { return c.unicode() < 0x80; });
    // For ASCII-only content, such as the "one end mark" case, the CP949 file has the same bytes
    // as the UTF-8 one. Reading it as Utf8 is correct then, so detection is checked only
    // otherwise.
    if (!(encoding == Encoding::Cp949 && ascii))
        QCOMPARE(detected, encoding);
}

// The table reading of CP949 against the C library's converter: every byte pair, each
// followed by an ASCII byte (so that a lead byte whose pair is no character shows whether
// its trail byte is read again), and every byte alone at the end.
void TestCodePage::cp949TableReadsAsConverter()
{
    text::Decoder converter(Encoding::Cp949);
    int compared = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        // A trail of -1 means no trail byte, so the lead byte alone ends the input.
        for (int trail = -1; trail <= 0xFF; ++trail) {
            QByteArray bytes(1, char(lead));
            if (trail >= 0)
                bytes += char(trail);
            // 'z' follows only real pairs. It shows whether a trail byte that does not complete a
            // character is consumed or read again as ASCII.
            if (trail >= 0)
                bytes += 'z';
            QString expected = converter.decode(bytes);
            // finish flushes a pending lead byte, so a lone lead at the end yields its replacement
            // in expected as well.
            expected += converter.finish();
            std::string table;
            text::detail::cp949ToUtf8(bytes, table);
            const QString got = QString::fromUtf8(table.data(), qsizetype(table.size()));
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("%1: table %2, converter %3")
                                     .arg(QString::fromLatin1(bytes.toHex(' ')),
                                          QString::fromLatin1(got.toUtf8().toHex(' ')),
                                          QString::fromLatin1(expected.toUtf8().toHex(' ')))));
            ++compared;
        }
    }
    // 128 lead bytes from 80 to FF, times 257 trail choices (256 bytes plus none), gives 32896
    // comparisons.
    QCOMPARE(compared, 128 * 257);
}

void TestCodePage::cp949TwinReadsSameText_data()
{
    QTest::addColumn<qint64>("chunkSize");
    QTest::newRow("byte by byte") << qint64(1);
    QTest::newRow("odd chunks") << qint64(7);
    QTest::newRow("whole") << qint64(65536);
}

void TestCodePage::cp949TwinReadsSameText()
{
    QFETCH(qint64, chunkSize);

    const QByteArray utf8 = koreanSample().toUtf8();
    const QByteArray cp949 = cp949Of(utf8);
    QVERIFY(!cp949.isEmpty());
    // The CP949 twin must not also pass as UTF-8, or the reader would not have to tell the two
    // apart.
    QVERIFY(!text::isValidUtf8(cp949));
    QVERIFY(writeFile(path(QStringLiteral("twin-utf8.txt")), utf8));
    QVERIFY(writeFile(path(QStringLiteral("twin-cp949.txt")), cp949));

    // Both start at the wrong encoding, so a reader that never sets the detected encoding fails
    // here.
    Encoding fromUtf8 = Encoding::Cp949;
    Encoding fromCp949 = Encoding::Utf8;
    const QStringList utf8Lines =
        readAll(path(QStringLiteral("twin-utf8.txt")), chunkSize, &fromUtf8);
    const QStringList cp949Lines =
        readAll(path(QStringLiteral("twin-cp949.txt")), chunkSize, &fromCp949);
    QCOMPARE(fromUtf8, Encoding::Utf8);
    QCOMPARE(fromCp949, Encoding::Cp949);
    // The sample has three lines, ended by LF, then CR LF, then nothing.
    QCOMPARE(utf8Lines.size(), 3);
    QCOMPARE(cp949Lines, utf8Lines);
    // decodeText of the whole buffer yields the full sample, line ends included, matching what the
    // chunked reader produced.
    QCOMPARE(text::decodeText(cp949), koreanSample());
}

void TestCodePage::zeroWidthNoBreakSpaceStaysText_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<qint64>("chunkSize");
    for (Encoding e : {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE}) {
        // Chunks of 1 to 4 bytes let a U+FEFF begin a chunk in each encoding, where it must not be
        // taken for a mark.
        for (qint64 chunk : {1, 2, 3, 4})
            QTest::addRow("%s/%lld", encodingName(e), chunk) << e << chunk;
    }
}

void TestCodePage::zeroWidthNoBreakSpaceStaysText()
{
    // Only the mark at the head of the file is dropped; a U+FEFF that happens to open a
    // chunk is part of the text.
    QFETCH(Encoding, encoding);
    QFETCH(qint64, chunkSize);

    const QString zw(QChar(0xFEFF));
    const QString content = zw + QStringLiteral("a") + zw + zw + QStringLiteral("\r\n") + zw;
    QByteArray bytes = fileBytes(content, encoding);
    // fileBytes gives UTF-8 without a mark, so one is added here; the UTF-16 bytes already start
    // with theirs. Either way, the first U+FEFF of the content follows the mark and is expected
    // back as text.
    if (encoding == Encoding::Utf8)
        bytes.prepend("\xEF\xBB\xBF");
    QVERIFY(writeFile(path(QStringLiteral("zw.txt")), bytes));
    QCOMPARE(readAll(path(QStringLiteral("zw.txt")), chunkSize),
             (QStringList {zw + QStringLiteral("a") + zw + zw, zw}));
}

void TestCodePage::progress()
{
    QStringList lines;
    // Lines run from "01012340000,..." to "01012340199,...", with i padded to four digits.
    for (int i = 0; i < 200; ++i)
        lines.append(QString::fromUtf8("0101234%1,홍길동").arg(i, 4, 10, QLatin1Char('0')));
    const QByteArray bytes = cp949Of(lines.join(QStringLiteral("\r\n")).toUtf8());
    QVERIFY(writeFile(path(QStringLiteral("progress.txt")), bytes));

    text::LineReader reader;
    // The file is about 4000 bytes, so 256-byte chunks make bytesRead stop strictly between 0 and
    // the total at least once, which sawPartial checks.
    reader.setChunkSize(256);
    QVERIFY(reader.open(path(QStringLiteral("progress.txt"))));
    QCOMPARE(reader.totalBytes(), qint64(bytes.size()));
    qint64 last = reader.bytesRead();
    bool sawPartial = false;
    QString line;
    int count = 0;
    while (reader.readLine(&line)) {
        QCOMPARE(line, lines.at(count));
        ++count;
        // bytesRead never goes back and never passes totalBytes.
        QVERIFY(reader.bytesRead() >= last);
        QVERIFY(reader.bytesRead() <= reader.totalBytes());
        if (reader.bytesRead() > 0 && reader.bytesRead() < reader.totalBytes())
            sawPartial = true;
        last = reader.bytesRead();
    }
    QCOMPARE(count, lines.size());
    QVERIFY(sawPartial);
    QCOMPARE(reader.bytesRead(), reader.totalBytes());
}

void TestCodePage::manyLines()
{
    // An import of a few hundred thousand numbers, CP949 with CR LF.
    const int count = 300000;
    QByteArray bytes;
    // Each line is 3 + 8 + 1 + 6 + 2 = 20 bytes, so 24 per line leaves room.
    bytes.reserve(count * 24);
    const QByteArray name = cp949Of("김철수");
    for (int i = 0; i < count; ++i)
        bytes += "010" + QByteArray::number(10000000 + i) + ',' + name + "\r\n";
    QVERIFY(writeFile(path(QStringLiteral("many.txt")), bytes));

    text::LineReader reader;
    QVERIFY(reader.open(path(QStringLiteral("many.txt"))));
    QCOMPARE(reader.encoding(), Encoding::Cp949);
    const QString suffix = QString::fromUtf8(",김철수");
    QString line;
    int read = 0;
    while (reader.readLine(&line)) {
        // Compares each line as it is read and stops at the first wrong one, naming its 1-based
        // number, instead of holding 300000 lines.
        if (line != QStringLiteral("010%1").arg(10000000 + read) + suffix)
            QFAIL(qPrintable(QStringLiteral("line %1: %2").arg(read + 1).arg(line)));
        ++read;
    }
    QCOMPARE(read, count);
}

void TestCodePage::missingFile()
{
    text::LineReader reader;
    QVERIFY(!reader.open(path(QStringLiteral("no-such-file.txt"))));
    QVERIFY(!reader.errorString().isEmpty());
    QString line;
    // After a failed open there is nothing to read.
    QVERIFY(!reader.readLine(&line));
}

void TestCodePage::writer_data()
{
    QTest::addColumn<CodePage>("codePage");
    QTest::newRow("cp949") << CodePage::Cp949;
    QTest::newRow("utf-8") << CodePage::Utf8;
}

void TestCodePage::writer()
{
    QFETCH(CodePage, codePage);

    const QStringList lines = {QString::fromUtf8("홍길동\t010-1234-5678\t똠방각하"), QString(),
                               QStringLiteral("abc"), QString::fromUtf8("(주)가나다 ·※")};
    const QString file = path(QStringLiteral("out.txt"));
    const text::WriteReport report = text::writeTextFile(file, lines, codePage);
    QVERIFY2(report.ok, qPrintable(report.error));
    // When every character fits, the report lists none, counts 0 and gives 0 as the first line.
    QVERIFY(report.unencodable.isEmpty());
    QCOMPARE(report.unencodableCount, 0);
    QCOMPARE(report.firstUnencodableLine, 0);

    // Every line ended by CR LF, no mark in front.
    const QByteArray expectedUtf8 =
        (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // Expected bytes come from joining the lines and, for CP949, from iconv, rather than from the
    // writer under test.
    const QByteArray expected = codePage == CodePage::Cp949 ? cp949Of(expectedUtf8) : expectedUtf8;
    QVERIFY(!expected.isEmpty());
    QCOMPARE(readFile(file), expected);

    // And it reads back as it was written.
    QCOMPARE(readAll(file, 65536), lines);
}

// 1000 bytes are written first, so any tail left behind after "1\r\n" would show in the
// comparison.
void TestCodePage::writerReplacesFile()
{
    const QString file = path(QStringLiteral("replace.txt"));
    QVERIFY(writeFile(file, QByteArray(1000, 'x')));
    QVERIFY(text::writeTextFile(file, {QStringLiteral("1")}).ok);
    QCOMPARE(readFile(file), QByteArray("1\r\n"));
}

void TestCodePage::unencodable_data()
{
    QTest::addColumn<CodePage>("codePage");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("rejected");

    const auto u = [](const char *utf8) {
        return QString::fromUtf8(utf8);
    };
    // The rejected list has one entry for each occurrence, in the order the characters appear.
    QTest::newRow("won sign") << CodePage::Cp949 << u("1,000₩") << QStringList {u("₩")};
    QTest::newRow("bullet") << CodePage::Cp949 << u("• 항목") << QStringList {u("•")};
    QTest::newRow("e acute") << CodePage::Cp949 << u("café") << QStringList {u("é")};
    QTest::newRow("no-break space")
        << CodePage::Cp949 << u("a\u00A0b") << QStringList {u("\u00A0")};
    QTest::newRow("en dash") << CodePage::Cp949 << u("9–18") << QStringList {u("–")};
    // The emoji is two UTF-16 units but is reported as one character and replaced by a single '?'.
    QTest::newRow("emoji, one character") << CodePage::Cp949 << u("a😀b") << QStringList {u("😀")};
    QTest::newRow("each time, in order")
        << CodePage::Cp949 << u("é가•é") << QStringList {u("é"), u("•"), u("é")};
    // Syllables from the CP949 extension and the middle dot are encodable and produce no report.
    QTest::newRow("cp949 extension is fine") << CodePage::Cp949 << u("똠햏뷁·") << QStringList {};
    QTest::newRow("utf-8 holds them") << CodePage::Utf8 << u("₩•é\u00A0–😀") << QStringList {};
    // Even UTF-8 rejects a surrogate without its partner.
    QTest::newRow("utf-8 lone surrogate")
        << CodePage::Utf8 << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
        << QStringList {QString(QChar(0xD800))};
    QTest::newRow("cp949 lone surrogate at the end")
        << CodePage::Cp949 << QStringLiteral("ab") + QChar(0xD83D)
        << QStringList {QString(QChar(0xD83D))};
}

void TestCodePage::unencodable()
{
    QFETCH(CodePage, codePage);
    QFETCH(QString, line);
    QFETCH(QStringList, rejected);

    text::Encoder encoder(codePage);
    QStringList reported;
    const QByteArray bytes = encoder.encode(line, &reported);
    QCOMPARE(reported, rejected);

    // Each rejected character is one '?' where it stood; the rest is encoded as usual.
    QString replaced = line;
    for (const QString &c : std::as_const(rejected))
        replaced.replace(replaced.indexOf(c), c.size(), QLatin1Char('?'));
    const QByteArray expected =
        codePage == CodePage::Cp949 ? cp949Of(replaced.toUtf8()) : replaced.toUtf8();
    QCOMPARE(bytes, expected);
}

void TestCodePage::writerReportsUnencodable()
{
    const auto u = [](const char *utf8) {
        return QString::fromUtf8(utf8);
    };
    const QStringList lines = {u("홍길동,01012345678"), u("카페 café ₩3,000"), u("• 메모"),
                               u("é 다시")};
    const QString file = path(QStringLiteral("rejects.txt"));

    text::TextWriter writer;
    // A new TextWriter uses CP949 until told otherwise.
    QCOMPARE(writer.codePage(), CodePage::Cp949);
    QVERIFY(writer.open(file));
    for (const QString &line : lines)
        writer.writeLine(line);
    QVERIFY(writer.close());

    QCOMPARE(writer.linesWritten(), 4);
    // unencodable() lists each distinct character once, in the order first seen, while
    // unencodableCount counts every occurrence: é twice plus ₩ and • makes 4.
    QCOMPARE(writer.unencodable(), (QStringList {u("é"), u("₩"), u("•")}));
    QCOMPARE(writer.unencodableCount(), 4);
    // The line number counts from 1. The second line is the first that holds a rejected character.
    QCOMPARE(writer.firstUnencodableLine(), 2);
    // Nothing is lost but those characters: every line is there, with '?' in their place.
    QCOMPARE(
        readAll(file, 65536),
        (QStringList {u("홍길동,01012345678"), u("카페 caf? ?3,000"), u("? 메모"), u("? 다시")}));
    // unencodableCharacters gives the same distinct list from text alone, without writing
    // anything.
    QCOMPARE(text::unencodableCharacters(lines.join(QLatin1Char('\n')), CodePage::Cp949),
             (QStringList {u("é"), u("₩"), u("•")}));
}

// Registered as "tst_codepage" under a QCoreApplication, since none of these tests needs widgets.
VANTO_TEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
