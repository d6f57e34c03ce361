#pragma once

#include "platform/ui/Prompt.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// Records every box and dialog the program shows and answers from queues. Installed
// for its lifetime. Unanswered confirmations say Cancel, unanswered file dialogs
// give an empty name, unanswered modal dialogs are rejected.
class ScriptedPrompt : public ui::Prompt
{
public:
    struct Shown
    {
        QString kind; // message, statement, information, warning, error, confirm, standardError,
                      // open, save, modal, wait (text; detail: the button)
        QString text;
        QString detail; // for a save dialog: the proposed folder and name; for an open
                        // dialog: its filter
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    QList<Shown> shown;
    QList<bool> confirmAnswers;
    QStringList fileAnswers;
    // Called with the dialog instead of running it; returns the modal result.
    QList<std::function<int(QDialog *)>> modalAnswers;

    // One answer per wait box shown: true presses its cancel button at once, false (or
    // none left) lets the wait go on until the statement ends.
    QList<bool> waitAnswers;
    QStringList waitTexts; // every text a wait box showed, in order
    bool waitOpen = false; // a wait box is shown now
    // Presses the cancel button of the wait box shown now; false when none is.
    bool cancelWait();

    // The text and kind of every box, in order, wait boxes left out: whether a statement
    // waits long enough for one depends on how busy the machine is.
    QStringList texts() const;
    QStringList kinds() const;
    QStringList allKinds() const; // wait boxes included
    void reset() { shown.clear(); }

    void message(QWidget *parent, const QString &text) override;
    void statement(QWidget *parent, const QString &statementText, const QString &message) override;
    void information(QWidget *parent, const QString &text) override;
    void warning(QWidget *parent, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    void standardError(QWidget *parent, const QString &message, const QString &detail) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter) override;
    int showModal(QDialog *dialog) override;
    void waitShown(QWidget *parent, const QString &text, const QString &button,
                   const std::function<void()> &cancel) override;
    void waitText(const QString &text) override;
    void waitClosed() override;

private:
    ui::Prompt *previous_ = nullptr;
    std::function<void()> waitCancel_;
};

} // namespace testsupport
