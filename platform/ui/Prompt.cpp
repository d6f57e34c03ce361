#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {
Prompt desktopPrompt;
Prompt *installed = nullptr;
QPointer<QDialog> waitBox;
QPointer<QLabel> waitLabel;

QString title()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

void box(QWidget *parent, QMessageBox::Icon icon, const QString &text,
         const QString &detail = QString())
{
    QMessageBox mb(icon, title(), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        mb.setInformativeText(detail);
    mb.exec();
}
} // namespace

Prompt &Prompt::current()
{
    return installed ? *installed : desktopPrompt;
}

void Prompt::install(Prompt *prompt)
{
    installed = prompt;
}

void Prompt::message(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::NoIcon, text);
}

void Prompt::statement(QWidget *parent, const QString &statementText, const QString &message)
{
    box(parent, QMessageBox::NoIcon, statementText, message);
}

void Prompt::information(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::Information, text);
}

void Prompt::warning(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::Warning, text);
}

void Prompt::error(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::Critical, text);
}

bool Prompt::confirm(QWidget *parent, const QString &text)
{
    QMessageBox mb(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::Cancel,
                   parent);
    mb.setDefaultButton(QMessageBox::Cancel);
    return mb.exec() == QMessageBox::Yes;
}

void Prompt::standardError(QWidget *parent, const QString &message, const QString &detail)
{
    box(parent, QMessageBox::Critical, message, detail);
}

QString Prompt::openFileName(QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString Prompt::saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

int Prompt::showModal(QDialog *dialog)
{
    return dialog->exec();
}

void Prompt::waitShown(QWidget *parent, const QString &text, const QString &button,
                       const std::function<void()> &cancel)
{
    waitClosed();
    auto *box = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    box->setObjectName(QStringLiteral("waitBox"));
    box->setWindowTitle(title());
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(box);
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("lbWait"));
    layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *stop = new QPushButton(button, box);
    stop->setObjectName(QStringLiteral("bnWaitCancel"));
    buttons->addWidget(stop);
    buttons->addStretch();
    layout->addLayout(buttons);
    QObject::connect(stop, &QPushButton::clicked, box, [stop, cancel] {
        stop->setEnabled(false);
        cancel();
    });
    // Escape or the close button of the box would leave the wait without a word.
    QObject::connect(box, &QDialog::rejected, box, [box] { box->show(); });
    waitBox = box;
    waitLabel = label;
    box->show();
}

void Prompt::waitText(const QString &text)
{
    if (waitLabel)
        waitLabel->setText(text);
}

void Prompt::waitClosed()
{
    if (waitBox) {
        QDialog *box = waitBox;
        waitBox = nullptr;
        box->hide();
        delete box;
    }
}

} // namespace ui
