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

// Consecutive rows kept together, compressed once complete. Unpacked, each cell is a
// length (variable-length integer, 0 for NULL, else the length plus one), its bytes and a
// terminating NUL, so that a cell can be handed to C functions as it lies. A pack that
// compression would not make smaller is kept as it is.
struct Pack
{
    int firstRow = 0; // set by the store
    int rows = 0;
    quint32 size = 0; // bytes of the rows unpacked
    bool compressed = false;
    QByteArray data;
    std::vector<quint32> offsets; // where each row starts, kept for an uncompressed reader's
};

// Writes rows into packs, on the thread that reads them: a pack is closed once it holds
// PackRows rows or PackBytes bytes, or when flush() is called. Small packs decompress fast
// enough for a grid that jumps about; the rows of a pack look alike (the same columns, the
// same dates, codes and number prefixes), which is what makes them compress well.
class Packer
{
public:
    static constexpr int PackRows = 1024;
    static constexpr int PackBytes = 128 << 10;

    // `compress` false keeps every pack as it is.
    explicit Packer(bool compress = true);
    ~Packer();
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;

    // cells[i] is nullptr for NULL.
    void add(const char *const *cells, const unsigned long *lengths, unsigned columns);
    void flush(); // closes the open pack, if it holds rows
    std::vector<Pack> take(); // the closed packs
    int rows() const { return rows_; } // rows added since the last take
    size_t packedBytes() const { return packedBytes_; } // of the closed packs not taken

private:
    QByteArray raw_; // the open pack; its buffer is kept from pack to pack
    std::vector<quint32> offsets_; // its rows' starts, when not compressing
    int rawRows_ = 0;
    int rows_ = 0;
    size_t packedBytes_ = 0;
    std::vector<Pack> closed_;
    std::vector<char> out_;
    void *context_ = nullptr; // the compressor's, kept from pack to pack
};

// Rows delivered by a reader, reachable by number. A read unpacks the row's pack into a
// small cache of the packs last read (painting a screen and reading row by row stay on
// one or two packs); the cells a read gives stay valid until two more packs are read.
class RowStore
{
public:
    static constexpr int CacheSlots = 3;

    int rowCount() const { return rows_; }
    // Bytes held: the packs and the unpacked ones of the cache.
    size_t byteSize() const;
    void append(Pack pack);
    void clear();
    // The cells of a row: cells[i] is nullptr for NULL. False for a row not held.
    bool decode(int row, int columns, const char **cells, unsigned long *lengths) const;

private:
    struct Unpacked
    {
        long pack = -1;
        int columns = 0;
        quint64 used = 0;
        std::unique_ptr<char[]> bytes; // a compressed pack's rows
        quint32 capacity = 0;
        std::vector<quint32> offsets; // where each row starts
        const char *base = nullptr; // the rows: bytes, or the pack's own data
    };
    long find(int row) const;
    const Unpacked *unpack(long pack, int columns) const;

    std::vector<Pack> packs_;
    int rows_ = 0;
    size_t packedBytes_ = 0;
    mutable size_t last_ = 0; // pack of the last look-up; reads mostly go row by row
    mutable Unpacked cache_[CacheSlots];
    mutable quint64 clock_ = 0;
};

// Runs one statement on a connection of its own, opened with the given settings, on a
// worker thread, and hands the rows over in packs, a few at a time: few rows at first, so
// that the first screen can be shown at once, then more. ready() is queued to the owner's
// thread whenever packs (or the end) are waiting to be taken.
class Reader : public QObject
{
    Q_OBJECT
public:
    explicit Reader(QObject *parent = nullptr);
    ~Reader() override; // cancels a running read

    // noBackslashEscapes: the escaping mode the statement's values were filled in for;
    // the reader's session is set to it.
    // compress: the packs are compressed (see Packer).
    void start(const ConnectionSettings &settings, bool noBackslashEscapes,
               const QByteArray &statementUtf8, const QString &shownStatement,
               bool compress = true);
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
    std::vector<Pack> take();
    bool hasFields();
    std::vector<FieldMeta> fields();
    bool finished(); // the last pack has been handed over (or the read failed)
    Error error(); // set when the read failed
    // Waits until something can be taken or the read is over.
    void waitForMore();

signals:
    void ready();

private:
    void run(ConnectionSettings settings, bool noBackslashEscapes, QByteArray statement,
             QString shown, bool compress);
    void read(const ConnectionSettings &settings, bool noBackslashEscapes,
              const QByteArray &statement, const QString &shown, bool compress);
    static void reap(Reader *reader);
    static void reapAll();
    void deliver(std::vector<Pack> packs, bool last);
    void join();

    std::thread thread_;
    std::atomic<bool> cancel_ {false};
    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<Pack> queue_;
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
