// A small program for the swap test: notes its start in probe.log in its working
// folder ("<pid> <first argument>"), and with --hold waits until a file "release" appears.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char *argv[])
{
    {
        std::ofstream log("probe.log", std::ios::app);
        log << getpid() << ' ' << (argc > 1 ? argv[1] : "-") << '\n';
    }
    if (argc > 1 && std::string(argv[1]) == "--hold") {
        for (int i = 0; i < 1500; ++i) {
            if (std::ifstream("release"))
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return 0;
}
