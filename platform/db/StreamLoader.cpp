#include "platform/db/StreamLoader.h"

#include "platform/db/Connection.h"
#include "platform/db/Native.h"
#include "platform/db/Query.h"

#include <QAtomicInt>

#include <cstring>
#include <errmsg.h>
#include <mysql.h>

namespace db {

namespace {

// The one file the server may ask for during loadLocal(), and its bytes.
struct LocalFile
{
    QByteArray name;
    QByteArrayView data;
    qsizetype position = 0;
    bool served = false;
};

struct Reader
{
    LocalFile *file = nullptr;
};

const char refusedText[] = "local file refused";

int localInit(void **state, const char *name, void *userdata)
{
    auto *file = static_cast<LocalFile *>(userdata);
    auto *reader = new Reader;
    *state = reader;
    // Only the name this loader put into its own statement, and only once.
    if (!file || file->served || !name || file->name != QByteArrayView(name))
        return 1;
    file->served = true;
    file->position = 0;
    reader->file = file;
    return 0;
}

int localRead(void *state, char *buffer, unsigned int length)
{
    auto *reader = static_cast<Reader *>(state);
    if (!reader || !reader->file)
        return -1;
    LocalFile *file = reader->file;
    const qsizetype left = file->data.size() - file->position;
    const qsizetype n = qMin<qsizetype>(left, length);
    if (n > 0)
        std::memcpy(buffer, file->data.data() + file->position, static_cast<size_t>(n));
    file->position += n;
    return static_cast<int>(n);
}

void localEnd(void *state)
{
    delete static_cast<Reader *>(state);
}

int localError(void *state, char *message, unsigned int length)
{
    Q_UNUSED(state);
    if (length > 0) {
        std::strncpy(message, refusedText, length - 1);
        message[length - 1] = '\0';
    }
    return CR_UNKNOWN_ERROR;
}

// Every request for a local file is refused while no load of ours runs.
void refuseLocalFiles(MYSQL *h)
{
    mysql_set_local_infile_handler(h, localInit, localRead, localEnd, localError, nullptr);
}

QAtomicInt tokenCounter;

StreamLoader::Outcome toOutcome(const native::Outcome &n)
{
    StreamLoader::Outcome o;
    o.error = n.error;
    o.rowsAffected = n.rowsAffected;
    o.warnings = n.warnings;
    return o;
}

} // namespace

StreamLoader::StreamLoader(Connection *connection)
    : connection_(connection)
{
    if (MYSQL *h = connection_ ? connection_->handle() : nullptr) {
        unsigned status = 0;
        if (mariadb_get_infov(h, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0)
            noBackslash_ = (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
        refuseLocalFiles(h);
    }
}

QByteArray StreamLoader::quoteName(const QString &name)
{
    QByteArray n = name.toUtf8();
    n.replace('`', "``");
    return '`' + n + '`';
}

StreamLoader::Outcome StreamLoader::loadLocal(const QString &table, const QStringList &columns,
                                              QByteArrayView rows)
{
    Outcome out;
    MYSQL *h = connection_ ? connection_->handle() : nullptr;
    if (!h) {
        out.error.code = 2006;
        out.error.message = QStringLiteral("not connected");
        return out;
    }
    LocalFile file;
    file.name = "vanto-load-" + QByteArray::number(tokenCounter.fetchAndAddRelaxed(1)) + ".tsv";
    file.data = rows;
    QByteArray sql = "LOAD DATA LOCAL INFILE '" + file.name + "' INTO TABLE " + quoteName(table) +
        " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\'"
        " LINES TERMINATED BY '\\n'";
    for (int c = 0; c < columns.size(); ++c) {
        sql += c ? "," : " (";
        sql += quoteName(columns.at(c));
    }
    if (!columns.isEmpty())
        sql += ')';
    if (noBackslash_) {
        // The escape clause above is written for the default mode.
        sql.replace("'\\t' ESCAPED BY '\\\\'", "'\t' ESCAPED BY '\\'");
        sql.replace("BY '\\n'", "BY '\n'");
    }
    mysql_set_local_infile_handler(h, localInit, localRead, localEnd, localError, &file);
    out = toOutcome(native::runUtf8(connection_, sql, QString::fromUtf8(sql), nullptr));
    refuseLocalFiles(h);
    return out;
}

bool StreamLoader::localLoadAccepted(const QString &table)
{
    Outcome o = loadLocal(table, {}, QByteArrayView());
    if (o.error.isSet())
        return false;
    return true;
}

StreamLoader::Outcome StreamLoader::run(const QByteArray &utf8)
{
    return toOutcome(native::runUtf8(connection_, utf8, QString::fromUtf8(utf8.left(2000)), nullptr));
}

QStringList StreamLoader::warnings()
{
    QStringList out;
    Query q(connection_);
    q.setSql(QStringLiteral("SHOW WARNINGS"));
    if (!q.open())
        return out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << QStringLiteral("%1 %2 %3").arg(q.text(r, 0), q.text(r, 1), q.text(r, 2));
    return out;
}

void StreamLoader::appendTsv(QByteArray &out, QByteArrayView utf8)
{
    for (const char ch : utf8) {
        switch (ch) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += ch;
        }
    }
}

void StreamLoader::appendQuoted(QByteArray &out, QByteArrayView utf8, bool noBackslashEscapes)
{
    out += '\'';
    if (noBackslashEscapes) {
        for (const char ch : utf8) {
            if (ch == '\'')
                out += '\'';
            out += ch;
        }
    } else {
        for (const char ch : utf8) {
            switch (ch) {
            case '\0':
                out += "\\0";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\x1a':
                out += "\\Z";
                break;
            default:
                out += ch;
            }
        }
    }
    out += '\'';
}

} // namespace db
