#pragma once

#include <QStringList>

// The imports without windows, for night jobs:
//   VantoManager --import-calllist FILE --job N [--columns number=C,infor1=A] [--header]
//   VantoManager --import-inhibit FILE
// through the same loader the windows use. See --help.

// Whether the command line asks for an unattended import or for the help text.
bool IsUnattended(int argc, char *argv[]);

// Runs it; returns the process exit code.
int RunUnattended(const QStringList &arguments);
