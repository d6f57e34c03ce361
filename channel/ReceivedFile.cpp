#include "channel/ReceivedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace channel {

namespace {

bool isDeviceName(const QString &name)
{
    // The part before the first dot counts: "con.wav" is the console device too.
    const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return base.at(3) >= QLatin1Char('0') && base.at(3) <= QLatin1Char('9');
    return false;
}

} // namespace

bool isPortableName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !isDeviceName(name);
}

ReceivedPath confineReceivedPath(const QString &workingFolder, const QString &directory,
                                 const QString &fileName)
{
    ReceivedPath out;
    out.joined = directory + fileName;
    auto refuse = [&out](const QString &why) {
        out.refusal = why;
        return out;
    };
    if (fileName.isEmpty())
        return refuse(QStringLiteral("화일 이름이 없습니다."));
    if (out.joined.contains(QLatin1Char('\\')))
        return refuse(QStringLiteral("경로에 역슬래시(\\)가 있습니다."));
    if (out.joined.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("작업폴더 밖의 절대경로입니다."));
    if (out.joined.size() >= 2 && out.joined.at(1) == QLatin1Char(':'))
        return refuse(QStringLiteral("드라이브 문자가 있는 경로입니다."));
    QStringList parts;
    for (const QString &part : out.joined.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refuse(QStringLiteral("작업폴더 밖을 가리키는 경로(..)입니다."));
        if (!isPortableName(part))
            return refuse(QStringLiteral("사용할 수 없는 이름[%1]이 있습니다.").arg(part));
        parts.append(part);
    }
    // The last part names the file itself, never a folder such as "." or "".
    if (!isPortableName(out.joined.section(QLatin1Char('/'), -1)) || parts.isEmpty())
        return refuse(QStringLiteral("화일 이름이 없습니다."));

#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive; // the folder's name as the system sees it
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // Only two places receive files: the announcement folder, and the working folder
    // itself for the program update and its signature.
    if (parts.size() >= 2 && parts.first().compare(mentFolderName(), cs) == 0) {
        out.kind = ReceivedKind::Announcement;
    } else if (parts.size() == 1 &&
               parts.first().compare(QLatin1String("update.exe"), Qt::CaseInsensitive) == 0) {
        out.kind = ReceivedKind::Program;
    } else if (parts.size() == 1 &&
               parts.first().compare(QLatin1String("update.exe.sig"), Qt::CaseInsensitive) == 0) {
        out.kind = ReceivedKind::Signature;
    } else {
        out.misplaced = true;
        return refuse(QStringLiteral("받은 화일은 ./ment/ 폴더 안에만 저장합니다."));
    }
    out.absolute = QDir(workingFolder).absoluteFilePath(parts.join(QLatin1Char('/')));
    return out;
}

#ifdef Q_OS_WIN

namespace {

bool isLink(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction() || info.isShortcut();
}

} // namespace

QString storeReceivedFile(const QString &workingFolder, const QString &path, const QByteArray &data,
                          const std::function<void()> &beforeWrite)
{
    const QString base = QDir(workingFolder).absolutePath();
    const QString relative = QDir(base).relativeFilePath(QDir(base).absoluteFilePath(path));
    QStringList parts = relative.split(QLatin1Char('/'));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || parts.contains(QLatin1String("..")))
        return QStringLiteral("작업폴더 밖의 경로입니다.");
    const QString fileName = parts.takeLast();

    // Walked from the working folder down, each step checked before the next is made:
    // a link on the way (to a folder outside, or even inside) is never followed.
    QString folder = base;
    QString shown = QStringLiteral("."); // told relative to the working folder
    for (const QString &part : std::as_const(parts)) {
        const QString next = folder + QLatin1Char('/') + part;
        shown += QLatin1Char('/') + part;
        const QFileInfo info(next);
        if (isLink(info))
            return QStringLiteral("폴더[%1]가 링크입니다.").arg(QDir::toNativeSeparators(shown));
        if (!info.exists() && !QDir(folder).mkdir(part))
            return QStringLiteral("폴더[%1]를 만들 수 없습니다.")
                .arg(QDir::toNativeSeparators(shown));
        if (!QFileInfo(next).isDir() || isLink(QFileInfo(next)))
            return QStringLiteral("폴더[%1]를 만들 수 없습니다.")
                .arg(QDir::toNativeSeparators(shown));
        folder = next;
    }
    const QString target = folder + QLatin1Char('/') + fileName;
    const QFileInfo targetInfo(target);
    if (isLink(targetInfo) || (targetInfo.exists() && !targetInfo.isFile()))
        return QStringLiteral("같은 이름의 폴더나 링크가 있습니다.");
    if (beforeWrite)
        beforeWrite();

    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

#else

namespace {

// A folder opened relative to another, never through a link; closed with the object.
struct Fd
{
    int fd = -1;
    explicit Fd(int f = -1)
        : fd(f)
    {
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void reset(int f)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
};

int openFolderAt(int parent, const QByteArray &name)
{
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

QString storeReceivedFile(const QString &workingFolder, const QString &path, const QByteArray &data,
                          const std::function<void()> &beforeWrite)
{
    const QString base = QDir(workingFolder).absolutePath();
    const QString relative = QDir(base).relativeFilePath(QDir(base).absoluteFilePath(path));
    QStringList parts = relative.split(QLatin1Char('/'));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || parts.contains(QLatin1String("..")))
        return QStringLiteral("작업폴더 밖의 경로입니다.");
    const QString fileName = parts.takeLast();

    // Each folder is opened relative to the one above it, from the working folder down,
    // without following a link (O_NOFOLLOW), and the file is made relative to the last:
    // what was checked is what is written to, even if a link is swapped in meanwhile.
    Fd dir(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return QStringLiteral("작업폴더를 열 수 없습니다: %1").arg(qt_error_string(errno));
    QString shown = QStringLiteral("."); // told relative to the working folder
    for (const QString &part : std::as_const(parts)) {
        shown += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        int next = openFolderAt(dir.fd, name);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(dir.fd, name.constData(), 0777) != 0 && errno != EEXIST)
                return QStringLiteral("폴더[%1]를 만들 수 없습니다.")
                    .arg(QDir::toNativeSeparators(shown));
            next = openFolderAt(dir.fd, name);
        }
        if (next < 0) {
            struct stat st;
            if (::fstatat(dir.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return QStringLiteral("폴더[%1]가 링크입니다.")
                    .arg(QDir::toNativeSeparators(shown));
            return QStringLiteral("폴더[%1]를 만들 수 없습니다.")
                .arg(QDir::toNativeSeparators(shown));
        }
        dir.reset(next);
    }
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st;
    if (::fstatat(dir.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("같은 이름의 폴더나 링크가 있습니다.");
    if (beforeWrite)
        beforeWrite();

    // Written whole under a temporary name beside it, then renamed over the old file in
    // one step: a failed write never leaves a half file or harms the old one. (renameat
    // replaces a link put there meanwhile; it never writes through it.)
    QByteArray temp;
    Fd file;
    for (int i = 0; i < 100 && file.fd < 0; ++i) {
        temp = "." + name.left(200) + "." +
            QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        file.reset(::openat(dir.fd, temp.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.fd < 0 && errno != EEXIST)
            break;
    }
    if (file.fd < 0)
        return QStringLiteral("화일을 만들 수 없습니다: %1").arg(qt_error_string(errno));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(file.fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = qt_error_string(n < 0 ? errno : ENOSPC);
            ::unlinkat(dir.fd, temp.constData(), 0);
            return why;
        }
        done += n;
    }
    if (::fsync(file.fd) != 0 || ::close(std::exchange(file.fd, -1)) != 0) {
        const QString why = qt_error_string(errno);
        ::unlinkat(dir.fd, temp.constData(), 0);
        return why;
    }
    if (::renameat(dir.fd, temp.constData(), dir.fd, name.constData()) != 0) {
        const QString why = qt_error_string(errno);
        ::unlinkat(dir.fd, temp.constData(), 0);
        return why;
    }
    return QString();
}

#endif

} // namespace channel
