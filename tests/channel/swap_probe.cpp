// A small program for the swap test: notes its start in probe.log in its working folder
// ("<pid> <arguments>", "-" for none). Started without arguments (as the new program
// is) it exits 1 when a file "exit1" is there, after as many seconds as the file says
// (at once when empty), else runs until a file "release-new" appears (30 s at most); with
// --hold it runs until "release" appears; with other arguments it ends at once.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char *argv[])
{
    {
        std::ofstream log("probe.log", std::ios::app);
        log << getpid();
        if (argc == 1)
            log << " -";
        for (int i = 1; i < argc; ++i)
            log << ' ' << argv[i];
        log << '\n';
    }
    if (argc == 1) {
        std::ifstream exit1("exit1");
        if (exit1) {
            int seconds = 0;
            exit1 >> seconds;
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            return 1;
        }
    }
    if (argc == 1 || std::string(argv[1]) == "--hold") {
        const char *release = argc == 1 ? "release-new" : "release";
        for (int i = 0; i < 1500; ++i) {
            if (std::ifstream(release))
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return 0;
}
