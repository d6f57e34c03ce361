/*
 * Replaces the program's prompt during a test. Each box or dialog call appends a Shown entry with
 * its kind, text and detail, and calls that need an answer take the next one from their own queue.
 * Confirmations, file dialogs and modal dialogs fall back to Cancel, an empty name or Rejected
 * when their queue is empty. A wait box follows waitShown, then any waitText calls, then
 * waitClosed, and cancelWait can press its button only between waitShown and waitClosed.
 */
#include "ScriptedPrompt.h"

#include <QDialog>

namespace testsupport {

ScriptedPrompt::ScriptedPrompt()
    : previous_(&ui::Prompt::current())
{
    ui::Prompt::install(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    ui::Prompt::install(nullptr);
}

QStringList ScriptedPrompt::texts() const
{
    QStringList out;
    for (const Shown &s : shown) {
        if (s.kind != QLatin1String("wait"))
            out << s.text;
    }
    return out;
}

QStringList ScriptedPrompt::kinds() const
{
    QStringList out;
    for (const Shown &s : shown) {
        if (s.kind != QLatin1String("wait"))
            out << s.kind;
    }
    return out;
}

QStringList ScriptedPrompt::allKinds() const
{
    QStringList out;
    // Unlike kinds(), this keeps wait entries, for tests that assert a wait box did appear.
    for (const Shown &s : shown)
        out << s.kind;
    return out;
}

void ScriptedPrompt::message(QWidget *, const QString &text)
{
    shown.append({QStringLiteral("message"), text, QString()});
}

void ScriptedPrompt::statement(QWidget *, const QString &statementText, const QString &message)
{
    shown.append({QStringLiteral("statement"), statementText, message});
}

void ScriptedPrompt::information(QWidget *, const QString &text)
{
    shown.append({QStringLiteral("information"), text, QString()});
}

void ScriptedPrompt::warning(QWidget *, const QString &text)
{
    shown.append({QStringLiteral("warning"), text, QString()});
}

void ScriptedPrompt::error(QWidget *, const QString &text)
{
    shown.append({QStringLiteral("error"), text, QString()});
}

bool ScriptedPrompt::confirm(QWidget *, const QString &text)
{
    shown.append({QStringLiteral("confirm"), text, QString()});
    // takeFirst consumes each answer, so answers {true, false} make the first confirmation say OK,
    // the second Cancel, and any further one Cancel as well.
    return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
}

void ScriptedPrompt::standardError(QWidget *, const QString &message, const QString &detail)
{
    shown.append({QStringLiteral("standardError"), message, detail});
}

QString ScriptedPrompt::openFileName(QWidget *, const QString &caption, const QString &,
                                     const QString &filter)
{
    shown.append({QStringLiteral("open"), caption, filter});
    // Open and save dialogs draw from the same fileAnswers queue, so a test must queue names in
    // the order the dialogs appear.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompt::saveFileName(QWidget *, const QString &caption, const QString &folder,
                                     const QString &)
{
    shown.append({QStringLiteral("save"), caption, folder});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

int ScriptedPrompt::showModal(QDialog *dialog)
{
    shown.append({QStringLiteral("modal"), dialog->objectName(), QString()});
    // With no answer queued, the dialog is never shown and its own result is left untouched.
    if (modalAnswers.isEmpty())
        return QDialog::Rejected;
    // The dialog sees its show hook run as it would when shown for real.
    dialog->setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog->show();
    // The answer function may read or change the dialog while it is shown off screen. Its return
    // value becomes both the dialog's result and the return value here.
    const int result = modalAnswers.takeFirst()(dialog);
    dialog->hide();
    dialog->setResult(result);
    return result;
}

} // namespace testsupport

namespace testsupport {

void ScriptedPrompt::waitShown(QWidget *, const QString &text, const QString &button,
                               const std::function<void()> &cancel)
{
    shown.append({QStringLiteral("wait"), text, button});
    waitTexts << text;
    waitOpen = true;
    // The callback is stored before the queued answer is read, because cancelWait needs both it
    // and waitOpen in order to press the button.
    waitCancel_ = cancel;
    if (!waitAnswers.isEmpty() && waitAnswers.takeFirst())
        cancelWait();
}

bool ScriptedPrompt::cancelWait()
{
    if (!waitOpen || !waitCancel_)
        return false;
    waitCancel_();
    return true;
}

void ScriptedPrompt::waitText(const QString &text)
{
    waitTexts << text;
}

void ScriptedPrompt::waitClosed()
{
    waitOpen = false;
    // Clearing the callback makes a later cancelWait return false until the next wait box is
    // shown.
    waitCancel_ = nullptr;
}

} // namespace testsupport
