// The call-list and do-not-call line rules, from the file's bytes on: the file split
// into lines and decoded a range at a time, the number of each line, the information
// fields with their quotes dropped, and the cut to 64 characters.
//
// Input: one byte choosing where the lines are split into two ranges, then the file.
// Checks: the lines of two ranges are those of one range, and those of decoding the
// whole file and splitting it afterwards; each line read as UTF-8 bytes (CP949 through
// the table) is the decoded line, and the number and fields taken from those bytes are
// the ones taken from the decoded line; the fast rules of the bulk import give what
// the plain rules give (number, fields, cut); the cut keeps at most 64 characters
// without splitting a surrogate pair.

#include "FuzzSupport.h"

#include "core/TextUtils.h"
#include "import/ImportLines.h"
#include "import/LineRules.h"

#include <QStringList>

namespace {

qsizetype characters(const QString &s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

void checkLine(const QString &line)
{
    qsizetype digits = -1;
    const QString callNumber = import::lineNumber(import::Target::CallList, line, &digits);
    FUZZ_CHECK(callNumber == CallListNumber(line));
    FUZZ_CHECK(callNumber.startsWith(QLatin1Char('0')));
    FUZZ_CHECK(digits == TransNumber(GetStrAtPoint(line, 0)).size());
    const QString inhibitNumber = import::lineNumber(import::Target::Inhibit, line, &digits);
    FUZZ_CHECK(inhibitNumber == InhibitNumber(line));
    FUZZ_CHECK(digits == inhibitNumber.size());
    for (const QChar c : inhibitNumber)
        FUZZ_CHECK(c >= QLatin1Char('0') && c <= QLatin1Char('9'));

    QString fields[5];
    import::callListFields(line, fields);
    FUZZ_CHECK(fields[0].isEmpty());
    for (int f = 1; f <= 4; ++f) {
        FUZZ_CHECK(!fields[f].contains(QLatin1Char('"')) && !fields[f].contains(QLatin1Char(',')));
        bool cut = false;
        const QString kept = CutCharacters(fields[f], InforLength, &cut);
        bool plainCut = false;
        FUZZ_CHECK(kept == CallListInfor(line, f, &plainCut));
        FUZZ_CHECK(cut == plainCut);
        FUZZ_CHECK(fields[f].startsWith(kept));
        FUZZ_CHECK(cut == (kept.size() < fields[f].size()));
        FUZZ_CHECK(characters(kept) <= InforLength);
        if (cut) {
            FUZZ_CHECK(characters(kept) == InforLength);
            // A pair stays whole: no high surrogate is left without its low half.
            FUZZ_CHECK(!(kept.back().isHighSurrogate() && fields[f][kept.size()].isLowSurrogate()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initApp();
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    import::ImportLines file;
    file.setBytes(bytes);
    const qint64 n = file.count();
    FUZZ_CHECK(n >= 0 && n <= bytes.size());
    const QStringList all = file.lines(0, n);
    FUZZ_CHECK(all.size() == n);

    // Decoding in two ranges gives the same lines as one range.
    const qint64 split = n == 0 ? 0 : data[0] % (n + 1);
    FUZZ_CHECK(file.lines(0, split) + file.lines(split, n) == all);

    // And the same as decoding the whole file first.
    QStringList reference = fuzz::splitLines(text::decodeText(bytes));
    FUZZ_CHECK(reference == all);

    for (const QString &line : all)
        checkLine(line);

    // The lines as bytes, one at a time, against the lines decoded a range at a time.
    if (file.readsBytes()) {
        std::string scratch;
        import::LineParts parts;
        QString fields[5];
        for (qint64 i = 0; i < n; ++i) {
            const QByteArrayView utf8 = file.utf8Line(i, scratch);
            FUZZ_CHECK(utf8 == all.at(i).toUtf8());
            FUZZ_CHECK(file.line(i) == all.at(i));
            for (const import::Target target : {import::Target::CallList, import::Target::Inhibit}) {
                qsizetype digits = -1;
                const QString number = import::lineNumber(target, all.at(i), &digits);
                import::takeLine(target, utf8, parts);
                FUZZ_CHECK(QByteArrayView(parts.number.data(), qsizetype(parts.number.size())) ==
                           number.toLatin1());
                FUZZ_CHECK(parts.digits == digits);
                if (target != import::Target::CallList)
                    continue;
                import::callListFields(all.at(i), fields);
                for (int f = 0; f < 5; ++f)
                    FUZZ_CHECK(QByteArrayView(parts.fields[f].data(),
                                              qsizetype(parts.fields[f].size())) ==
                               fields[f].toUtf8());
            }
        }
    }
    // The rules take any text, not only whole lines of a file.
    checkLine(QString::fromUtf8(bytes));
    for (int position = -1; position < 3; ++position) {
        const QString field = GetStrAtPoint(QString::fromUtf8(bytes), position);
        FUZZ_CHECK(!field.contains(QLatin1Char(',')));
    }
    return 0;
}
