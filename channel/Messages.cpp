#include "channel/Messages.h"

#include <nlohmann/json.hpp>

namespace channel {

namespace {

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// A member as text: strings as they are, numbers as written; anything else is missing.
std::optional<QString> member(const nlohmann::json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number())
        return QString::fromStdString(it->dump());
    return std::nullopt;
}

} // namespace

QString updateRequest(const QString &fileName, const QString &ucode)
{
    nlohmann::ordered_json j;
    j["filename"] = utf8(fileName);
    j["ucode"] = utf8(ucode);
    j["cmd"] = "updateAPP";
    return QString::fromStdString(j.dump());
}

QString fileCommand(const QString &fileName, const QString &directory, const QString &cmd)
{
    nlohmann::ordered_json j;
    j["filename"] = utf8(fileName);
    j["directory"] = utf8(directory);
    j["cmd"] = utf8(cmd);
    return QString::fromStdString(j.dump());
}

std::optional<Command> parseCommand(const QString &text)
{
    const nlohmann::json j = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    auto fileName = member(j, "filename");
    auto directory = member(j, "directory");
    auto cmd = member(j, "cmd");
    if (!fileName || !directory || !cmd)
        return std::nullopt;
    return Command {*fileName, *directory, *cmd};
}

} // namespace channel
