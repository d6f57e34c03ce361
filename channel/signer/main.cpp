// vanto-sign-update: signs a program update for consoles with "[update] publickey" set.
//
//   vanto-sign-update --new-key KEYFILE
//       makes a new key pair: writes the secret key to KEYFILE (readable by its owner
//       only; an existing file is never replaced) and prints the public key to put in
//       "[update] publickey".
//   vanto-sign-update --key KEYFILE --version 1.2.0 PROGRAM [--out SIGFILE]
//       writes the signed manifest of PROGRAM, sent as update.exe, to SIGFILE (default:
//       PROGRAM's name with ".sig" beside it, what the call server sends first).
//
// The key file holds the secret key's 32-byte seed as 64 hex digits.

#include "channel/UpdateManifest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#include <cstdio>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "vanto-sign-update: %s\n", qUtf8Printable(text));
    return 1;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: vanto-sign-update --new-key KEYFILE\n"
        "       vanto-sign-update --key KEYFILE --version X.Y.Z PROGRAM [--out SIGFILE]\n");
    return 2;
}

int newKey(const QString &path)
{
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("%1 exists; not replaced").arg(path));
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    QFile file(path);
    // Created readable by the owner only, before the key is in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    const QByteArray seed = QByteArray(reinterpret_cast<const char *>(sk), 32).toHex() + "\n";
    sodium_memzero(sk, sizeof sk);
    if (file.write(seed) != seed.size() || !file.flush())
        return fail(file.errorString());
    std::printf("[update]\npublickey=%s\n",
                QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex().constData());
    return 0;
}

int signProgram(const QString &keyPath, const QString &version, const QString &program, QString out)
{
    if (!channel::manifest::isVersion(version))
        return fail(
            QStringLiteral("version \"%1\" is not 1 to 4 numbers joined by dots").arg(version));
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(keyPath, keyFile.errorString()));
    const QByteArray hex = keyFile.read(200).trimmed();
    const QByteArray seed = QByteArray::fromHex(hex);
    if (hex.size() != 64 || seed.size() != 32)
        return fail(QStringLiteral("%1 does not hold a key (64 hex digits)").arg(keyPath));
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    QByteArray sk(int(crypto_sign_SECRETKEYBYTES), '\0');
    crypto_sign_seed_keypair(pk, reinterpret_cast<unsigned char *>(sk.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));

    QFile programFile(program);
    if (!programFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(program, programFile.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&programFile))
        return fail(QStringLiteral("%1: cannot read").arg(program));

    channel::manifest::Manifest m;
    m.fileName = QStringLiteral("update.exe");
    m.sha256 = hash.result();
    m.version = version;
    const QByteArray text = channel::manifest::sign(m, sk);
    sodium_memzero(sk.data(), size_t(sk.size()));
    if (text.isEmpty())
        return fail(QStringLiteral("cannot sign"));
    if (out.isEmpty())
        out = program + QStringLiteral(".sig");
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return fail(QStringLiteral("%1: %2").arg(out, file.errorString()));
    std::printf("%s: version %s, sha256 %s, public key %s\n", qUtf8Printable(out),
                qUtf8Printable(version), m.sha256.toHex().constData(),
                QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium cannot start"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString newKeyPath, keyPath, version, out, program;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--new-key") && hasValue)
            newKeyPath = args.at(++i);
        else if (a == QLatin1String("--key") && hasValue)
            keyPath = args.at(++i);
        else if (a == QLatin1String("--version") && hasValue)
            version = args.at(++i);
        else if (a == QLatin1String("--out") && hasValue)
            out = args.at(++i);
        else if (!a.startsWith(QLatin1String("--")) && program.isEmpty())
            program = a;
        else
            return usage();
    }
    if (!newKeyPath.isEmpty())
        return keyPath.isEmpty() && program.isEmpty() ? newKey(newKeyPath) : usage();
    if (keyPath.isEmpty() || version.isEmpty() || program.isEmpty())
        return usage();
    return signProgram(keyPath, version, program, out);
}
