#pragma once

#include <QString>
#include <QVector>

namespace db {

// A failure of the database layer: the server's (or client library's) message and
// the statement as it was sent, values filled in. Windows decide how to show it.
struct Error
{
    unsigned code = 0;
    QString message;
    QString statement;

    bool isSet() const { return code != 0 || !message.isEmpty(); }
    void clear() { *this = Error(); }
};

// One line of SHOW WARNINGS: what the server noted about a statement it carried out.
struct Warning
{
    QString level; // "Note", "Warning" or "Error"
    unsigned code = 0;
    QString message;

    // The server stored a value other than the one it was given: a text cut to the
    // column's length, a number out of range, characters the column's character set
    // cannot hold stored as '?', a missing or NULL field replaced by a default.
    bool changesValue() const;
    // Of those, characters lost to the column's character set.
    bool losesCharacters() const;
};

// The warnings of one statement text. The server lists only the last statement's
// warnings, and at most max_error_count of them: a warning of that statement that
// was not listed is counted as a changed value, never as harmless. Warnings of
// earlier statements of a multi-statement text are only counted.
struct Warnings
{
    unsigned count = 0; // warnings and notes of every statement of the text
    unsigned lastCount = 0; // of the last statement
    QVector<Warning> listed; // SHOW WARNINGS after the last statement, when it warned

    qint64 valuesChanged() const;
    qint64 charactersLost() const;
    const Warning *firstChange() const; // the first listed warning that changed a value
};

} // namespace db
