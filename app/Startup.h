#pragma once

class QApplication;

// Before the application object: a private runtime folder where the environment names
// none, so that the start is quiet.
void PrepareEnvironment();

// Names the application and installs Qt's Korean texts; run once, before any window.
void ConfigureApplication();

// Ends the run as a close of the main window does (its end recorded) when the process is
// asked to stop (SIGTERM from a desktop logout or a shutdown, SIGHUP, SIGINT); before the
// main window exists, the application quits. Installed once; later calls do nothing.
void InstallTerminationHandler();

// Start-up: settings, login, the windows, then the event loop. Returns the exit code.
int RunProgram(QApplication &app);
