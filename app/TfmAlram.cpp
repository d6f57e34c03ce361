/*
 * A non-modal alarm dialog that queues messages and shows the oldest. AddAlram appends a message
 * and shows the window; the non-spontaneous show then runs FormShow, which restarts the close
 * timer, starts the blink and starts the looping sound. "확인" drops the shown message and closes
 * the window once the queue is empty. Every close goes through reject to FormClose, which stops
 * the sound and the blink, while tmTimer closes the window when no message has come for its
 * interval.
 */
#include "app/TfmAlram.h"

#include "session/Session.h"

#include <QAudioDevice>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QShowEvent>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// %1 is the text colour, which blinkStep swaps between white and black on a fixed blue background.
const QString LabelStyle =
    QStringLiteral("QLabel { background-color: rgb(56, 109, 175); color: %1; font-weight: bold;"
                   " font-size: 13px; }");
}

TfmAlram::TfmAlram(session::Session &session, QWidget *parent)
    : QDialog(parent)
    , session_(session)
{
    setObjectName(QStringLiteral("fmAlram"));
    setWindowTitle(QStringLiteral("경보"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Non-modal, so the main window stays usable while alarms are shown.
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnAlram = new QFrame(this);
    pnAlram->setObjectName(QStringLiteral("pnAlram"));
    pnAlram->setStyleSheet(QStringLiteral("QFrame#pnAlram { background-color: rgb(200, 0, 0); }"));
    auto *red = new QVBoxLayout(pnAlram);
    red->setContentsMargins(4, 4, 4, 4);
    lbAlram = new QLabel(QStringLiteral("-"), pnAlram);
    lbAlram->setObjectName(QStringLiteral("lbAlram"));
    lbAlram->setAlignment(Qt::AlignCenter);
    lbAlram->setWordWrap(true);
    lbAlram->setStyleSheet(LabelStyle.arg(QStringLiteral("black")));
    red->addWidget(lbAlram);
    layout->addWidget(pnAlram, 1);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(4, 4, 4, 4);
    bnOK = new QPushButton(QStringLiteral("확인"), pnBottom);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bottom->addStretch();
    bottom->addWidget(bnOK);
    bottom->addStretch();
    layout->addWidget(pnBottom);

    setFixedSize(573, 127);

    // Enabled from creation, like the window's own timer: it fires once three minutes
    // after start-up, and closing a hidden window changes nothing.
    tmTimer.setInterval(180000);
    // Repeating, but tmTimerTimer stops it at its first timeout, so it acts once per start.
    tmTimer.setSingleShot(false);
    blink_.setInterval(500);

    connect(&tmTimer, &QTimer::timeout, this, &TfmAlram::tmTimerTimer);
    connect(&blink_, &QTimer::timeout, this, &TfmAlram::blinkStep);
    connect(bnOK, &QPushButton::clicked, this, &TfmAlram::bnOKClick);
    tmTimer.start();
}

TfmAlram::~TfmAlram()
{
    stopSound();
}

QString TfmAlram::soundPath() const
{
    // An empty working folder falls back to the process's current directory.
    const QString &CurDir = session_.workingFolder();
    return QDir(CurDir.isEmpty() ? QDir::currentPath() : CurDir)
        .filePath(QStringLiteral("alram.wav"));
}

void TfmAlram::AddAlram(const QString &text)
{
    // A case-insensitive twin is not queued again, but the window is still shown or its timer
    // restarted.
    if (!AlramStrList.contains(text, Qt::CaseInsensitive))
        AlramStrList << text;
    if (!isVisible()) {
        if (QWidget *owner = parentWidget())
            move(owner->geometry().center() - rect().center());
        show(); // FormShow does the rest
    } else {
        tmTimer.start(); // the three minutes count from this message
    }
}

void TfmAlram::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from the window system, do not restart the timer or the
    // sound.
    if (!event->spontaneous())
        FormShow();
}

void TfmAlram::reject()
{
    // Runs before the base class hides the window, so sound and blink stop however it closes.
    FormClose();
    QDialog::reject();
}

void TfmAlram::FormShow()
{
    tmTimer.start();
    // Starting unlit makes the first blink step turn the text white.
    lit_ = false;
    blink_.start();
    PlayAlram();
}

void TfmAlram::FormClose()
{
    stopSound();
    blink_.stop();
    lit_ = false;
    lbAlram->setStyleSheet(LabelStyle.arg(QStringLiteral("black")));
}

void TfmAlram::PlayAlram()
{
    if (!AlramStrList.isEmpty())
        lbAlram->setText(AlramStrList.first());

    // Silent without the file or without an audio output; never an error box, and
    // the sound loads and plays without holding up the window.
    if (sounding_)
        return;
    // The check above keeps a running loop going on a second show instead of restarting it.
    const QString path = soundPath();
    // Checked on every play, so a file or device that appears later is used by the next show.
    if (!QFileInfo::exists(path) || QMediaDevices::audioOutputs().isEmpty())
        return;
    // Created once, owned by the dialog, and looping until stopSound.
    if (!sound_) {
        sound_ = new QSoundEffect(this);
        sound_->setLoopCount(QSoundEffect::Infinite);
    }
    sound_->setSource(QUrl::fromLocalFile(path));
    sound_->play();
    // Set once play is asked for; loading the file goes on asynchronously.
    sounding_ = true;
}

void TfmAlram::stopSound()
{
    if (sound_)
        sound_->stop();
    // Cleared even without a sound object, so the next PlayAlram may start one.
    sounding_ = false;
}

void TfmAlram::blinkStep()
{
    lit_ = !lit_;
    lbAlram->setStyleSheet(
        LabelStyle.arg(lit_ ? QStringLiteral("white") : QStringLiteral("black")));
}

void TfmAlram::bnOKClick()
{
    if (AlramStrList.isEmpty()) {
        close();
        return;
    }
    // With the queue ["a","b"], "b" is shown and the three minutes restart; the next click empties
    // the queue and closes.
    AlramStrList.removeFirst();
    if (AlramStrList.isEmpty()) {
        close();
        return;
    }
    lbAlram->setText(AlramStrList.first());
    tmTimer.start();
}

void TfmAlram::tmTimerTimer()
{
    // Stopped first so it does not fire again on the hidden window; FormShow starts it anew.
    tmTimer.stop();
    close();
}
