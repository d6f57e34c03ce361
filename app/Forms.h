#pragma once

// The single instances of the program's windows. They are created once, after a
// successful login, in the order of CreateForms(), and live for the whole run.

class TfmMain;
class TfmViewSetup;

inline TfmMain *fmMain = nullptr;
inline TfmViewSetup *fmViewSetup = nullptr;

struct AppSettings;

// Creates every window, the main window first. The main window gets the server
// database account from the settings.
void CreateForms(const AppSettings &settings);
void DestroyForms();
