/*
 * Recognises sound files, first by extension and then by their opening bytes. inspectAudioFile
 * reads up to 4096 bytes, or just the four bytes after an ID3 tag that runs past them.
 * inspectAudio sends RIFF/WAVE data to the chunk walker and everything else to the MP3 frame
 * parser. Each path returns a default NotAudio result when the bytes do not fit. telephoneReady
 * and describe then judge and word that result.
 */
#include "channel/AudioFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace channel {

bool isAudioFileName(const QString &path)
{
    static const QStringList audio = {
        QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("wma"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("flac"),
        QStringLiteral("au"),  QStringLiteral("snd"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("gsm"), QStringLiteral("amr")};
    // The extension check ignores case. A path with no suffix yields an empty string, which is not
    // in the list.
    return audio.contains(QFileInfo(path).suffix().toLower());
}

bool AudioInfo::telephoneReady() const
{
    if (kind == Mp3)
        return sampleRate == 8000 && channels == 1;
    if (kind != Wav)
        return false;
    // PCM at 16 bits passes, but A-law at 16 bits fails: format 6 with bits 16 gives false.
    const bool codec =
        (format == 1 && (bits == 8 || bits == 16)) || ((format == 6 || format == 7) && bits == 8);
    return codec && sampleRate == 8000 && channels == 1;
}

QString AudioInfo::describe() const
{
    if (kind == NotAudio)
        return QStringLiteral("음성화일(WAV/MP3)이 아닙니다");
    if (kind == Mp3)
        return QStringLiteral("MP3 %1Hz %2")
            .arg(sampleRate)
            .arg(channels == 1 ? QStringLiteral("모노") : QStringLiteral("스테레오"));
    QString codec;
    switch (format) {
    case 1:
        codec = QStringLiteral("PCM");
        break;
    case 6:
        codec = QStringLiteral("A-law");
        break;
    case 7:
        codec = QStringLiteral("mu-law");
        break;
    default:
        // An unlisted tag is shown only as its number.
        codec = QStringLiteral("형식%1").arg(format);
    }
    const QString ch = channels == 1 ? QStringLiteral("모노")
        : channels == 2              ? QStringLiteral("스테레오")
                                     : QStringLiteral("%1채널").arg(channels);
    return QStringLiteral("WAV %1 %2Hz %3비트 %4").arg(codec).arg(sampleRate).arg(bits).arg(ch);
}

namespace {

quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

AudioInfo wav(const QByteArray &head)
{
    AudioInfo info;
    // Walk the chunks after "RIFF....WAVE" up to the format chunk.
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = le32(head, int(at + 4));
        if (id == "fmt ") {
            // A format chunk shorter than 16 bytes, or one cut off by the end of the bytes read,
            // leaves the result as NotAudio.
            if (size < 16 || at + 8 + 16 > head.size())
                return info;
            info.kind = AudioInfo::Wav;
            info.format = le16(head, int(at + 8));
            info.channels = le16(head, int(at + 10));
            info.sampleRate = int(le32(head, int(at + 12)));
            info.bits = le16(head, int(at + 22));
            if (info.format == 0xFFFE && size >= 40 && at + 8 + 26 <= head.size())
                info.format = le16(head, int(at + 8 + 24)); // extensible: the sub-format
            return info;
        }
        // Odd-sized chunks carry one pad byte: a 5-byte chunk at 12 puts the next one at 12 + 8 +
        // 5 + 1 = 26. A size running past the data ends the loop.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return info;
}

AudioInfo mp3(const QByteArray &head)
{
    AudioInfo info;
    qsizetype at = 0;
    if (head.startsWith("ID3") && head.size() >= 10) {
        // A syncsafe size: 7 bits in each of four bytes.
        const auto b = reinterpret_cast<const uchar *>(head.constData());
        // For size bytes 00 00 02 01 this gives 2·128 + 1 = 257, so the frame is looked for at
        // 267.
        at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
    }
    if (at + 4 > head.size())
        return info;
    const auto b = reinterpret_cast<const uchar *>(head.constData() + at);
    // A frame header starts with 11 set bits.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return info;
    const int version = (b[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (b[1] >> 1) & 3; // 1 layer III
    const int rateIndex = (b[2] >> 2) & 3;
    const int bitrate = b[2] >> 4;
    // Rejects the reserved version, every layer except III, the reserved rate index and the
    // invalid bitrate index.
    if (version == 1 || layer != 1 || rateIndex == 3 || bitrate == 15)
        return info;
    static const int rates[] = {44100, 48000, 32000};
    int rate = rates[rateIndex];
    // Index 2 under MPEG-2.5 gives 32000 / 4 = 8000, the telephone rate.
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    info.kind = AudioInfo::Mp3;
    info.sampleRate = rate;
    // Channel mode 3 is the single-channel mode.
    info.channels = ((b[3] >> 6) & 3) == 3 ? 1 : 2;
    return info;
}

} // namespace

AudioInfo inspectAudio(const QByteArray &head)
{
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return wav(head);
    // Anything that is not RIFF/WAVE goes to the MP3 parser, which also returns NotAudio for
    // non-MP3 bytes.
    return mp3(head);
}

AudioInfo inspectAudioFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as NotAudio.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(4096);
    if (head.startsWith("ID3") && head.size() >= 10) {
        // A large tag (pictures) ends past what was read: look at the frame after it.
        const auto b = reinterpret_cast<const uchar *>(head.constData());
        const qint64 tag =
            10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
        // With a 20000-byte tag, the four bytes at offset 20000 are read. They are too short to
        // look like RIFF, so inspectAudio parses them as a frame header at offset 0. A failed seek
        // gives NotAudio.
        if (tag + 4 > head.size()) {
            if (!file.seek(tag))
                return {};
            return inspectAudio(file.read(4));
        }
    }
    return inspectAudio(head);
}

} // namespace channel
