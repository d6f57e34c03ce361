#include "channel/Messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>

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

// A command is one flat object; nothing a server means to say nests deeper than this.
constexpr int kMaxNesting = 32;

// Whether arrays and objects in the text (outside its strings) nest deeper than limit.
// Checked before parsing: a text of nothing but brackets costs the parser a value and an
// allocation per bracket, tens of milliseconds for one message on the window thread.
bool nestsDeeperThan(const std::string &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            depth = std::max(0, depth - 1);
        }
    }
    return false;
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
    const std::string utf8Text = text.toStdString();
    if (nestsDeeperThan(utf8Text, kMaxNesting))
        return std::nullopt;
    const nlohmann::json j = nlohmann::json::parse(utf8Text, nullptr, false);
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
