#include "platform/text/TextWriter.h"

namespace text {

TextWriter::TextWriter(CodePage codePage)
    : encoder_(codePage)
{
}

TextWriter::~TextWriter()
{
    close();
}

bool TextWriter::open(const QString &path)
{
    close();
    error_.clear();
    lines_ = 0;
    unencodable_.clear();
    unencodableCount_ = 0;
    firstUnencodableLine_ = 0;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

void TextWriter::writeLine(QStringView line)
{
    if (!file_.isOpen())
        return;
    ++lines_;
    QStringList rejected;
    QByteArray bytes = encoder_.encode(line, &rejected);
    if (!rejected.isEmpty()) {
        if (firstUnencodableLine_ == 0)
            firstUnencodableLine_ = lines_;
        unencodableCount_ += int(rejected.size());
        for (const QString &c : std::as_const(rejected)) {
            if (!unencodable_.contains(c))
                unencodable_.append(c);
        }
    }
    bytes.append("\r\n", 2);
    if (file_.write(bytes) != bytes.size() && error_.isEmpty())
        error_ = file_.errorString();
}

bool TextWriter::close()
{
    if (file_.isOpen()) {
        if (!file_.flush() && error_.isEmpty())
            error_ = file_.errorString();
        file_.close();
    }
    return error_.isEmpty();
}

WriteReport writeTextFile(const QString &path, const QStringList &lines, CodePage codePage)
{
    WriteReport report;
    TextWriter writer(codePage);
    if (writer.open(path)) {
        for (const QString &line : lines)
            writer.writeLine(line);
        writer.close();
    }
    report.ok = writer.errorString().isEmpty();
    report.error = writer.errorString();
    report.unencodable = writer.unencodable();
    report.unencodableCount = writer.unencodableCount();
    report.firstUnencodableLine = writer.firstUnencodableLine();
    return report;
}

} // namespace text
