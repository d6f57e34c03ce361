#pragma once

#include <QString>

namespace callserver {

// True when a file name received from a client names a file directly inside the
// announcement folder: not empty, not "." or "..", no "/" or "\" anywhere, no drive
// letter, no control characters and none of the characters Windows refuses in a name
// (the console stores downloads under the same name), and not a name Windows keeps for
// a device (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, with any extension, in any case).
// The length fits mentFile.fileName.
bool isSafeFileName(const QString &name);

} // namespace callserver
