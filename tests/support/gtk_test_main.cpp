// main() for tests that need real widgets: starts GTK once per process. Without a display the
// binary re-runs itself under `xvfb-run -a`, so plain `ctest` works on a headless machine too.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[]) {
    // Listing tests needs no display; keep discovery and --help cheap.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;

    if (!listing && std::getenv("DISPLAY") == nullptr && std::getenv("VANTLE_XVFB") == nullptr) {
        setenv("VANTLE_XVFB", "1", 1);
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        perror("xvfb-run");
        return 1;
    }
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
