// "자료 미리보기" against reading the whole file; run through bench/preview/run, which makes
// the files (bench_imports prepare) and runs each measurement in a process of its own.
//
//   bench_preview preview FILE   the head read, the columns proposed, the dialog shown;
//                                prints seconds, peak MB and the lines shown
//   bench_preview whole FILE     the reference: a workbook converted to comma-separated
//                                text, a text file read into the loader's lines, as
//                                "자료추가" does before the load; prints seconds and peak MB
//   bench_preview show FILE      shows the dialog for 10 s on the display (screenshots)

#include "campaign/TfmImportColumns.h"
#include "import/BulkImport.h"
#include "import/ColumnPreview.h"
#include "import/SheetImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

double peakMegabytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

import::FileKind kindOf(const QString &path){return import::fileKindOf(path);
} // namespace

int preview(const QString &path)
{
    QElapsedTimer t;
    t.start();
    import::Preview p = import::readPreview(path, kindOf(path));
    if (!p.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(p.error));
        return 1;
    }
    import::proposeColumns(&p, std::nullopt);
    TfmImportColumns dialog(p, QFileInfo(path).fileName());
    dialog.show();
    QApplication::processEvents();
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("%.3f %.0f %lld\n", seconds, peakMegabytes(), qint64(p.lines.size()));
    return 0;
}

int whole(const QString &path)
{
    QTemporaryDir dir;
    QElapsedTimer t;
    t.start();
    QString text = path;
    if (kindOf(path) == import::FileKind::Sheet) {
        text = dir.filePath(QStringLiteral("whole.csv"));
        const import::SheetConversion c = import::convertSheet(path, text);
        if (!c.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(import::sheetErrorText(c.error, text)));
            return 1;
        }
    }
    import::BulkImport reader(nullptr, import::Options());
    if (!reader.readFile(text))
        return 1;
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("%.3f %.0f %lld\n", seconds, peakMegabytes(), reader.lineCount());
    return 0;
}

int show(const QString &path)
{
    import::Preview p = import::readPreview(path, kindOf(path));
    if (!p.ok)
        return 1;
    import::proposeColumns(&p, std::nullopt);
    TfmImportColumns dialog(p, QFileInfo(path).fileName());
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    dialog.exec();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shown = argc >= 2 && QByteArray(argv[1]) == "show";
    if (!shown)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 3 && shown)
        return show(a.at(2));
    if (a.size() >= 3 && a.at(1) == QLatin1String("preview"))
        return preview(a.at(2));
    if (a.size() >= 3 && a.at(1) == QLatin1String("whole"))
        return whole(a.at(2));
    std::fprintf(stderr, "usage: bench_preview preview|whole FILE\n");
    return 2;
}
