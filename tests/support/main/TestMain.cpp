/*
 * Runs one test class out of a program that holds many. Each test file's static initialiser calls
 * add, which files an entry under the source file's base name. main looks up argv[1], removes it
 * from the arguments, and runs that entry inside the application object it asked for.
 */
#include "support/TestMain.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace testmain {
namespace {

struct Entry
{
    App app;
    void (*initMain)();
    Run run;
};

// Filled by static initialisers before main: no lock needed.
std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> entries;
    return entries;
}

// For example, "tests/textshell/tst_codepage.cpp" gives "tst_codepage". The cut is at the first
// dot after the folder, so "a.b.cpp" gives "a".
std::string baseName(const char *path)
{
    std::string name(path);
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool add(const char *sourceFile, App app, void (*initMain)(), Run run)
{
    const bool added = registry().emplace(baseName(sourceFile), Entry {app, initMain, run}).second;
    // Two sources with one base name could not both be run by name, so the program stops while it
    // is still registering.
    if (!added) {
        std::fprintf(stderr, "two test classes registered for %s\n", sourceFile);
        std::abort();
    }
    return true;
}

} // namespace testmain

int main(int argc, char *argv[])
{
    using testmain::App;
    const auto &entries = testmain::registry();
    // A missing or unknown name prints the usage line, every registered name, and returns 2.
    const auto found = argc > 1 ? entries.find(argv[1]) : entries.end();
    if (found == entries.end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test options]\ntests:", argc > 0 ? argv[0] : "");
        for (const auto &e : entries)
            std::fprintf(stderr, " %s", e.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The test's name leaves the arguments: Qt Test sees only its own.
    for (int i = 1; i + 1 < argc; ++i)
        argv[i] = argv[i + 1];
    // For example, "prog tst_x -v2" becomes "prog -v2", with argc 2 and argv[2] null.
    argv[--argc] = nullptr;

    const testmain::Entry &test = found->second;
    // Runs before the application object exists, as Qt Test's own main does.
    test.initMain();
    switch (test.app) {
    case App::Widgets: {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return test.run(argc, argv);
    }
    case App::Core: {
        QCoreApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return test.run(argc, argv);
    }
    case App::None:
        break;
    }
    return test.run(argc, argv);
}
