#pragma once

#include "platform/db/Wait.h"

#include <QString>

// Shows a statement that keeps the console waiting for the database server: a small
// box over the window that asked, counting the seconds, with "취소", which stops the
// statement on the server. Through the Prompt, so tests answer it.
class ServerWaitBox : public db::WaitObserver
{
public:
    void waitBegan(const std::function<void()> &cancel) override;
    void waitGoesOn(int seconds) override;
    void waitEnded() override;
    QString stoppedText() const override;
    QString timedOutText() const override;
    QString heldText() const override;

    static QString text(int seconds);
    static QString cancelText();
};

// Installs the box for every statement of the program (once, before any window).
void InstallServerWaitBox();
