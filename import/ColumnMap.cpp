/*
 * Implements the column map: comparing maps, rewriting a line into the loader's layout, turning
 * column numbers into letters and back, parsing the --columns text, and keeping maps per header
 * line in the INI settings file. parseColumns reads both the command line and the remembered
 * entries, so a stored map gets the same checks as a typed one. rememberColumns rewrites the whole
 * [columns] array inside writeSettings, latest first and cut to maxRemembered. rememberedColumns
 * reads that array back and parses the first entry whose header matches.
 */
#include "import/ColumnMap.h"

#include "session/Settings.h"

#include <QLocale>
#include <QSettings>
#include <QVarLengthArray>

namespace import {

namespace {

// Indexed by role (0 the number, 1 to 4 the fields), so the form text() writes parses back through
// parseColumns.
const char *const roleKeys[ColumnMap::Roles] = {"number", "infor1", "infor2", "infor3", "infor4"};

constexpr qsizetype maxHeaderChars = 1000;

struct Remembered
{
    QString header;
    QString map;
};

QList<Remembered> readRemembered(QSettings &s)
{
    QList<Remembered> out;
    // The file is outside input: only the first maxRemembered entries are looked at.
    const int size = qBound(0, s.beginReadArray(QStringLiteral("columns")), maxRemembered);
    for (int i = 0; i < size; ++i) {
        s.setArrayIndex(i);
        const QString header = s.value(QStringLiteral("header")).toString();
        const QString map = s.value(QStringLiteral("map")).toString();
        // An entry with an empty or overlong header, or a map over 200 characters, is dropped
        // here, and so it is gone from the file at the next rememberColumns.
        if (!header.isEmpty() && header.size() <= maxHeaderChars && map.size() <= 200)
            out.append({header, map});
    }
    s.endArray();
    return out;
}

} // namespace

bool ColumnMap::operator==(const ColumnMap &other) const
{
    for (int r = 0; r < Roles; ++r) {
        if (column[r] != other.column[r])
            return false;
    }
    return header == other.header;
}

bool ColumnMap::sameLayout() const
{
    // The header flag is cleared before comparing with the default, so a map that differs only by
    // skipping a header still counts as the same layout.
    ColumnMap layout = *this;
    layout.header = false;
    return layout.isDefault();
}

int ColumnMap::width() const
{
    int w = 0;
    // Unused (-1) adds 0, so only used columns count: {2, 0, 1, Unused, Unused} gives 3.
    for (const int c : column)
        w = qMax(w, c + 1);
    return w;
}

QString ColumnMap::canonical(const QString &line) const
{
    // Where each of the first width() fields starts and ends.
    const int w = width();
    QVarLengthArray<qsizetype, 8> starts;
    QVarLengthArray<qsizetype, 8> ends;
    qsizetype start = 0;
    const qsizetype n = line.size();
    // The i == n step closes the last field. The loop stops once w fields are found: "a,b,c" with
    // w = 2 gives starts {0, 2} and ends {1, 3}.
    for (qsizetype i = 0; i <= n && starts.size() < w; ++i) {
        if (i == n || line.at(i) == QLatin1Char(',')) {
            starts.append(start);
            ends.append(i);
            start = i + 1;
        }
    }
    QString out;
    out.reserve(line.size() + Roles);
    for (int r = 0; r < Roles; ++r) {
        if (r)
            out += QLatin1Char(',');
        const int c = column[r];
        // An Unused role, or a column past the line's last field, gives an empty field, but its
        // comma is still written, so the result always has Roles fields.
        if (c >= 0 && c < starts.size())
            out += QStringView(line).mid(starts[c], ends[c] - starts[c]);
    }
    return out;
}

QString ColumnMap::text() const
{
    QStringList parts;
    for (int r = 0; r < Roles; ++r) {
        if (column[r] != Unused)
            parts << QStringLiteral("%1=%2").arg(QLatin1String(roleKeys[r]),
                                                 columnLetters(column[r]));
    }
    return parts.join(QLatin1Char(','));
}

QString ColumnMap::koreanText() const
{
    QStringList parts;
    for (int r = 0; r < Roles; ++r) {
        parts << (column[r] == Unused
                      ? QStringLiteral("%1 사용 안 함").arg(roleName(r))
                      : QStringLiteral("%1 %2열").arg(roleName(r), columnLetters(column[r])));
    }
    if (header)
        parts << QStringLiteral("첫 줄은 제목");
    return parts.join(QStringLiteral(", "));
}

QString columnLetters(int column)
{
    if (column < 0)
        return QString();
    QString out;
    // Bijective base 26 over n = column + 1. Column 27 gives n = 28, d = 1 ('B'), n = 1, d = 0
    // ('A'): "AB".
    int n = column + 1;
    while (n > 0) {
        const int d = (n - 1) % 26;
        out.prepend(QChar(u'A' + d));
        n = (n - 1) / 26;
    }
    return out;
}

int columnOfLetters(QStringView letters)
{
    // Three letters reach "ZZZ" at most, that is column 18277, so n cannot overflow.
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int n = 0;
    for (const QChar ch : letters) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return -1;
        n = n * 26 + (c - u'A' + 1);
    }
    return n - 1;
}

QString roleName(int role)
{
    return role == 0 ? QStringLiteral("전화번호") : QStringLiteral("정보%1").arg(role);
}

std::optional<ColumnMap> parseColumns(const QString &text, bool header, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return std::optional<ColumnMap>();
    };
    const QString example = QStringLiteral("(예: --columns number=C,infor1=A,infor2=B)");
    if (text.trimmed().isEmpty())
        return refuse(QStringLiteral("--columns에 열 지정이 없습니다 %1").arg(example));
    ColumnMap map;
    bool named[ColumnMap::Roles] = {};
    // Roles not named stay Unused, unlike the default map, which gives the fields columns B to E.
    for (int r = 0; r < ColumnMap::Roles; ++r)
        map.column[r] = ColumnMap::Unused;
    map.header = header;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString p = piece.trimmed();
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        int role = -1;
        // eq > 0 needs a key before the '='. "=C" or a bare "C" leaves role at -1 and is refused.
        if (eq > 0) {
            const QString key = p.left(eq).trimmed().toLower();
            for (int r = 0; r < ColumnMap::Roles; ++r) {
                if (key == QLatin1String(roleKeys[r]))
                    role = r;
            }
        }
        const int column = eq > 0 ? columnOfLetters(QStringView(p).mid(eq + 1).trimmed()) : -1;
        if (role < 0 || column < 0)
            return refuse(
                QStringLiteral("--columns의 \"%1\"을(를) 알 수 없습니다: number, infor1~infor4 "
                               "중 하나와 열 이름(A, B, C ...)을 =로 이어 주십시오 %2")
                    .arg(p, example));
        if (named[role])
            return refuse(QStringLiteral("--columns에 %1(%2)이(가) 두 번 있습니다")
                              .arg(QLatin1String(roleKeys[role]), roleName(role)));
        // A column already given to another named role is refused, so no two roles share one
        // column.
        for (int r = 0; r < ColumnMap::Roles; ++r) {
            if (named[r] && map.column[r] == column)
                return refuse(QStringLiteral("--columns에서 %1열을 %2와(과) %3에 함께 지정했습니다")
                                  .arg(columnLetters(column), roleName(r), roleName(role)));
        }
        named[role] = true;
        map.column[role] = column;
    }
    if (!named[0])
        return refuse(
            QStringLiteral("--columns에 전화번호 열(number=...)이 없습니다 %1").arg(example));
    return map;
}

QString missingColumnText(const ColumnMap &map, int fileColumns)
{
    QStringList missing;
    for (int r = 0; r < ColumnMap::Roles; ++r) {
        // Unused (-1) is never at or past fileColumns, so only used roles can be listed as
        // missing.
        if (map.column[r] >= fileColumns)
            missing << QStringLiteral("%1 %2열").arg(roleName(r), columnLetters(map.column[r]));
    }
    if (missing.isEmpty())
        return QString();
    // fileColumns of 0 is taken as a file with no line to read.
    const QString widest = fileColumns > 0
        ? QStringLiteral("화일의 가장 긴 줄도 %1열까지입니다").arg(columnLetters(fileColumns - 1))
        : QStringLiteral("화일에 읽을 줄이 없습니다");
    return QStringLiteral("열 지정의 %1이(가) 화일에 없습니다 (%2)")
        .arg(missing.join(QStringLiteral(", ")), widest);
}

std::optional<ColumnMap> rememberedColumns(const QString &settingsFile, const QString &headerLine)
{
    // This is the same length limit rememberColumns keeps, so an overlong header is never looked
    // up.
    if (settingsFile.isEmpty() || headerLine.isEmpty() || headerLine.size() > maxHeaderChars)
        return std::nullopt;
    QSettings s(settingsFile, QSettings::IniFormat);
    for (const Remembered &r : readRemembered(s)) {
        if (r.header == headerLine)
            return parseColumns(r.map, true, nullptr);
    }
    return std::nullopt;
}

void rememberColumns(const QString &settingsFile, const QString &headerLine, const ColumnMap &map)
{
    if (settingsFile.isEmpty() || headerLine.isEmpty() || headerLine.size() > maxHeaderChars)
        return;
    writeSettings(settingsFile, [&](QSettings &s) {
        QList<Remembered> list = readRemembered(s);
        const qsizetype before = list.size();
        // Any old entry for this header goes first, so the new one lands at the front with no
        // duplicate.
        list.removeIf([&](const Remembered &r) { return r.header == headerLine; });
        if (map.header)
            list.prepend({headerLine, map.text()});
        else if (list.size() == before)
            return; // nothing to forget
        while (list.size() > maxRemembered)
            list.removeLast();
        // The whole group is removed before writing, so no entry above the new size is left behind
        // from a longer array.
        s.remove(QStringLiteral("columns"));
        s.beginWriteArray(QStringLiteral("columns"), int(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            s.setArrayIndex(i);
            s.setValue(QStringLiteral("header"), list.at(i).header);
            s.setValue(QStringLiteral("map"), list.at(i).map);
        }
        s.endArray();
    });
}

} // namespace import
