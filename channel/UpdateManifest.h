#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The signed manifest of a program update, sent as update.exe.sig before the program.
// Plain UTF-8 text, lines ending in LF, exactly these five in this order:
//
//     vanto-update-manifest 1
//     file update.exe
//     sha256 <64 hex digits: SHA-256 of the program's bytes>
//     version <1 to 4 numbers joined by dots: 1.2.0>
//     signature <128 hex digits: Ed25519 signature of every byte before this line>
//
// Signing the program's name, hash and version (not the bytes alone) means a program
// signed once cannot be sent again later in place of a newer one: the console takes an
// update only when its version is newer than its own.
namespace channel::manifest {

struct Manifest
{
    QString fileName;
    QByteArray sha256; // 32 bytes
    QString version;
};

// The largest manifest read; a longer one is refused unread.
constexpr int kMaxBytes = 4096;

// The version this console was built as.
QString runningVersion();

// True for 1 to 4 dot-separated numbers of at most 9 digits each.
bool isVersion(const QString &version);
// <0, 0, >0 as a is older than, the same as or newer than b (missing parts count 0).
int compareVersions(const QString &a, const QString &b);

// The four lines the signature covers.
QByteArray body(const Manifest &manifest);
// The whole manifest signed with an Ed25519 secret key (64 bytes, libsodium's form).
QByteArray sign(const Manifest &manifest, const QByteArray &secretKey);

struct Checked
{
    std::optional<Manifest> manifest; // set when the signature holds and the form is right
    QString refusal; // why not, in Korean
};
// Checks the form and the signature against publicKey (32 bytes).
Checked verify(const QByteArray &text, const QByteArray &publicKey);

// What stands against installing program (received as fileName) under a manifest that
// verify() accepted, when running is the console's own version: a reason in Korean, or
// empty when it may be installed.
QString refusalFor(const Manifest &manifest, const QString &fileName, const QByteArray &program,
                   const QString &running);

} // namespace channel::manifest
