#pragma once

// Reading a result while it arrives, on a connection and thread of its own, into a
// compact store. Internal to platform/db: windows reach it through Query::setStreamed.

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

#include <QByteArray>
#include <QObject>

struct st_mysql;

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db::stream {

// What Query needs to know of a column.
struct FieldMeta
{
    QString name;
    int type = 0; // enum_field_types
    unsigned decimals = 0;
    unsigned charsetnr = 0;
};

// Consecutive rows in one byte block. Each cell is a length (variable-length integer,
// 0 for NULL, else the length plus one), its bytes and a terminating NUL, so that a cell
// can be handed to C functions as it lies.
struct Chunk
{
    int firstRow = 0;
    std::vector<quint32> offsets; // where each row starts in bytes
    QByteArray bytes;
    int rows() const { return static_cast<int>(offsets.size()); }
};

// Rows delivered by a reader, reachable by number in constant time per chunk.
class RowStore
{
public:
    int rowCount() const { return rows_; }
    size_t byteSize() const { return bytes_; }
    void append(std::unique_ptr<Chunk> chunk);
    void clear();
    // The cells of a row: cells[i] is nullptr for NULL. False for a row not held.
    bool decode(int row, int columns, const char **cells, unsigned long *lengths) const;

private:
    const Chunk *find(int row) const;

    std::vector<std::unique_ptr<Chunk>> chunks_;
    int rows_ = 0;
    size_t bytes_ = 0;
    mutable size_t last_ = 0; // chunk of the last look-up; reads mostly go row by row
};

// Runs one statement on a connection of its own, opened with the given settings, on a
// worker thread, and hands the rows over in chunks: small at first, so that the first
// screen can be shown at once, then larger. ready() is queued to the owner's thread
// whenever chunks (or the end) are waiting to be taken.
class Reader : public QObject
{
    Q_OBJECT
public:
    explicit Reader(QObject *parent = nullptr);
    ~Reader() override; // cancels a running read

    // noBackslashEscapes: the escaping mode the statement's values were filled in for;
    // the reader's session is set to it.
    void start(const ConnectionSettings &settings, bool noBackslashEscapes,
               const QByteArray &statementUtf8, const QString &shownStatement);
    void cancel(); // stops at once; what was not taken is dropped
    // Asks the worker to stop and wakes waitForMore, without waiting for the worker
    // (which may still be connecting); the reader is then let go with dispose().
    void interrupt();
    // Lets a reader go without waiting for its worker (which may still be connecting):
    // once the worker has closed its connection and ended, the reader's thread joins it
    // and deletes the reader; at the program's end (QCoreApplication's destruction) the
    // workers still running are waited for, so that none outlives the program.
    static void dispose(std::unique_ptr<Reader> reader);
    // Readers let go whose worker has not ended yet.
    static int lettingGo();
    bool isRunning() const { return thread_.joinable() && !done_; }

    // Taken on the owner's thread. fields() is filled once the result's columns are known.
    std::vector<std::unique_ptr<Chunk>> take();
    bool hasFields();
    std::vector<FieldMeta> fields();
    bool finished(); // the last chunk has been handed over (or the read failed)
    Error error(); // set when the read failed
    // Waits until something can be taken or the read is over.
    void waitForMore();

signals:
    void ready();

private:
    void run(ConnectionSettings settings, bool noBackslashEscapes, QByteArray statement,
             QString shown);
    void read(const ConnectionSettings &settings, bool noBackslashEscapes,
              const QByteArray &statement, const QString &shown);
    static void reap(Reader *reader);
    static void reapAll();
    void deliver(std::unique_ptr<Chunk> chunk, bool last);
    void join();

    std::thread thread_;
    std::atomic<bool> cancel_ {false};
    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<std::unique_ptr<Chunk>> queue_;
    std::vector<FieldMeta> fields_;
    bool haveFields_ = false;
    std::atomic<bool> done_ {true};
    bool notified_ = false;
    Error error_;
    st_mysql *handle_ = nullptr; // the worker's connection while it is open
    bool letGo_ = false; // given up by dispose (under mutex_)
    bool ended_ = false; // the worker has nothing left to do (under mutex_)
};

} // namespace db::stream
