#pragma once

#include <QString>

namespace callserver {

// True when a file name received from a client names a file directly inside the
// announcement folder: not empty, not "." or "..", no "/" or "\" anywhere, no drive
// letter, no control characters and none of the characters Windows refuses in a name
// (the console stores downloads under the same name). The length fits mentFile.fileName.
bool isSafeFileName(const QString &name);

} // namespace callserver
