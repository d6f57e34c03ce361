#pragma once

#include "platform/shell/Shell.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// Records every request to the desktop shell instead of carrying it out. Installed for its
// lifetime. Each request answers `result` (true unless a test says otherwise).
class RecordingShell : public shell::Shell
{
public:
    struct Request
    {
        QString kind; // open, editor, start
        QString path; // the file, or the program for "start"
        QStringList arguments;
        QString workingFolder;
    };

    RecordingShell();
    ~RecordingShell() override;

    QList<Request> requests;
    bool result = true;

    QStringList kinds() const;
    void reset() { requests.clear(); }

    bool openWithDefaultProgram(const QString &path) override;
    bool openInTextEditor(const QString &path) override;
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingFolder = QString()) override;

private:
    shell::Shell *previous_ = nullptr;
};

} // namespace testsupport
