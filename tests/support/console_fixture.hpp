#pragma once

#include "app/console_app.hpp"
#include "support/pty_pair.hpp"
#include "support/pump.hpp"

#include <array>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <string>
#include <vector>

namespace vantle::test {

// The whole console, built exactly as the program builds it, but with its port buttons pointed at
// two pseudo-terminals ("A" and "B") whose masters play the device.
class ConsoleFixture : public ::testing::Test {
protected:
    // The ports the window is built with.
    virtual PortTable port_table() { return {{"A", a.slave_path}, {"B", b.slave_path}}; }

    void SetUp() override {
        build_main_window(state, port_table());
        window().show();
        window().set_focus(window().command_entry());
        ASSERT_TRUE(pump_until([&] { return window().get_mapped(); }));
    }

    void TearDown() override {
        close_port(state);
        state.window.reset();
        pump_for(std::chrono::milliseconds(10));
    }

    MainWindow& window() { return *state.window; }
    Gtk::RadioButton& button_a() { return window().port_button(0); }
    Gtk::RadioButton& button_b() { return window().port_button(1); }
    std::string console_text() { return window().console().text(); }

    // Types a line into the entry and presses Enter.
    void enter(const std::string& text) {
        window().command_entry().set_text(text);
        window().command_entry().activate();
    }

    // Top-level windows other than the main window and the hidden transfer window that are shown:
    // message dialogs and file choosers.
    std::vector<Gtk::Window*> shown_dialogs() {
        std::vector<Gtk::Window*> out;
        for (Gtk::Window* w : Gtk::Window::list_toplevels())
            if (w != state.window.get() && w != &window().transfer_window() && w->get_visible())
                out.push_back(w);
        return out;
    }

    // The texts of every message that is up, in the info bar or in a dialog, primary and
    // secondary joined.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        if (window().messages().bar_shown())
            out.push_back(window().messages().bar_text());
        for (Gtk::Window* w : shown_dialogs())
            if (auto* m = dynamic_cast<Gtk::MessageDialog*>(w))
                out.push_back(std::string(m->property_text().get_value()) + " " +
                              m->property_secondary_text().get_value());
        return out;
    }

    // Presses "OK" on every message that is up.
    void dismiss_messages() {
        window().messages().close_bar();
        for (Gtk::Window* w : shown_dialogs())
            if (auto* m = dynamic_cast<Gtk::MessageDialog*>(w))
                m->response(Gtk::RESPONSE_OK);
        pump_for(std::chrono::milliseconds(20));
    }

    PtyPair a;
    PtyPair b;
    AppState state;
};

} // namespace vantle::test
