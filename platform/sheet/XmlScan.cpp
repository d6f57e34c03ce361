/*
 * Pulls XML events out of one zip entry, read in chunks with unzReadCurrentFile: each next()
 * returns one Text, StartTag, EndTag, Finished or Failed. Unread bytes sit in buf_ between begin_
 * and end_; fill() slides them to the front and appends a chunk, so the views in text_, name_ and
 * attributes_ point into buf_ and hold only until the next call that may fill. Processing
 * instructions and comments are skipped, CDATA is returned as raw text in pieces, and document
 * type declarations are refused. fail() keeps the first failure, after which next() returns
 * Failed; appendText() decodes the current text's entities and line ends into a caller's buffer up
 * to a cap.
 */
#include "platform/sheet/XmlScan.h"

#include <charconv>
#include <cstring>

namespace sheet::detail {

XmlScan::Event XmlScan::next()
{
    // Failure is sticky: once set, no more input is read.
    if (failure_ != NoFailure)
        return Failed;
    for (;;) {
        // Inside a CDATA section each call returns the next piece until "]]>" is consumed.
        if (inCData_)
            return cdataPiece();
        // An empty buffer is refilled; at the end of the entry, finish() decides between Finished
        // and Failed.
        if (begin_ == end_ && !fill())
            return finish();
        const char *p = buf_.data() + begin_;
        const qsizetype n = end_ - begin_;
        if (*p != '<') {
            const char *lt = static_cast<const char *>(memchr(p, '<', size_t(n)));
            qsizetype len = lt ? lt - p : n;
            // With no '<' yet and more input to come, the tail is held back so an entity or a CR
            // LF is never split across two Text events. For example, a buffer ending "ab&am" scans
            // back to the '&' before any ';', returns "ab" and keeps "&am" for the next fill. When
            // everything is held back, the loop reads more and tries again.
            if (!lt && !eof_) {
                // Keep back what may be the start of an entity or of a CR LF.
                const qsizetype from = qMax<qsizetype>(0, len - maxEntity);
                for (qsizetype k = len - 1; k >= from; --k) {
                    if (p[k] == ';')
                        break;
                    if (p[k] == '&') {
                        len = k;
                        break;
                    }
                }
                if (len > 0 && p[len - 1] == '\r')
                    --len;
                if (len == 0) {
                    if (!fill())
                        return finish();
                    continue;
                }
            }
            text_ = QByteArrayView(p, len);
            // Not raw: appendText() decodes entities in this text.
            rawText_ = false;
            begin_ += len;
            return Text;
        }
        const Event e = tag();
        if (e != Text) // Text here: something skipped; go on
            return e;
    }
}

// Returns false only for a malformed entity or character reference; *cut is only ever set, never
// cleared, so the caller sets its starting value.
bool XmlScan::appendText(QByteArray &to, qsizetype cap, bool *cut)
{
    const char *p = text_.data();
    const char *end = p + text_.size();
    while (p < end) {
        if (to.size() >= cap) {
            *cut = true;
            return true;
        }
        // The plain run up to the next entity or CR.
        const char *q = p;
        // CDATA text is raw: only CR needs handling and '&' is literal.
        if (rawText_) {
            q = static_cast<const char *>(memchr(p, '\r', size_t(end - p)));
            if (!q)
                q = end;
        } else {
            while (q < end && *q != '&' && *q != '\r')
                ++q;
        }
        if (q > p) {
            const qsizetype room = cap - to.size();
            // A plain run that passes the cap is cut exactly at the cap.
            if (q - p > room) {
                to.append(p, room);
                *cut = true;
                return true;
            }
            to.append(p, q - p);
            p = q;
            continue;
        }
        // Both CR LF and a lone CR become LF; next() keeps a trailing CR back so its LF arrives in
        // the same text.
        if (*p == '\r') {
            to.append('\n');
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            continue;
        }
        // The ';' must be within maxEntity bytes; since next() holds back incomplete entities, a
        // missing ';' here means a malformed one.
        const char *semi =
            static_cast<const char *>(memchr(p, ';', size_t(qMin<qsizetype>(end - p, maxEntity))));
        if (!semi)
            return fail(Malformed, QStringLiteral("entity"));
        const QByteArrayView ref(p + 1, semi - p - 1);
        quint32 code = 0;
        if (ref == "amp")
            code = '&';
        else if (ref == "lt")
            code = '<';
        else if (ref == "gt")
            code = '>';
        else if (ref == "quot")
            code = '"';
        else if (ref == "apos")
            code = '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
            const auto r =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // Accepts only XML character code points, so 0, the surrogates and U+FFFE/U+FFFF fail,
            // as do empty digits, trailing junk or a value too big for quint32.
            if (digits.isEmpty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
                !(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                  (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF)))
                return fail(Malformed, QStringLiteral("character reference"));
        } else {
            return fail(Malformed, QStringLiteral("entity"));
        }
        char utf8[4];
        int n = 0;
        // UTF-8 in one to four bytes, e.g. &#xE9; → 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 =
        // 0xA9.
        if (code < 0x80) {
            utf8[n++] = char(code);
        } else if (code < 0x800) {
            utf8[n++] = char(0xC0 | (code >> 6));
            utf8[n++] = char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8[n++] = char(0xE0 | (code >> 12));
            utf8[n++] = char(0x80 | ((code >> 6) & 0x3F));
            utf8[n++] = char(0x80 | (code & 0x3F));
        } else {
            utf8[n++] = char(0xF0 | (code >> 18));
            utf8[n++] = char(0x80 | ((code >> 12) & 0x3F));
            utf8[n++] = char(0x80 | ((code >> 6) & 0x3F));
            utf8[n++] = char(0x80 | (code & 0x3F));
        }
        // A decoded character that would pass the cap is left out whole.
        if (to.size() + n > cap) {
            *cut = true;
            return true;
        }
        to.append(utf8, n);
        p = semi + 1;
    }
    return true;
}

bool XmlScan::fail(Failure f, const QString &message)
{
    if (failure_ == NoFailure) {
        failure_ = f;
        message_ = message;
    }
    // Returns false so callers can return fail(...) directly.
    return false;
}

bool XmlScan::fill()
{
    if (eof_ || failure_ != NoFailure)
        return false;
    // Moving the unread bytes to the front invalidates every view into buf_.
    if (begin_ > 0) {
        memmove(buf_.data(), buf_.data() + begin_, size_t(end_ - begin_));
        end_ -= begin_;
        begin_ = 0;
    }
    // The buffer grows to hold what is kept plus one chunk, e.g. a partly read tag.
    if (qsizetype(buf_.size()) < end_ + chunk_)
        buf_.resize(size_t(end_ + chunk_));
    const int n = unzReadCurrentFile(zip_, buf_.data() + end_, unsigned(chunk_));
    if (n < 0)
        return fail(ZipFailed, QStringLiteral("zip error %1").arg(n));
    // End of entry is not a failure: fill() returns false and finish() judges the document.
    if (n == 0) {
        eof_ = true;
        return false;
    }
    // A byte-order mark is skipped only at the very start of the entry.
    if (total_ == 0 && n >= 3 && memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0)
        begin_ = 3; // a byte-order mark
    total_ += n;
    end_ += n;
    // The limit counts decompressed bytes, byte-order mark included.
    if (total_ > limit_)
        return fail(EntryTooLarge, QString());
    // A progress callback returning false cancels the scan.
    if (progress_ && !progress_(total_))
        return fail(Cancelled, QString());
    return true;
}

bool XmlScan::have(qsizetype need)
{
    // Stops early at the end of the entry or on failure; callers check the byte count themselves.
    while (end_ - begin_ < need) {
        if (!fill())
            return false;
    }
    return true;
}

XmlScan::Event XmlScan::finish()
{
    if (failure_ != NoFailure)
        return Failed;
    // An entry that ends inside an element, or that holds no element at all, is malformed.
    if (depth_ != 0 || !sawElement_) {
        fail(Malformed, QStringLiteral("premature end of document"));
        return Failed;
    }
    return Finished;
}

bool XmlScan::skipPast(QByteArrayView term)
{
    for (;;) {
        const QByteArrayView in(buf_.data() + begin_, end_ - begin_);
        const qsizetype at = in.indexOf(term);
        if (at >= 0) {
            begin_ += at + term.size();
            return true;
        }
        // When term is not found, its last term.size() - 1 bytes stay, so a term split across
        // chunks is still found; for "-->" two bytes are kept.
        begin_ = qMax(begin_, end_ - (term.size() - 1));
        if (!fill())
            return fail(Malformed, QStringLiteral("premature end of document"));
    }
}

XmlScan::Event XmlScan::cdataPiece()
{
    for (;;) {
        const QByteArrayView in(buf_.data() + begin_, end_ - begin_);
        const qsizetype at = in.indexOf("]]>");
        // With no "]]>" buffered, the last two bytes, which may begin one, are kept, and so is a
        // trailing CR.
        qsizetype len = at >= 0 ? at : qMax<qsizetype>(0, in.size() - 2);
        if (at < 0 && len > 0 && in[len - 1] == '\r')
            --len;
        // A piece is empty when "]]>" is at begin_; that event only ends the section.
        if (len > 0 || at >= 0) {
            text_ = in.first(len);
            rawText_ = true;
            begin_ += len;
            if (at >= 0) {
                begin_ += 3;
                inCData_ = false;
            }
            return Text;
        }
        if (!fill()) {
            fail(Malformed, QStringLiteral("premature end of document"));
            return Failed;
        }
    }
}

XmlScan::Event XmlScan::tag()
{
    // What follows the '<' tells the construct: '?' and '!' are looked at further,
    // anything else is a tag.
    have(2);
    // With only "<" left at the end of the entry, kind is 0 and the tag scan below fails on
    // premature end.
    const char kind = end_ - begin_ >= 2 ? buf_[size_t(begin_ + 1)] : 0;
    if (kind == '?') {
        begin_ += 2;
        return skipPast("?>") ? Text : Failed;
    }
    if (kind == '!') {
        // Nine bytes is the length of "<![CDATA["; a shorter remainder falls through to the
        // refused declaration.
        have(9);
        const QByteArrayView head(buf_.data() + begin_, end_ - begin_);
        if (head.startsWith("<!--")) {
            begin_ += 4;
            return skipPast("-->") ? Text : Failed;
        }
        if (head.startsWith("<![CDATA[")) {
            begin_ += 9;
            inCData_ = true;
            return Text;
        }
        fail(Malformed, QStringLiteral("document type declaration"));
        return Failed;
    }
    // The tag's end: the first '>' outside quotes.
    qsizetype at = begin_ + 1;
    // Quotes are tracked so a '>' inside an attribute value does not end the tag.
    char quote = 0;
    for (;;) {
        const char *p = buf_.data();
        while (at < end_) {
            const char c = p[at];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '>') {
                break;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
            ++at;
        }
        if (at < end_)
            break;
        // A tag with no '>' within maxTag bytes fails instead of growing the buffer further.
        if (at - begin_ > maxTag) {
            fail(TagTooLong, QString());
            return Failed;
        }
        // Kept as an offset because fill() moves the bytes and resets begin_; scanning resumes
        // where it stopped.
        const qsizetype offset = at - begin_;
        if (!fill()) {
            if (failure_ == NoFailure)
                fail(Malformed, QStringLiteral("premature end of document"));
            return Failed;
        }
        at = begin_ + offset;
    }
    if (at - begin_ > maxTag) {
        fail(TagTooLong, QString());
        return Failed;
    }
    const char *p = buf_.data() + begin_ + 1;
    const char *end = buf_.data() + at; // the '>'
    begin_ = at + 1;
    attributes_.clear();
    const bool closing = *p == '/';
    if (closing)
        ++p;
    // For "<br/>" the '/' is dropped from the end, and depth stays unchanged below.
    selfClosing_ = !closing && end > p && end[-1] == '/';
    if (selfClosing_)
        --end;
    // The name, without a namespace prefix: its local part starts after the last ':'.
    const char *nameStart = p;
    const char *localStart = p;
    while (p < end && !isSpace(*p)) {
        if (*p == ':')
            localStart = p + 1;
        ++p;
    }
    if (p == nameStart) {
        fail(Malformed, QStringLiteral("tag without a name"));
        return Failed;
    }
    name_ = QByteArrayView(localStart, p - localStart);
    if (closing) {
        // depth_ counts open elements; an end tag with none open fails.
        if (--depth_ < 0) {
            fail(Malformed, QStringLiteral("end tag without a start"));
            return Failed;
        }
        return EndTag;
    }
    while (p < end) {
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            break;
        const char *an = p;
        // Each attribute is name = value, with optional spaces around '=', the value in single or
        // double quotes.
        while (p < end && *p != '=' && !isSpace(*p))
            ++p;
        const QByteArrayView attributeName(an, p - an);
        while (p < end && isSpace(*p))
            ++p;
        if (p == end || *p != '=') {
            fail(Malformed, QStringLiteral("attribute"));
            return Failed;
        }
        ++p;
        while (p < end && isSpace(*p))
            ++p;
        if (p == end || (*p != '"' && *p != '\'')) {
            fail(Malformed, QStringLiteral("attribute"));
            return Failed;
        }
        const char q = *p++;
        const char *value = p;
        // The value runs to the matching quote and is kept undecoded.
        while (p < end && *p != q)
            ++p;
        if (p == end) {
            fail(Malformed, QStringLiteral("attribute"));
            return Failed;
        }
        // Every attribute is kept (a tag is at most maxTag bytes): a cell's type or
        // reference may come after any number of others.
        attributes_.emplace_back(attributeName, QByteArrayView(value, p - value));
        ++p;
    }
    if (!selfClosing_)
        ++depth_;
    // Lets finish() reject an entry that has no element.
    sawElement_ = true;
    return StartTag;
}

} // namespace sheet::detail
