#pragma once

#include "platform/text/CodePage.h"

#include <QString>

// Values of the run: set at start-up and login, only read afterwards.
inline QString
    CurDir; // working folder at start; settings file, "rec" and received files hang off it
inline QString FileName; // full path of the settings file
inline QString MyHost; // address of the operator's call server (database and command channel)
inline QString MyAdmin; // administrator password typed at login
inline text::CodePage MyCodePage = text::CodePage::Cp949; // code page of exported text files
