#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace ui {

// Every message box, confirmation, file dialog and modal dialog of the program goes
// through the current Prompt, so that tests can install a scripted one.
class Prompt
{
public:
    virtual ~Prompt() = default;

    static Prompt &current();
    static void install(Prompt *prompt); // nullptr restores the desktop one

    // A plain box with the text and an OK button.
    virtual void message(QWidget *parent, const QString &text);
    virtual void information(QWidget *parent, const QString &text);
    virtual void warning(QWidget *parent, const QString &text);
    virtual void error(QWidget *parent, const QString &text);
    // A plain box showing a statement's text, with the database's message under it.
    virtual void statement(QWidget *parent, const QString &statementText, const QString &message);
    // Yes and Cancel; true on Yes.
    virtual bool confirm(QWidget *parent, const QString &text);
    // The application's standard error box: the message, and the detail (for
    // example the statement that failed) under it.
    virtual void standardError(QWidget *parent, const QString &message, const QString &detail);

    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter);

    // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int showModal(QDialog *dialog);

    // A small box over parent that says the program is waiting, with one button that
    // calls cancel. It does not block: the caller goes on waiting and changes the text
    // with waitText, and closes the box with waitClosed. Other windows take no input
    // while it is shown.
    virtual void waitShown(QWidget *parent, const QString &text, const QString &button,
                           const std::function<void()> &cancel);
    virtual void waitText(const QString &text);
    virtual void waitClosed();
};

} // namespace ui
