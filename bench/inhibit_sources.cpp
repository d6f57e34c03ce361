// Benchmark of the do-not-call sources; run through bench/run_inhibit_sources, which
// starts a private server. Loads ROWS numbers as a new source, then replaces the source
// with a file that differs in 10 % of its numbers (ROWS/10 gone, ROWS/10 new), each as
// the list window does it (the file into the stage, then the merge in one transaction),
// and the same first file as a plain import without a source, as a reference.
//
//   bench_inhibit_sources ROWS DIR
// prints the seconds of each and the ratio replace / fresh.

#include "import/BulkImport.h"
#include "inhibit/InhibitSources.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "support/DbFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

bool exec(db::Connection &c, const QString &sql)
{
    db::Command cmd(&c);
    if (!cmd.execute(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(cmd.lastError().message));
        return false;
    }
    return true;
}

QByteArray number(qint64 i)
{
    // Spread over the number space, so that neither file is in index order.
    return "010" + QByteArray::number(10000000 + (i * 7919) % 89999999).rightJustified(8, '0');
}

bool writeFile(const QString &path, qint64 from, qint64 to)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (qint64 i = from; i < to; ++i) {
        chunk += number(i);
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return f.error() == QFileDevice::NoError;
}

// The file into the stage, then the merge, as the loader window does it; seconds, or -1.
double load(db::Connection &c, const QString &path, bool replace, inhibit::MergeResult *out)
{
    QElapsedTimer t;
    t.start();
    db::Error error;
    if (!inhibit::createStage(&c, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        return -1;
    }
    import::Options o;
    o.target = import::Target::Inhibit;
    o.table = inhibit::stageTable();
    import::BulkImport b(&c, o);
    if (!b.readFile(path))
        return -1;
    const import::Result &r = b.run([](const import::Step &) { return true; });
    if (r.failed) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error.message));
        return -1;
    }
    *out = inhibit::mergeStage(&c, {QStringLiteral("국가 수신거부 목록"), QDate(), 30}, replace);
    inhibit::dropStage(&c);
    if (!out->ok) {
        std::fprintf(stderr, "%s\n", qPrintable(out->error.message));
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        std::fprintf(stderr, "bench_inhibit_sources ROWS DIR\n");
        return 2;
    }
    const qint64 rows = a.at(1).toLongLong();
    const QString dir = a.at(2);
    testsupport::DbFixture fx(QStringLiteral("bench"));
    if (!fx.recreate()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.lastError()));
        return 1;
    }
    QDir().mkpath(dir);
    const QString first = dir + QStringLiteral("/first.txt");
    const QString second = dir + QStringLiteral("/second.txt");
    if (!writeFile(first, 0, rows) || !writeFile(second, rows / 10, rows + rows / 10))
        return 1;
    db::Connection c;
    // The console's own settings: the statements must fit its read time-out too.
    if (!c.open(fx.serverSettings())) {
        std::fprintf(stderr, "%s\n", qPrintable(c.lastError().message));
        return 1;
    }

    // Reference: the same file as a plain import into the list, without a source.
    if (!exec(c, QStringLiteral("TRUNCATE TABLE inhibit")))
        return 1;
    QElapsedTimer t;
    t.start();
    {
        import::Options o;
        o.target = import::Target::Inhibit;
        import::BulkImport b(&c, o);
        if (!b.readFile(first) || b.run([](const import::Step &) { return true; }).failed)
            return 1;
    }
    const double plain = t.nsecsElapsed() / 1e9;

    if (!exec(c, QStringLiteral("TRUNCATE TABLE inhibit")) ||
        !exec(c, QStringLiteral("TRUNCATE TABLE inhibit_member")) ||
        !exec(c, QStringLiteral("DELETE FROM inhibit_source")))
        return 1;
    inhibit::MergeResult fresh, replaced;
    const double freshSeconds = load(c, first, false, &fresh);
    if (freshSeconds < 0)
        return 1;
    const double replaceSeconds = load(c, second, true, &replaced);
    if (replaceSeconds < 0)
        return 1;
    std::printf("plain import (no source)  %7.2f s  rows %lld\n", plain, rows);
    std::printf("fresh source import       %7.2f s  added %lld  listed %lld  (%.2fx plain)\n",
                freshSeconds, fresh.added, fresh.entered, freshSeconds / plain);
    std::printf("replace, 10 %% differing   %7.2f s  added %lld  removed %lld\n", replaceSeconds,
                replaced.added, replaced.removed);
    std::printf("replace / fresh           %7.2fx (goal <= 1.5x)\n", replaceSeconds / freshSeconds);
    return 0;
}
