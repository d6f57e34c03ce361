#pragma once

// The test programs of one folder are one executable: each test file registers its test
// class here in place of QTEST_MAIN, and the program's main (support/main/TestMain.cpp)
// runs the class named by its first argument, the test file's name ("tst_imports"), with
// the application object QTEST_MAIN, QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN would make.
// ctest gives that name; the arguments after it are Qt Test's own.

#include <QTest>

namespace testmain {

enum class App { Widgets, Core, None };

using Run = int (*)(int argc, char **argv);

// Registers the test class of the source file sourceFile (its name without the folder
// and extension is the name the program is run with). Returns true, for a static
// initialiser.
bool add(const char *sourceFile, App app, void (*initMain)(), Run run);

} // namespace testmain

#define VANTO_TEST_MAIN_AS(TestObject, app)                                                  \
    namespace {                                                                             \
    int runTestClass##TestObject(int argc, char **argv)                                     \
    {                                                                                       \
        TestObject tc;                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                          \
        return QTest::qExec(&tc, argc, argv);                                               \
    }                                                                                       \
    void initTestClass##TestObject()                                                        \
    {                                                                                       \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                  \
    }                                                                                       \
    const bool registered##TestObject =                                                     \
        testmain::add(__FILE__, app, &initTestClass##TestObject, &runTestClass##TestObject); \
    }

#define VANTO_TEST_MAIN(TestObject) VANTO_TEST_MAIN_AS(TestObject, testmain::App::Widgets)
#define VANTO_TEST_GUILESS_MAIN(TestObject) VANTO_TEST_MAIN_AS(TestObject, testmain::App::Core)
#define VANTO_TEST_APPLESS_MAIN(TestObject) VANTO_TEST_MAIN_AS(TestObject, testmain::App::None)
