#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace channel {

// The name the server gives the new program, and the name of its detached signature.
inline QString updateFileName()
{
    return QStringLiteral("update.exe");
}
inline QString signatureFileName()
{
    return QStringLiteral("update.exe.sig");
}

// The Ed25519 public key of "[update] publickey": 64 hex digits or the base64 of its
// 32 bytes. An empty text gives an empty key (updates are not signed); a malformed one
// gives nothing.
std::optional<QByteArray> parsePublicKey(const QString &text);

// True when signature is the detached Ed25519 signature of data by publicKey.
bool verifySignature(const QByteArray &publicKey, const QByteArray &signature,
                     const QByteArray &data);

// The helper that swaps the program files: vanto-update beside the running program.
QString updaterProgram();

// Starts the helper through the current shell with the file names as separate
// arguments: it waits for process pid to end, replaces program by update and starts
// program in folder.
bool startSwap(const QString &updater, qint64 pid, const QString &program, const QString &update,
               const QString &folder);

} // namespace channel
