#include "app/ServerWait.h"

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
    static ServerWaitBox box;
    db::setWaitObserver(&box);
}
