/*
 * Builds, signs and checks update manifests with libsodium's Ed25519. body() writes the four
 * signed lines, and sign() adds the signature line after them. verify() checks the size, the line
 * shapes and the signature before it reads any field. refusalFor() then matches a received program
 * against an accepted manifest by name, SHA-256 and version, and compareVersions() orders versions
 * as four unsigned numbers.
 */
#include "channel/UpdateManifest.h"

#include <QCryptographicHash>
#include <QList>
#include <QRegularExpression>

#include <sodium.h>

#ifndef VANTO_VERSION
#define VANTO_VERSION "0"
#endif

namespace channel::manifest {

namespace {

const QByteArray magic = QByteArrayLiteral("vanto-update-manifest 1");

// The length must match exactly, and both letter cases pass, so uppercase hex from a signer is
// accepted.
bool isHex(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// A part that is not a number reads as 0, and missing parts are padded with zeros: "1.2" becomes
// [1,2,0,0], equal to "1.2.0".
QList<quint32> parts(const QString &version)
{
    QList<quint32> out;
    for (const QString &p : version.split(QLatin1Char('.')))
        out << p.toUInt();
    while (out.size() < 4)
        out << 0;
    return out;
}

} // namespace

QString runningVersion()
{
    return QStringLiteral(VANTO_VERSION);
}

bool isVersion(const QString &version)
{
    // At most nine digits per part keeps every part below the quint32 limit in parts().
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return re.match(version).hasMatch();
}

int compareVersions(const QString &a, const QString &b)
{
    const QList<quint32> x = parts(a), y = parts(b);
    // The comparison is numeric: "1.10" against "1.9" gives [1,10,…] against [1,9,…], so the
    // result is 1 at i=1.
    for (int i = 0; i < 4; ++i)
        if (x.at(i) != y.at(i))
            return x.at(i) < y.at(i) ? -1 : 1;
    return 0;
}

QByteArray body(const Manifest &m)
{
    // toHex() writes lowercase, and the signature covers these exact bytes, so a manifest must be
    // checked as received and never re-rendered.
    return magic + "\nfile " + m.fileName.toUtf8() + "\nsha256 " + m.sha256.toHex() + "\nversion " +
        m.version.toUtf8() + "\n";
}

QByteArray sign(const Manifest &m, const QByteArray &secretKey)
{
    const QByteArray text = body(m);
    QByteArray sig(int(crypto_sign_BYTES), '\0');
    // An empty result means libsodium failed to start or the key is not 64 bytes.
    if (sodium_init() < 0 || secretKey.size() != int(crypto_sign_SECRETKEYBYTES))
        return QByteArray();
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(text.constData()),
                         quint64(text.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return text + "signature " + sig.toHex() + "\n";
}

Checked verify(const QByteArray &text, const QByteArray &publicKey)
{
    Checked out;
    const QString malformed =
        QStringLiteral("업데이트 서명화일(update.exe.sig)의 형식이 잘못되었습니다.");
    if (text.size() > kMaxBytes || !text.endsWith('\n')) {
        out.refusal = malformed;
        return out;
    }
    // The final LF is removed before splitting, so a trailing blank line makes six lines and is
    // refused.
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() != 5 || lines.at(0) != magic || !lines.at(1).startsWith("file ") ||
        !lines.at(2).startsWith("sha256 ") || !lines.at(3).startsWith("version ") ||
        !lines.at(4).startsWith("signature ")) {
        out.refusal = malformed;
        return out;
    }
    // Skips "signature " (10 characters).
    const QByteArray sigHex = lines.at(4).mid(10);
    if (!isHex(sigHex, 2 * int(crypto_sign_BYTES))) {
        out.refusal = malformed;
        return out;
    }
    // The signature first: nothing of an unsigned text is believed.
    const QByteArray signedPart = text.left(text.size() - lines.at(4).size() - 1);
    const QByteArray sig = QByteArray::fromHex(sigHex);
    if (sodium_init() < 0 || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES) ||
        crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(sig.constData()),
            reinterpret_cast<const unsigned char *>(signedPart.constData()),
            quint64(signedPart.size()),
            reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0) {
        out.refusal = QStringLiteral("새 프로그램의 서명이 맞지 않습니다.");
        return out;
    }
    Manifest m;
    m.fileName = QString::fromUtf8(lines.at(1).mid(5));
    const QByteArray hash = lines.at(2).mid(7);
    m.version = QString::fromUtf8(lines.at(3).mid(8));
    // Fields are checked only after the signature holds.
    if (m.fileName.isEmpty() || !isHex(hash, 64) || !isVersion(m.version)) {
        out.refusal = malformed;
        return out;
    }
    m.sha256 = QByteArray::fromHex(hash);
    out.manifest = m;
    return out;
}

QString refusalFor(const Manifest &m, const QString &fileName, const QByteArray &program,
                   const QString &running)
{
    // File names match regardless of letter case.
    if (m.fileName.compare(fileName, Qt::CaseInsensitive) != 0)
        return QStringLiteral("서명된 화일 이름[%1]이 받은 화일[%2]과 다릅니다.")
            .arg(m.fileName, fileName);
    if (QCryptographicHash::hash(program, QCryptographicHash::Sha256) != m.sha256)
        return QStringLiteral("새 프로그램의 내용이 서명된 SHA-256 값과 다릅니다.");
    // An equal version is refused too: manifest "1.2" against running "1.2.0" compares 0.
    if (!isVersion(running) || compareVersions(m.version, running) <= 0)
        return QStringLiteral("새 프로그램의 버전(%1)이 지금 프로그램의 버전(%2)보다 새롭지 "
                              "않습니다.")
            .arg(m.version, running);
    return QString();
}

} // namespace channel::manifest
