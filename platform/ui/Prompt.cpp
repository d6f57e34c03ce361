/*
 * Provides the default dialogs of Prompt: message boxes titled with the application's display
 * name, or failing that its name; Yes/Cancel confirmations; open and save file dialogs; and one
 * wait box with a cancel button. Prompt::current() returns the Prompt passed to install() and
 * falls back to a built-in one when none is installed, so install(nullptr) restores the default.
 * The file dialogs' list shows modification dates in QLocale's default locale through a proxy
 * model. The wait box and its label live in QPointer globals, so waitText() and waitClosed() act
 * on the box waitShown() made last and do nothing once it is gone.
 */
#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {
// Used whenever install() has not been given a Prompt.
Prompt desktopPrompt;
// Not owned: the installer keeps the Prompt alive while it is installed.
Prompt *installed = nullptr;
// QPointer turns null when the widget is deleted, including deletion by its parent.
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
    // Lives on the stack; exec() blocks until the box is closed, then it is destroyed.
    QMessageBox mb(icon, title(), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        mb.setInformativeText(detail);
    mb.exec();
}
// The file dialog's list with its dates in the program's locale (QLocale's default). Qt's
// own list formats them in the locale of the environment, which on a machine set to
// another language (or to none, under a service) is not the one the program speaks.
class LocaleDatesProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Other columns and roles, a source that is not a QFileSystemModel, and an invalid date
        // all fall through to the source's own text.
        if (role == Qt::DisplayRole && index.column() == DateColumn) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QDateTime when = files->lastModified(mapToSource(index));
                if (when.isValid())
                    return QLocale().toString(when, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

    static constexpr int DateColumn = 3; // name, size, type, date modified
};

QString runFileDialog(QWidget *parent, const QString &caption, const QString &folder,
                      const QString &filter, QFileDialog::AcceptMode mode)
{
    // As QFileDialog::getOpenFileName / getSaveFileName, with the list above.
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // Parented to the dialog, so the proxy is deleted with it.
    dialog.setProxyModel(new LocaleDatesProxy(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string if the list is empty, so both a cancel and an empty selection
    // return empty.
    return dialog.selectedFiles().value(0);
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
    // With Cancel as the default, pressing Enter does not confirm.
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
    return runFileDialog(parent, caption, folder, filter, QFileDialog::AcceptOpen);
}

QString Prompt::saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter)
{
    return runFileDialog(parent, caption, folder, filter, QFileDialog::AcceptSave);
}

int Prompt::showModal(QDialog *dialog)
{
    return dialog->exec();
}

void Prompt::waitShown(QWidget *parent, const QString &text, const QString &button,
                       const std::function<void()> &cancel)
{
    // Only one wait box exists at a time; a new call removes the old one.
    waitClosed();
    auto *box = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    box->setObjectName(QStringLiteral("waitBox"));
    box->setWindowTitle(title());
    box->setWindowModality(Qt::ApplicationModal);
    // The box is deleted only in waitClosed(), or with its parent, so the QPointers stay
    // meaningful.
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
    // Disabling the button makes one click call cancel once; cancel is copied into the lambda, so
    // it outlives the caller's function object.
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
        // Cleared before deletion so nothing reached during the delete finds the box; waitLabel
        // turns null by itself as the box's child.
        waitBox = nullptr;
        box->hide();
        delete box;
    }
}

} // namespace ui
