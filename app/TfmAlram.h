#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QFrame;
class QLabel;
class QPushButton;
class QSoundEffect;
namespace session {
class Session;
}

// The alarm window ("경보"): pending messages one at a time on a blinking label, a
// looping "./alram.wav" while it is open, and closing itself after three minutes
// without news. Messages arrive through AddAlram; "확인" walks the queue.
class TfmAlram : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmAlram(session::Session &session, QWidget *parent = nullptr);
    ~TfmAlram() override;

    QFrame *pnAlram;
    QLabel *lbAlram;
    QFrame *pnBottom;
    QPushButton *bnOK;
    QTimer tmTimer; // 180000 ms without news closes the window
    QStringList AlramStrList; // pending messages, oldest first, no case-insensitive twins

    void AddAlram(const QString &text);
    void PlayAlram();
    void tmTimerTimer();
    void bnOKClick();

    // The sound file: "alram.wav" in the working folder.
    QString soundPath() const;
    // Whether the looping sound was started (false when the file or an audio output
    // is missing: the window then stays silent).
    bool isSounding() const { return sounding_; }
    bool isBlinking() const { return blink_.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    // Closing (the close box, Esc or close()) runs FormClose through here.
    void reject() override;
    void FormShow();
    void FormClose();

private:
    void blinkStep();
    void stopSound();

    QTimer blink_;
    bool lit_ = false;
    bool sounding_ = false;
    QSoundEffect *sound_ = nullptr;
};
