#pragma once

class QApplication;

// Names the application and installs Qt's Korean texts; run once, before any window.
void ConfigureApplication();

// Start-up: settings, login, the windows, then the event loop. Returns the exit code.
int RunProgram(QApplication &app);
