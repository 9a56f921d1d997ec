#include "support/display.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vantle::test {

void ensure_display(int argc, char* argv[]) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("VANTLE_XVFB") == nullptr) {
        setenv("VANTLE_XVFB", "1", 1); // never twice, should xvfb-run not set DISPLAY
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        std::exit(1);
    }
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
}

} // namespace vantle::test
