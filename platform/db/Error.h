#pragma once

#include <QString>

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

} // namespace db
