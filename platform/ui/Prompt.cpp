#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace ui {

namespace {
Prompt desktopPrompt;
Prompt *installed = nullptr;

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

} // namespace ui
