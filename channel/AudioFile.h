#pragma once

#include <QByteArray>
#include <QString>

namespace channel {

// True for the extensions of sound files (.wav, .mp3 and the like): the only received
// files the console opens with the desktop's program.
bool isAudioFileName(const QString &path);

// What the first bytes of a file say about it as an announcement.
struct AudioInfo
{
    enum Kind { NotAudio, Wav, Mp3 };
    Kind kind = NotAudio;
    int format = 0; // WAV format tag: 1 PCM, 6 A-law, 7 mu-law
    int sampleRate = 0;
    int bits = 0;
    int channels = 0;
    // Sound a telephone line carries as it is: 8 kHz mono (WAV in PCM 8/16 bits or G.711).
    bool telephoneReady() const;
    // In Korean, for the operator: "WAV PCM 44100Hz 16비트 스테레오".
    QString describe() const;
};

// Reads a WAV header (RIFF/WAVE with its "fmt " chunk) or an MP3 frame sync (after an
// optional ID3v2 tag) from the start of a file.
AudioInfo inspectAudio(const QByteArray &head);
AudioInfo inspectAudioFile(const QString &path);

} // namespace channel
