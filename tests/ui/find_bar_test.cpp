// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pump.hpp"
#include "ui/console_view.hpp"
#include "ui/find_bar.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;

// New text while the bar is open sets off a search a moment later; the bar going first must take
// that search, and its hold on the view's news, with it. (Under AddressSanitizer a search run on a
// bar that is gone ends the test.)
TEST(FindBar, TakesItsPendingSearchWithIt) {
    struct Case {
        const char* name;
        bool view_stays; // and hears more text
    };
    for (const Case& c : {Case{"the window goes", false}, Case{"the bar goes", true}}) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<Gtk::Window>();
        auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        auto view = std::make_unique<ConsoleView>();
        auto bar = std::make_unique<FindBar>(*view);
        box->pack_start(*bar, false, false);
        box->pack_start(*view, true, true);
        window->add(*box);
        window->show_all();
        bar->open();
        bar->entry().set_text("needle");
        ASSERT_TRUE(pump_until([&] { return bar->result() == "Not found"; })) << bar->result();

        view->append_text("a needle\n");
        bar.reset();
        if (c.view_stays) {
            pump_for(50ms);
            view->append_text("another needle\n");
        } else {
            view.reset();
            box.reset();
            window.reset();
        }
        pump_for(400ms);
    }
}

} // namespace
} // namespace vantle
