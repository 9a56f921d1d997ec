// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/console_fixture.hpp"
#include "support/x_keys.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantle::test {

// The console with port A open, its window with the keyboard and the command line the focus, and
// keys to press on the X server. Its tests run on a display of their own.
class KeyboardFixture : public OpenConsoleFixture {
protected:
    void SetUp() override {
        OpenConsoleFixture::SetUp();
        window().present();
        ASSERT_TRUE(pump_until([&] { return window().has_toplevel_focus(); }));
        window().focus_command_line();
    }

    static std::vector<std::uint8_t> bytes_of(std::string_view text) {
        return {text.begin(), text.end()};
    }

    XKeys keys;
};

} // namespace vantle::test
