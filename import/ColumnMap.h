#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which column of a call-list file holds the number and which hold the information
// fields 1 to 4, and whether the first line is a header. The loader reads a line in one
// layout (column A the number, B to E the information fields); a file laid out otherwise
// is turned into that layout line by line before the number and the fields are taken, and
// its header is skipped by starting one line later. Without a choice every file is read
// in the loader's own layout, as always.
namespace import {

struct ColumnMap
{
    static constexpr int Unused = -1; // "사용 안 함"
    // Roles: 0 the number, 1 to 4 the information fields.
    static constexpr int Roles = 5;

    int column[Roles] = {0, 1, 2, 3, 4}; // column of each role, from 0 (A); Unused
    bool header = false; // the first line is a header, not imported

    bool operator==(const ColumnMap &other) const;
    bool operator!=(const ColumnMap &other) const { return !(*this == other); }

    // The loader's own layout (A the number, B to E the fields) and no header.
    bool isDefault() const { return *this == ColumnMap(); }
    // The columns are those of the loader's own layout (a header may be skipped).
    bool sameLayout() const;
    // The first line the loader reads (0, or 1 past a header).
    int firstLine() const { return header ? 1 : 0; }
    // How many columns a file needs for every used role to be there.
    int width() const;

    // The line in the loader's layout: the number's field first, then the information
    // fields', each field taken as the line splits at its commas ("" for an unused one).
    QString canonical(const QString &line) const;

    // The command-line form: "number=C,infor1=A,infor2=B" (unused fields left out).
    QString text() const;
    // The Korean words for the report and the closing message:
    // "전화번호 C열, 정보1 A열, 정보2 B열, 정보3 사용 안 함, 정보4 사용 안 함, 첫 줄은 제목".
    QString koreanText() const;
};

// "A" for 0, "B", ..., "Z", "AA", ...
QString columnLetters(int column);
// The column of "A" (0), "c", "AA", ...; -1 for anything else. At most 3 letters.
int columnOfLetters(QStringView letters);
// The Korean name of a role: "전화번호", "정보1" ... "정보4".
QString roleName(int role);

// The command line's --columns value: comma-separated "role=column" pieces, the roles
// number, infor1 to infor4 (case-insensitive), the columns as letters. number is
// required; a field not named is not used; a role or a column named twice is refused.
// nullopt with a Korean *reason on anything else.
std::optional<ColumnMap> parseColumns(const QString &text, bool header, QString *reason);

// The Korean reason to refuse a map naming a column past the file's widest line; empty
// when every used column is there.
QString missingColumnText(const ColumnMap &map, int fileColumns);

// Remembered choices, by the header line they were made for, in the settings file's
// section [columns] (at most maxRemembered, the latest first; the oldest go).
constexpr int maxRemembered = 30;
std::optional<ColumnMap> rememberedColumns(const QString &settingsFile, const QString &headerLine);
// Remembers the map for files whose first line is headerLine; a map without a header
// forgets what was remembered for that line (the line is no header then). Header lines
// longer than 1,000 characters are not remembered.
void rememberColumns(const QString &settingsFile, const QString &headerLine, const ColumnMap &map);

} // namespace import
