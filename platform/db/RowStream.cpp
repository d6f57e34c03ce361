#include "platform/db/RowStream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace db::stream {

namespace {
// Rows in the first chunk: a screenful and more, so the grid shows its first rows early.
constexpr int FirstChunkRows = 256;
// Later chunks grow up to this many rows, or are handed over after MaxChunkDelay.
constexpr int MaxChunkRows = 65536;
constexpr qsizetype MaxChunkBytes = 64 << 20;
constexpr auto MaxChunkDelay = std::chrono::milliseconds(40);

inline void putLength(QByteArray &out, quint32 v)
{
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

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

// ---- RowStore

void RowStore::append(std::unique_ptr<Chunk> chunk)
{
    if (!chunk || chunk->rows() == 0)
        return;
    chunk->firstRow = rows_;
    rows_ += chunk->rows();
    bytes_ +=
        static_cast<size_t>(chunk->bytes.capacity()) + chunk->offsets.capacity() * sizeof(quint32);
    chunks_.push_back(std::move(chunk));
}

void RowStore::clear()
{
    chunks_.clear();
    rows_ = 0;
    bytes_ = 0;
    last_ = 0;
}

const Chunk *RowStore::find(int row) const
{
    if (row < 0 || row >= rows_)
        return nullptr;
    if (last_ < chunks_.size()) {
        const Chunk *c = chunks_[last_].get();
        if (row >= c->firstRow && row < c->firstRow + c->rows())
            return c;
    }
    const auto it =
        std::upper_bound(chunks_.begin(), chunks_.end(), row,
                         [](int r, const std::unique_ptr<Chunk> &c) { return r < c->firstRow; });
    last_ = static_cast<size_t>(it - chunks_.begin()) - 1;
    return chunks_[last_].get();
}

bool RowStore::decode(int row, int columns, const char **cells, unsigned long *lengths) const
{
    const Chunk *c = find(row);
    if (!c)
        return false;
    const char *p = c->bytes.constData() + c->offsets[static_cast<size_t>(row - c->firstRow)];
    for (int i = 0; i < columns; ++i) {
        quint32 n;
        p = getLength(p, &n);
        if (n == 0) {
            cells[i] = nullptr;
            lengths[i] = 0;
        } else {
            cells[i] = p;
            lengths[i] = n - 1;
            p += n; // the bytes and their NUL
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

void Reader::cancel()
{
    cancel_ = true;
    {
        // A worker waiting for the server is woken at once: its reads fail from now on.
        std::lock_guard<std::mutex> lock(mutex_);
        if (handle_)
            mariadb_cancel(handle_);
    }
    join();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    notified_ = false;
}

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

void Reader::start(const ConnectionSettings &settings, bool noBackslashEscapes,
                   const QByteArray &statementUtf8, const QString &shownStatement)
{
    cancel();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fields_.clear();
        haveFields_ = false;
        error_.clear();
        notified_ = false;
    }
    cancel_ = false;
    done_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = false;
    }
    thread_ = std::thread(&Reader::run, this, settings, noBackslashEscapes, statementUtf8,
                          shownStatement);
}

std::vector<std::unique_ptr<Chunk>> Reader::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = false;
    std::vector<std::unique_ptr<Chunk>> out;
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

void Reader::deliver(std::unique_ptr<Chunk> chunk, bool last)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (chunk && chunk->rows() > 0)
            queue_.push_back(std::move(chunk));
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

void Reader::run(ConnectionSettings settings, bool noBackslashEscapes, QByteArray statement,
                 QString shown)
{
    read(settings, noBackslashEscapes, statement, shown);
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

void Reader::read(const ConnectionSettings &settings, bool noBackslashEscapes,
                  const QByteArray &statement, const QString &shown)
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
    auto fail = [&](const Error &e) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = e;
        }
        deliver(nullptr, true);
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
    mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = settings.host.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    if (!mysql_real_connect(h, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(),
                            static_cast<unsigned>(settings.port), nullptr, 0)) {
        fail(handleError(h, shown));
        closeHandle();
        mysql_thread_end();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handle_ = h;
    }
    if (cancel_) {
        closeHandle();
        deliver(nullptr, true);
        mysql_thread_end();
        return;
    }
    // The values were escaped for the shared session's mode: read them the same way.
    const bool mine = (h->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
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
    MYSQL_RES *res = mysql_use_result(h);
    if (!res) {
        if (mysql_field_count(h) != 0)
            fail(handleError(h, shown));
        else
            deliver(nullptr, true); // a statement without rows
        closeHandle();
        mysql_thread_end();
        return;
    }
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

    int limit = FirstChunkRows;
    auto chunk = std::make_unique<Chunk>();
    chunk->offsets.reserve(static_cast<size_t>(limit));
    auto since = std::chrono::steady_clock::now();
    bool cancelled = false;
    qsizetype bytesPerRow = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        if (cancel_.load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        const unsigned long *lengths = mysql_fetch_lengths(res);
        chunk->offsets.push_back(static_cast<quint32>(chunk->bytes.size()));
        for (unsigned i = 0; i < columns; ++i) {
            if (!row[i]) {
                putLength(chunk->bytes, 0);
                continue;
            }
            putLength(chunk->bytes, static_cast<quint32>(lengths[i] + 1));
            chunk->bytes.append(row[i], static_cast<qsizetype>(lengths[i]));
            chunk->bytes.append('\0');
        }
        if (chunk->rows() >= limit || chunk->bytes.size() >= MaxChunkBytes ||
            ((chunk->rows() & 63) == 0 &&
             std::chrono::steady_clock::now() - since >= MaxChunkDelay)) {
            bytesPerRow = chunk->bytes.size() / chunk->rows() + 1;
            chunk->bytes.squeeze();
            deliver(std::move(chunk), false);
            limit = std::min(limit * 4, MaxChunkRows);
            chunk = std::make_unique<Chunk>();
            chunk->offsets.reserve(static_cast<size_t>(limit));
            chunk->bytes.reserve(std::min<qsizetype>(bytesPerRow * limit, MaxChunkBytes));
            since = std::chrono::steady_clock::now();
        }
    }
    if (cancelled) {
        // Make the rest of the result fail at once instead of reading it to the end.
        mariadb_cancel(h);
        mysql_free_result(res);
        closeHandle();
        deliver(nullptr, true);
        mysql_thread_end();
        return;
    }
    if (mysql_errno(h) != 0) {
        const Error e = handleError(h, shown);
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = e;
    }
    mysql_free_result(res);
    closeHandle();
    chunk->bytes.squeeze();
    deliver(std::move(chunk), true);
    mysql_thread_end();
}

} // namespace db::stream
