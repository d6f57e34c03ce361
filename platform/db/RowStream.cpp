/*
 * Runs one statement on a worker thread over a client connection of its own, and turns the
 * streamed result into packs that a RowStore can later read by row number. Reader::read fetches
 * rows unbuffered and feeds them to a Packer. Every so often it closes the open pack and hands the
 * closed ones to deliver(), which queues them under the reader's mutex and posts ready() at most
 * once until the owner calls take(). RowStore gives packs consecutive row ranges, finds a row's
 * pack and unpacks it into a three-slot cache when needed, then points callers at the cells in
 * place. Readers given up with dispose() stay in a global list until their worker ends, or until
 * reapAll runs when the application ends.
 */
#include "platform/db/RowStream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mysql.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace db::stream {

namespace {
// Rows handed over first: a screenful and more, so the grid shows its first rows early.
constexpr int FirstRows = 256;
// Later hand-overs grow up to this many rows, or happen after MaxDelay.
constexpr int MaxRows = 65536;
// Closed but untaken packs in the packer force a hand-over once their stored bytes reach this, 64
// MiB, whatever the row count.
constexpr size_t MaxBytes = 64 << 20;
constexpr auto MaxDelay = std::chrono::milliseconds(40);
// zstd's fastest regular level: a pack of a thousand history rows shrinks about fivefold.
constexpr int Level = 1;

// Writes v seven bits at a time, low bits first, with the top bit set on every byte but the last:
// 300 becomes 0xAC 0x02, and any value below 128, including NULL's 0, takes one byte.
inline void putLength(QByteArray &out, quint32 v)
{
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

// A length that must end before `end`: nullptr when it does not, or is too long.
inline const char *getLength(const char *p, const char *end, quint32 *v)
{
    quint32 value = 0;
    // At most five bytes are read (shifts 0 to 28). A run of continuation bytes that reaches end,
    // or that is longer than a 32-bit length allows, returns nullptr instead of reading on.
    for (int shift = 0; p < end && shift < 32; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        value |= static_cast<quint32>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            *v = value;
            return p;
        }
    }
    return nullptr;
}

// Has no end check: the caller must know that a complete length lies at p, and the loop reads
// until a byte without the top bit.
inline const char *getLength(const char *p, quint32 *v)
{
    quint32 value = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        value |= static_cast<quint32>(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    *v = value;
    return p;
}

// With no handle (mysql_init failed) the code is 2000 with an out-of-memory message. A handle
// whose errno is 0 also gets 2000, so a returned Error always has a non-zero code.
Error handleError(MYSQL *h, const QString &statement)
{
    Error e;
    e.code = h ? mysql_errno(h) : 2000;
    e.message = h ? QString::fromUtf8(mysql_error(h)) : QStringLiteral("out of memory");
    if (e.code == 0)
        e.code = 2000;
    e.statement = statement;
    return e;
}
} // namespace

// ---- Packer

Packer::Packer(bool compress)
    : context_(compress ? ZSTD_createCCtx() : nullptr)
{
}

// ZSTD_freeCCtx accepts nullptr, so a packer built without compression needs no check here.
Packer::~Packer()
{
    ZSTD_freeCCtx(static_cast<ZSTD_CCtx *>(context_));
}

// Appends one row to the open pack: the cells "ab" and NULL become 0x03 'a' 'b' 0x00 and then
// 0x00, five bytes. Without compression each row's start is recorded first, so the pack can be
// read later without being walked.
void Packer::add(const char *const *cells, const unsigned long *lengths, unsigned columns)
{
    if (!context_)
        offsets_.push_back(static_cast<quint32>(raw_.size()));
    for (unsigned i = 0; i < columns; ++i) {
        if (!cells[i]) {
            putLength(raw_, 0);
            continue;
        }
        putLength(raw_, static_cast<quint32>(lengths[i] + 1));
        raw_.append(cells[i], static_cast<qsizetype>(lengths[i]));
        raw_.append('\0');
    }
    // rawRows_ counts the open pack's rows and rows_ counts those since the last take(). The pack
    // closes at 1024 rows or once its raw bytes reach 128 KiB, whichever comes first.
    ++rawRows_;
    ++rows_;
    if (rawRows_ >= PackRows || raw_.size() >= PackBytes)
        flush();
}

// The compressed form is kept only when zstd succeeded and gave fewer bytes than the raw rows;
// otherwise the raw bytes are stored, and size equals the data's length either way.
void Packer::flush()
{
    if (rawRows_ == 0)
        return;
    Pack p;
    p.rows = rawRows_;
    p.size = static_cast<quint32>(raw_.size());
    size_t n = 0;
    if (context_) {
        // out_ only grows, to the largest bound seen so far, so it is reused from pack to pack.
        const size_t bound = ZSTD_compressBound(static_cast<size_t>(raw_.size()));
        if (out_.size() < bound)
            out_.resize(bound);
        n = ZSTD_compressCCtx(static_cast<ZSTD_CCtx *>(context_), out_.data(), out_.size(),
                              raw_.constData(), static_cast<size_t>(raw_.size()), Level);
    }
    if (n > 0 && !ZSTD_isError(n) && n < static_cast<size_t>(raw_.size())) {
        p.compressed = true;
        p.data = QByteArray(out_.data(), static_cast<qsizetype>(n));
    } else {
        p.data = QByteArray(raw_.constData(), raw_.size());
        // While compressing, offsets_ is never filled, so a raw fallback pack carries no offsets
        // and RowStore has to walk it to find its rows.
        if (!context_) {
            // Read as they lie, without a pass to find the rows again.
            p.offsets = offsets_;
            offsets_.clear();
        }
    }
    // Counts stored bytes, compressed or raw; Reader compares this with MaxBytes.
    packedBytes_ += static_cast<size_t>(p.data.size());
    closed_.push_back(std::move(p));
    raw_.truncate(0); // keeps the buffer for the next pack
    rawRows_ = 0;
}

// rows_ restarts at the open pack's row count, which is 0 when flush() was called just before, as
// Reader does.
std::vector<Pack> Packer::take()
{
    std::vector<Pack> out;
    out.swap(closed_);
    rows_ = rawRows_;
    packedBytes_ = 0;
    return out;
}

// ---- RowStore

size_t RowStore::byteSize() const
{
    // An estimate: the stored bytes counted by append, the Pack structs the vector has room for,
    // and each cache slot's buffer and offset table.
    size_t n = packedBytes_ + packs_.capacity() * sizeof(Pack);
    for (const Unpacked &u : cache_)
        n += u.capacity + u.offsets.capacity() * sizeof(quint32);
    return n;
}

void RowStore::append(Pack pack)
{
    // Empty packs are dropped, so every held pack covers at least one row, which find()'s search
    // relies on.
    if (pack.rows <= 0)
        return;
    // Rows are numbered from 0 across packs: with packs of 256 and 1024 rows, the second covers
    // rows 256 to 1279.
    pack.firstRow = rows_;
    rows_ += pack.rows;
    // QByteArray's own header and the allocator's beside the bytes.
    packedBytes_ +=
        static_cast<size_t>(pack.data.capacity()) + 32 + pack.offsets.capacity() * sizeof(quint32);
    packs_.push_back(std::move(pack));
}

void RowStore::clear()
{
    packs_.clear();
    rows_ = 0;
    packedBytes_ = 0;
    last_ = 0;
    // Slots are emptied too; otherwise a slot would still match a pack index that later appends
    // reuse, and would return old rows.
    for (Unpacked &u : cache_)
        u = Unpacked();
}

// Returns the index of the pack holding row, or -1 outside 0..rows_-1. The pack of the previous
// look-up is tried first, then a binary search on firstRow.
long RowStore::find(int row) const
{
    if (row < 0 || row >= rows_)
        return -1;
    if (last_ < packs_.size()) {
        const Pack &p = packs_[last_];
        if (row >= p.firstRow && row < p.firstRow + p.rows)
            return static_cast<long>(last_);
    }
    const auto it = std::upper_bound(packs_.begin(), packs_.end(), row,
                                     [](int r, const Pack &p) { return r < p.firstRow; });
    // upper_bound finds the first pack that starts after row, and the one before it holds the row.
    // For packs starting at 0, 1024 and 2048, row 1500 gives 2, so pack 1. The first pack starts
    // at 0, so the result never falls before begin.
    last_ = static_cast<size_t>(it - packs_.begin()) - 1;
    return static_cast<long>(last_);
}

// A hit needs the same column count as well, because the row starts depend on it. Returns nullptr
// when the pack cannot be decompressed or its cells overrun it.
const RowStore::Unpacked *RowStore::unpack(long pack, int columns) const
{
    Unpacked *slot = &cache_[0];
    // A single pass looks for a hit and also picks the least recently used slot to overwrite; a
    // never-used slot has used 0.
    for (Unpacked &u : cache_) {
        if (u.pack == pack && u.columns == columns) {
            u.used = ++clock_;
            return &u;
        }
        if (u.used < slot->used)
            slot = &u;
    }
    const Pack &p = packs_[static_cast<size_t>(pack)];
    // The slot is marked empty before it is refilled, so a failure below leaves a slot that no
    // look-up matches.
    slot->pack = -1;
    if (p.compressed) {
        // The buffer is only ever enlarged, and byteSize counts this capacity.
        if (slot->capacity < p.size) {
            slot->bytes.reset(new char[p.size]);
            slot->capacity = p.size;
        }
        // One decompression context per calling thread, created on first use and freed when that
        // thread ends.
        thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx *)> context(ZSTD_createDCtx(),
                                                                                 ZSTD_freeDCtx);
        if (!context)
            return nullptr;
        const size_t n =
            ZSTD_decompressDCtx(context.get(), slot->bytes.get(), p.size, p.data.constData(),
                                static_cast<size_t>(p.data.size()));
        // Anything but exactly size bytes back counts as a failure.
        if (ZSTD_isError(n) || n != p.size)
            return nullptr;
        slot->base = slot->bytes.get();
    } else {
        // An uncompressed pack is read in place, without a copy.
        slot->base = p.data.constData();
    }
    // Where each row starts, walking the cells; a pack that does not hold its rows whole
    // is refused rather than read beyond its end.
    slot->offsets.resize(static_cast<size_t>(p.rows));
    const char *const begin = slot->base;
    const char *const end = begin + p.size;
    const char *q = begin;
    // Each cell needs a complete length and then that many bytes before end. A length n covers the
    // bytes plus the NUL, so q += n lands on the next length.
    for (int r = 0; r < p.rows; ++r) {
        slot->offsets[static_cast<size_t>(r)] = static_cast<quint32>(q - begin);
        for (int i = 0; i < columns; ++i) {
            quint32 n;
            q = getLength(q, end, &n);
            if (!q || static_cast<size_t>(end - q) < n)
                return nullptr;
            q += n;
        }
    }
    // The slot claims the pack only now, once every row start has been checked.
    slot->pack = pack;
    slot->columns = columns;
    slot->used = ++clock_;
    return slot;
}

// Cells point into the pack's own data or into a cache slot. An uncompressed pack with one offset
// per row is read directly; any other pack goes through unpack.
bool RowStore::decode(int row, int columns, const char **cells, unsigned long *lengths) const
{
    const long pack = find(row);
    if (pack < 0)
        return false;
    const Pack &p = packs_[static_cast<size_t>(pack)];
    const char *q = nullptr;
    if (!p.compressed && p.offsets.size() == static_cast<size_t>(p.rows)) {
        q = p.data.constData() + p.offsets[static_cast<size_t>(row - p.firstRow)];
    } else {
        const Unpacked *u = unpack(pack, columns);
        if (!u)
            return false;
        q = u->base + u->offsets[static_cast<size_t>(row - p.firstRow)];
    }
    for (int i = 0; i < columns; ++i) {
        quint32 n;
        // Uses the unchecked getLength: the row start was either recorded by the packer or checked
        // by unpack.
        q = getLength(q, &n);
        // For 0x03 'a' 'b' 0x00 the cell points at 'a' with length 2, and q moves past the NUL to
        // the next length.
        if (n == 0) {
            cells[i] = nullptr;
            lengths[i] = 0;
        } else {
            cells[i] = q;
            lengths[i] = n - 1;
            q += n; // the bytes and their NUL
        }
    }
    return true;
}

// ---- Reader

Reader::Reader(QObject *parent)
    : QObject(parent)
{
}

Reader::~Reader()
{
    cancel();
}

void Reader::join()
{
    if (thread_.joinable())
        thread_.join();
}

// cancel_ is set before mariadb_cancel, so the fetch loop stops even between server waits. handle_
// is read under mutex_, which closeHandle also takes before closing, so a closed handle is never
// cancelled.
void Reader::cancel()
{
    cancel_ = true;
    {
        // A worker waiting for the server is woken at once: its reads fail from now on.
        std::lock_guard<std::mutex> lock(mutex_);
        if (handle_)
            mariadb_cancel(handle_);
    }
    // Once the worker is joined nothing delivers any more, so clearing the queue and notified_
    // leaves the reader ready for a new start().
    join();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    notified_ = false;
}

// Unlike cancel(), this does not join and keeps the queue; notify_all wakes a thread blocked in
// waitForMore, whose wait condition checks cancel_.
void Reader::interrupt()
{
    cancel_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handle_)
            mariadb_cancel(handle_);
    }
    more_.notify_all();
}

namespace {
// Readers let go whose worker has not been joined yet.
std::mutex letGoMutex;
std::vector<Reader *> letGo;
// The routine that reaps leftover readers at the application's end is registered only once.
bool reapsAtEnd = false;
} // namespace

void Reader::dispose(std::unique_ptr<Reader> reader)
{
    if (!reader)
        return;
    Reader *r = reader.release();
    r->interrupt();
    {
        std::lock_guard<std::mutex> lock(letGoMutex);
        letGo.push_back(r);
        if (!reapsAtEnd) {
            reapsAtEnd = true;
            qAddPostRoutine(&Reader::reapAll);
        }
    }
    // Exactly one side posts the reap. Here letGo_ is set and ended_ read under the reader's
    // mutex, while run() sets ended_ and reads letGo_ under the same mutex. A thread that never
    // started or was already joined is not joinable and counts as ended.
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->letGo_ = true;
        ended = r->ended_ || !r->thread_.joinable();
    }
    // A worker that ended before it was let go posts nothing: reaped from here.
    if (ended)
        QMetaObject::invokeMethod(
            r, [r] { reap(r); }, Qt::QueuedConnection);
}

int Reader::lettingGo()
{
    std::lock_guard<std::mutex> lock(letGoMutex);
    return static_cast<int>(letGo.size());
}

// A reader no longer listed, because reapAll took it or an earlier reap removed it, is left alone,
// so an extra queued reap does nothing.
void Reader::reap(Reader *reader)
{
    {
        std::lock_guard<std::mutex> lock(letGoMutex);
        const auto it = std::find(letGo.begin(), letGo.end(), reader);
        if (it == letGo.end())
            return;
        letGo.erase(it);
    }
    // The worker has ended or is about to return: the join does not wait.
    reader->join();
    delete reader;
}

// Swaps the list out under the lock, so the joins below run without holding letGoMutex, and a
// queued reap that comes later finds nothing to remove.
void Reader::reapAll()
{
    std::vector<Reader *> left;
    {
        std::lock_guard<std::mutex> lock(letGoMutex);
        left.swap(letGo);
    }
    // Each was told to stop; one still connecting ends within its connect time-out.
    for (Reader *r : left) {
        r->join();
        delete r;
    }
}

// Cancels and joins any previous read first, so only one worker at a time uses this reader's
// members.
void Reader::start(const ConnectionSettings &settings, bool noBackslashEscapes,
                   const QByteArray &statementUtf8, const QString &shownStatement, bool compress)
{
    cancel();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fields_.clear();
        haveFields_ = false;
        error_.clear();
        notified_ = false;
    }
    // Reset before the thread starts, so isRunning() is true at once and the new worker does not
    // see the old cancel.
    cancel_ = false;
    done_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = false;
    }
    // run takes its arguments by value, so the worker gets copies of the settings, the statement
    // and the shown text.
    thread_ = std::thread(&Reader::run, this, settings, noBackslashEscapes, statementUtf8,
                          shownStatement, compress);
}

// Resetting notified_ lets the next deliver post ready() again, so at most one ready() is pending
// between takes, however many packs arrive.
std::vector<Pack> Reader::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = false;
    std::vector<Pack> out;
    out.swap(queue_);
    return out;
}

bool Reader::hasFields()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return haveFields_;
}

std::vector<FieldMeta> Reader::fields()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fields_;
}

// done_ alone is not enough: the read is finished only once the owner has taken every queued pack.
bool Reader::finished()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_ && queue_.empty();
}

Error Reader::error()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void Reader::waitForMore()
{
    std::unique_lock<std::mutex> lock(mutex_);
    more_.wait(lock, [this] { return !queue_.empty() || done_ || cancel_; });
}

// notify_all runs after the lock is released. ready() is queued to the reader's own thread, and
// only when nothing was pending.
void Reader::deliver(std::vector<Pack> packs, bool last)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Pack &p : packs)
            queue_.push_back(std::move(p));
        if (last)
            done_ = true;
        if (!notified_ && (!queue_.empty() || last)) {
            notified_ = true;
            notify = true;
        }
    }
    more_.notify_all();
    if (notify)
        QMetaObject::invokeMethod(this, &Reader::ready, Qt::QueuedConnection);
}

// Runs on the worker thread. ended_ is set under mutex_ so that dispose() can tell whether it or
// this side must post the reap.
void Reader::run(ConnectionSettings settings, bool noBackslashEscapes, QByteArray statement,
                 QString shown, bool compress)
{
    read(settings, noBackslashEscapes, statement, shown, compress);
    bool letGo = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        letGo = letGo_;
    }
    // A reader let go is joined and deleted by its own thread once the worker returns.
    if (letGo)
        QMetaObject::invokeMethod(
            this, [this] { reap(this); }, Qt::QueuedConnection);
}

// Every exit path closes the handle, makes a last delivery so that done_ is set and waiters wake,
// and calls mysql_thread_end to match mysql_thread_init.
void Reader::read(const ConnectionSettings &settings, bool noBackslashEscapes,
                  const QByteArray &statement, const QString &shown, bool compress)
{
    mysql_thread_init();
    MYSQL *h = mysql_init(nullptr);
    // Closes the connection; cancel() no longer reaches it afterwards.
    auto closeHandle = [this, &h] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handle_ = nullptr;
        }
        mysql_close(h);
    };
    // Stores the error, then delivers an empty last batch, so the owner sees finished() with
    // error() set.
    auto fail = [&](const Error &e) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = e;
        }
        deliver({}, true);
    };
    if (!h) {
        fail(handleError(nullptr, shown));
        mysql_thread_end();
        return;
    }
    // The time-outs of the shared connection; zero or less would mean no limit.
    const unsigned connectTimeout =
        static_cast<unsigned>(std::max(1, settings.connectTimeoutSeconds));
    const unsigned readTimeout = static_cast<unsigned>(std::max(1, settings.readTimeoutSeconds));
    const unsigned writeTimeout = static_cast<unsigned>(std::max(1, settings.writeTimeoutSeconds));
    mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // The session's character set is utf8mb4, matching the UTF-8 statement bytes and the UTF-8
    // decoding of column names below.
    mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = settings.host.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    // An empty database name is passed as nullptr, so the session starts with no default database.
    if (!mysql_real_connect(h, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(),
                            static_cast<unsigned>(settings.port), nullptr, 0)) {
        fail(handleError(h, shown));
        closeHandle();
        mysql_thread_end();
        return;
    }
    {
        // handle_ is set only after connecting. A cancel() that arrived during the connect found
        // it null and could not reach the server, so cancel_ is checked right after.
        std::lock_guard<std::mutex> lock(mutex_);
        handle_ = h;
    }
    if (cancel_) {
        closeHandle();
        deliver({}, true);
        mysql_thread_end();
        return;
    }
    // The values were escaped for the shared session's mode: read them the same way.
    const bool mine = (h->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
    // server_status tells whether the new session already has the mode. To remove it,
    // 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES' is wrapped in commas, the flag with its commas
    // becomes one comma, and trimming leaves 'STRICT_TRANS_TABLES'.
    if (mine != noBackslashEscapes) {
        const char *mode = noBackslashEscapes
            ? "SET SESSION sql_mode=CONCAT_WS(',', @@sql_mode, 'NO_BACKSLASH_ESCAPES')"
            : "SET SESSION sql_mode=TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@sql_mode, ','),"
              " ',NO_BACKSLASH_ESCAPES,', ','))";
        if (mysql_query(h, mode) != 0) {
            fail(handleError(h, shown));
            closeHandle();
            mysql_thread_end();
            return;
        }
    }
    if (mysql_real_query(h, statement.constData(), static_cast<unsigned long>(statement.size())) !=
        0) {
        fail(handleError(h, shown));
        closeHandle();
        mysql_thread_end();
        return;
    }
    // mysql_use_result fetches rows one at a time instead of buffering the whole result. A null
    // result with no fields is a statement without rows; with fields, it is an error.
    MYSQL_RES *res = mysql_use_result(h);
    if (!res) {
        if (mysql_field_count(h) != 0)
            fail(handleError(h, shown));
        else
            deliver({}, true); // a statement without rows
        closeHandle();
        mysql_thread_end();
        return;
    }
    // Column descriptions are stored once, before any row is delivered, so hasFields() is true by
    // the first ready() that carries rows.
    const unsigned columns = mysql_num_fields(res);
    {
        MYSQL_FIELD *fs = mysql_fetch_fields(res);
        std::vector<FieldMeta> meta(columns);
        for (unsigned i = 0; i < columns; ++i) {
            meta[i].name = QString::fromUtf8(fs[i].name, static_cast<qsizetype>(fs[i].name_length));
            meta[i].type = fs[i].type;
            meta[i].decimals = fs[i].decimals;
            meta[i].charsetnr = fs[i].charsetnr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        fields_ = std::move(meta);
        haveFields_ = true;
    }

    // Packs are compressed (when asked) here, on the reader's thread, as they fill.
    Packer packer(compress);
    // After each hand-over the threshold grows fourfold, 256, 1024, 4096, 16384, then stays at
    // 65536 rows.
    int limit = FirstRows;
    auto since = std::chrono::steady_clock::now();
    bool cancelled = false;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // Checked once per fetched row, so a cancel stops the loop at the next row.
        if (cancel_.load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        packer.add(row, mysql_fetch_lengths(res), columns);
        const int rows = packer.rows();
        // The clock is read only on every 64th row. Flushing closes the open pack even when it is
        // short, so early packs hold fewer than PackRows rows.
        if (rows >= limit || packer.packedBytes() >= MaxBytes ||
            ((rows & 63) == 0 && std::chrono::steady_clock::now() - since >= MaxDelay)) {
            packer.flush();
            deliver(packer.take(), false);
            limit = std::min(limit * 4, MaxRows);
            since = std::chrono::steady_clock::now();
        }
    }
    if (cancelled) {
        // Make the rest of the result fail at once instead of reading it to the end.
        mariadb_cancel(h);
        mysql_free_result(res);
        closeHandle();
        // Rows fetched since the last hand-over are dropped; the owner only sees the read end.
        deliver({}, true);
        mysql_thread_end();
        return;
    }
    // A fetch error ends the loop just as the end of the result does. The error is stored, yet the
    // rows read so far are still delivered below.
    if (mysql_errno(h) != 0) {
        const Error e = handleError(h, shown);
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = e;
    }
    mysql_free_result(res);
    closeHandle();
    // The final flush closes the short last pack, and the last flag marks the read done.
    packer.flush();
    deliver(packer.take(), true);
    mysql_thread_end();
}

} // namespace db::stream
