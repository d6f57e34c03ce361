#pragma once

#include "platform/text/CodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace text {

// Encodes UTF-8 text a block at a time into a code page, for writers of long files:
// ASCII is copied as it is, other characters go through a table built once from the
// code page's own converter, so no per-line or per-character conversion call is made.
// A character the code page cannot hold becomes '?' and is reported, like Encoder.
class BlockEncoder
{
public:
    explicit BlockEncoder(CodePage codePage);

    CodePage codePage() const { return codePage_; }

    // Appends the encoded block to out. For each unencodable character, its byte
    // offset in utf8 is appended to *offsets and the character to *unencodable.
    void encode(QByteArrayView utf8, QByteArray &out, QList<qsizetype> *offsets = nullptr,
                QStringList *unencodable = nullptr) const;

private:
    CodePage codePage_;
};

} // namespace text
