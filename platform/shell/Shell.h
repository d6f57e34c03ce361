#pragma once

#include <QString>
#include <QStringList>

namespace shell {

// What the program asks of the desktop: open a file with its default program, open a file
// in the text editor, start another program. Every such request goes through the current
// Shell, so that tests can install a recording one and nothing is started.
class Shell
{
public:
    virtual ~Shell() = default;

    static Shell &current();
    static void install(Shell *shell); // nullptr restores the desktop one

    // Opens the file with the program the desktop associates with it; false when the file
    // does not exist or the desktop refused.
    virtual bool openWithDefaultProgram(const QString &path);
    // Opens the file in the text editor: Notepad on Windows, elsewhere the desktop's
    // program for the file.
    virtual bool openInTextEditor(const QString &path);
    // Starts program with the arguments, each handed over as it is (no command line is
    // put together and parsed again), in workingFolder (empty: the current one). The
    // program runs on after the console ends.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingFolder = QString());
};

} // namespace shell
