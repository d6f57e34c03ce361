#include "platform/db/LocalFile.h"

#include "platform/db/Connection.h"
#include "platform/db/Native.h"

#include <QFile>

#include <mysql.h>

#include <cstring>

namespace db {

namespace {

// What the client library's local-file handler works with during one load. A
// request that is refused, or a file that cannot be read, is answered with no data
// and remembered: the server then finishes that statement with no rows, the results
// stay in step with the client library, and the load reports the failure.
struct Chosen
{
    QByteArray name; // the name as the statement gives it to the server
    QString path; // the file that is read
    QFile file;
    Error error;
};

int chosenInit(void **ptr, const char *filename, void *userdata)
{
    auto *c = static_cast<Chosen *>(userdata);
    *ptr = c;
    c->file.close();
    const QByteArray asked(filename ? filename : "");
    if (asked != c->name) {
        if (!c->error.isSet()) {
            c->error.code = 2000;
            c->error.message =
                QStringLiteral("the server asked for the local file '%1', which was not chosen "
                               "for loading")
                    .arg(QString::fromUtf8(asked));
        }
        return 0;
    }
    c->file.setFileName(c->path);
    if (!c->file.open(QIODevice::ReadOnly) && !c->error.isSet()) {
        c->error.code = 29; // the server's number for a file that cannot be found or read
        c->error.message = QStringLiteral("cannot read %1: %2").arg(c->path, c->file.errorString());
    }
    return 0;
}

int chosenRead(void *ptr, char *buffer, unsigned int length)
{
    auto *c = static_cast<Chosen *>(ptr);
    if (!c->file.isOpen())
        return 0;
    const qint64 n = c->file.read(buffer, length);
    if (n < 0) {
        if (!c->error.isSet()) {
            c->error.code = 29;
            c->error.message =
                QStringLiteral("cannot read %1: %2").arg(c->path, c->file.errorString());
        }
        return 0;
    }
    return int(n);
}

void chosenEnd(void *ptr)
{
    if (auto *c = static_cast<Chosen *>(ptr))
        c->file.close();
}

int chosenError(void *, char *buffer, unsigned int length)
{
    static const char text[] = "local file refused";
    if (length > 0) {
        const unsigned int n = qMin<unsigned int>(length - 1, sizeof(text) - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return 2000;
}

} // namespace

LoadResult loadLocalFile(Connection *connection, const QString &statement, const QString &path,
                         const QVariantList &values)
{
    LoadResult out;
    // A lost connection is opened again (or the load refused) before its handle is
    // taken, so that the handler below is set on the handle the statement runs on.
    if (connection &&
        connection->beginStatement(QByteArrayView(), statement, &out.error) != Readiness::Run) {
        if (!out.error.isSet()) {
            out.error.code = 2006;
            out.error.message = QStringLiteral("not connected");
        }
        out.error.statement = statement;
        return out;
    }
    MYSQL *h = connection ? connection->handle() : nullptr;
    const QString text = connection
        ? connection->fill(statement, QVariantList {path} + values, &out.error)
        : statement;
    if (!h) {
        out.error.code = 2006;
        out.error.message = QStringLiteral("not connected");
    }
    if (out.error.isSet()) {
        // Shows a refused value as it was given.
        out.error.statement =
            connection ? connection->fill(statement, QVariantList {path} + values) : statement;
        return out;
    }

    Chosen chosen;
    chosen.name = path.toUtf8();
    chosen.path = path;
    mysql_set_local_infile_handler(h, chosenInit, chosenRead, chosenEnd, chosenError, &chosen);
    unsigned int on = 1;
    mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &on);
    native::Outcome run = native::run(connection, text, nullptr);
    native::refuseLocalFiles(h);

    out.error = run.error;
    if (chosen.error.isSet()) {
        out.error = chosen.error;
        out.error.statement = text;
    }
    out.rowsAffected = run.rowsAffected;
    out.warnings = run.warnings;
    return out;
}

} // namespace db
