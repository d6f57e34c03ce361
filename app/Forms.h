#pragma once

#include "core/Windows.h"

namespace session {
class Session;
}

// Creates every window of the run, the main window first; each gets the session, whose
// settings say where the databases and the command channel are. The session outlives
// the windows (DestroyForms).
void CreateForms(session::Session &session);
// The same windows without the main window (and so without the announcement files,
// which need its command channel), for a run that has none: a test of a list window.
void CreateWindows(session::Session &session);
void DestroyForms();
