#pragma once

#include <QString>

#include <optional>

namespace channel {

// The command messages of the call server's channel: flat JSON objects of strings,
// written compactly with their members in the order the server reads them.

// {"filename":…,"ucode":…,"cmd":"updateAPP"}: asks for a newer program. ucode is the
// program file's local modification time, "yyyy-MM-dd HH:mm:ss".
QString updateRequest(const QString &fileName, const QString &ucode);

// {"filename":…,"directory":…,"cmd":…}: upload, download and deleteFile.
QString fileCommand(const QString &fileName, const QString &directory, const QString &cmd);

// The directory every announcement command names.
inline QString mentDirectory()
{
    return QStringLiteral("./ment/");
}

struct Command
{
    QString fileName;
    QString directory;
    QString cmd;
};

// A command received from the server. Empty when the text is not a JSON object or one of
// "filename", "directory" and "cmd" is missing or not a string (or a number, taken as
// its text), and when arrays and objects in it nest more than 32 deep.
std::optional<Command> parseCommand(const QString &text);

} // namespace channel
