#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace channel {

// What a received file is, by where it would land.
enum class ReceivedKind {
    Refused,
    Announcement, // under the announcement folder ./ment/
    Program, // update.exe in the working folder
    Signature, // update.exe.sig in the working folder
};

// Where a file the server sends lands: the remembered directory and file name joined
// ("%s%s", directory first) and taken from the working folder.
struct ReceivedPath
{
    QString joined; // directory + file name, as the server gave them
    QString absolute; // the file inside the working folder; empty when refused
    QString refusal; // why it was refused, in Korean; empty when accepted
    ReceivedKind kind = ReceivedKind::Refused;
    bool misplaced = false; // refused only for where it would land
    bool ok() const { return refusal.isEmpty(); }
};

// The announcement folder, the one folder the channel's commands name.
inline QString mentFolderName()
{
    return QStringLiteral("ment");
}

// Confines the joined path: refused are an empty name, "..", absolute paths, drive
// letters, backslashes, and any part of the path Windows would refuse (reserved
// characters, control characters, a trailing dot or space, device names such as CON or
// COM1). "." parts and repeated slashes are harmless and skipped. What is left must lie
// under ./ment/ (any name, sub-folders too) or be update.exe or update.exe.sig in the
// working folder itself; everything else (the settings file, the console's programs and
// libraries, other folders) is refused.
ReceivedPath confineReceivedPath(const QString &workingFolder, const QString &directory,
                                 const QString &fileName);

// True when Windows accepts name as one part of a path.
bool isPortableName(const QString &name);

// Writes data to path (a path confineReceivedPath gave) through a temporary file in the
// same folder, renamed over any old file only once everything is written, so a failed
// write never leaves a half file or harms the old one. The folders between workingFolder
// and the file are opened one by one, each relative to the one above and never through a
// link (or junction), a missing one made inside the one just opened; the file is made in
// the last one opened, so a link swapped in after the check is never followed.
// beforeWrite, when given, runs between the walk and the write (a test races a link in
// there). Returns an empty string on success, else the reason in Korean.
QString storeReceivedFile(const QString &workingFolder, const QString &path, const QByteArray &data,
                          const std::function<void()> &beforeWrite = {});

} // namespace channel
