// SPDX-License-Identifier: GPL-3.0-or-later
// main() for tests that need real widgets: starts GTK once per process, under Xvfb when there is
// no display.
#include "support/display.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char* argv[]) {
    // Listing tests needs no display.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;
    if (!listing)
        vantle::test::ensure_display();

    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
