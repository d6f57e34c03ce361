#pragma once

#include <QByteArray>
#include <QString>

namespace channel {

// Where a file the server sends lands: the remembered directory and file name joined
// ("%s%s", directory first) and taken from the working folder.
struct ReceivedPath
{
    QString joined; // directory + file name, as the server gave them
    QString absolute; // the file inside the working folder; empty when refused
    QString refusal; // why it was refused, in Korean; empty when accepted
    bool ok() const { return refusal.isEmpty(); }
};

// Confines the joined path to workingFolder: refused are an empty name, "..", absolute
// paths, drive letters, backslashes, and any part of the path Windows would refuse
// (reserved characters, control characters, a trailing dot or space, device names such
// as CON or COM1). "." parts and repeated slashes are harmless and skipped.
ReceivedPath confineReceivedPath(const QString &workingFolder, const QString &directory,
                                 const QString &fileName);

// True when Windows accepts name as one part of a path.
bool isPortableName(const QString &name);

// Writes data to path through a temporary file in the same folder, renamed over any old
// file only once everything is written, so a failed write never leaves a half file or
// harms the old one. Creates the folder when it is missing, and refuses a folder that
// (through a link) lies outside workingFolder. Returns an empty string on success, else
// the reason in Korean.
QString storeReceivedFile(const QString &workingFolder, const QString &path,
                          const QByteArray &data);

} // namespace channel
