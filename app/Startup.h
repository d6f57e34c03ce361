#pragma once

class QApplication;

// Start-up: settings, login, the windows, then the event loop. Returns the exit code.
int RunProgram(QApplication &app);
