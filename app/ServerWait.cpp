/*
 * Shows a prompt while a database call waits on the server. InstallServerWaitBox registers one
 * static ServerWaitBox as the db wait observer. The box opens the prompt with a cancel action when
 * a wait begins, rewrites the elapsed seconds as the wait goes on, and closes the prompt when it
 * ends.
 */
#include "app/ServerWait.h"

#include "core/ConnectionMessages.h"
#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QWidget>

QString ServerWaitBox::text(int seconds)
{
    return QStringLiteral("서버 응답을 기다리고 있습니다… (%1초)").arg(seconds);
}

QString ServerWaitBox::cancelText()
{
    return QStringLiteral("취소");
}

QString ServerWaitBox::stoppedText() const
{
    return QStringLiteral("서버 응답을 기다리다가 취소했습니다. 다음 작업 때 서버에 다시 "
                          "연결합니다.");
}

QString ServerWaitBox::timedOutText() const
{
    return QStringLiteral("서버가 제한 시간 안에 응답하지 않았습니다.");
}

QString ServerWaitBox::heldText() const
{
    return serverBusyText();
}

void ServerWaitBox::waitBegan(const std::function<void()> &cancel)
{
    // The window that asked is the one the operator works in.
    QWidget *parent = QApplication::activeWindow();
    ui::Prompt::current().waitShown(parent, text(0), cancelText(), cancel);
}

void ServerWaitBox::waitGoesOn(int seconds)
{
    ui::Prompt::current().waitText(text(seconds));
}

void ServerWaitBox::waitEnded()
{
    ui::Prompt::current().waitClosed();
}

void InstallServerWaitBox()
{
    // The box is static, so the observer outlives every wait, and a second call registers the same
    // object.
    static ServerWaitBox box;
    db::setWaitObserver(&box);
}
