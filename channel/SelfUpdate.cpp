/*
 * Handles the signed self-update. parsePublicKey turns the configured key text into raw key bytes,
 * and verifySignature checks a detached Ed25519 signature over the received program with
 * libsodium. updaterProgram finds the swap helper beside the running program, and startSwap starts
 * it detached through the current shell, passing the swap's named arguments.
 */
#include "channel/SelfUpdate.h"

#include "channel/Swap.h"
#include "platform/shell/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <sodium.h>

namespace channel {

std::optional<QByteArray> parsePublicKey(const QString &text)
{
    // Hex is tried first on purpose: 64 hex digits are also valid base64, which would decode to 48
    // bytes and then fail the size check below.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QByteArray();
    QByteArray key;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (hex.match(t).hasMatch()) {
        key = QByteArray::fromHex(t.toLatin1());
    } else {
        const auto decoded = QByteArray::fromBase64Encoding(
            t.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        key = *decoded;
    }
    // Either branch must end at exactly crypto_sign_PUBLICKEYBYTES. So 44 base64 characters
    // decoding to 32 bytes pass, while 40 decoding to 30 are refused.
    if (key.size() != int(crypto_sign_PUBLICKEYBYTES))
        return std::nullopt;
    return key;
}

bool verifySignature(const QByteArray &publicKey, const QByteArray &signature,
                     const QByteArray &data)
{
    // sodium_init returns 1 when libsodium is already initialised, so only a negative result
    // refuses.
    if (sodium_init() < 0)
        return false;
    // The lengths are checked here because crypto_sign_verify_detached reads fixed-length key and
    // signature buffers.
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES) ||
        signature.size() != int(crypto_sign_BYTES))
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
               reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

QString updaterProgram()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("vanto-update.exe");
#else
    const QString name = QStringLiteral("vanto-update");
#endif
    // The helper is looked up in the running program's own folder, not the working folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

bool startSwap(const QString &updater, qint64 pid, const QString &program, const QString &update,
               const QString &folder)
{
    return shell::Shell::current().startDetached(
        updater, swap::arguments(pid, program, update, folder), folder);
}

} // namespace channel
