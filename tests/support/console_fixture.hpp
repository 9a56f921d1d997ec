// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/console_app.hpp"
#include "support/pty_pair.hpp"
#include "support/pump.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <memory>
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
        make_console(port_table());
        window().show();
        window().set_focus(window().command_entry());
        ASSERT_TRUE(pump_until([&] { return window().get_mapped(); }));
    }

    void TearDown() override {
        app.reset();
        pump_for(std::chrono::milliseconds(10));
    }

    // Builds the console for `ports`, as the program does. A port that is not open right after its
    // button was pressed fails the test with what the console said, so that a port refused (held
    // by another program, say) names itself.
    void make_console(PortTable ports) {
        app = std::make_unique<ConsoleApp>(std::move(ports));
        m_open_check = window().signal_port_chosen().connect([this](std::size_t index) {
            if (port().is_open())
                return;
            std::string said;
            for (const std::string& message : messages())
                said += "\n  " + message;
            ADD_FAILURE() << "port " << window().port_button(index).get_label()
                          << " was not open right after its button was pressed; the console said:"
                          << (said.empty() ? " nothing" : said);
        });
    }

    MainWindow& window() { return app->window(); }
    FileChoosers& choosers() { return app->choosers(); }
    PortSession& port() { return app->port(); }
    HistorySession& history() { return app->history(); }
    RecordSession& record() { return app->record(); }
    TransferSession& transfer() { return app->transfer(); }
    Gtk::RadioButton& button_a() { return window().port_button(0); }
    Gtk::RadioButton& button_b() { return window().port_button(1); }
    std::string console_text() { return window().console().text(); }

    // Types a line into the entry and presses Enter.
    void enter(const std::string& text) {
        window().command_entry().set_text(text);
        window().command_entry().activate();
    }

    // What `device` has read once `count` bytes are there or `timeout` has passed, the main loop
    // running meanwhile: for what the console sends as it handles events.
    std::vector<std::uint8_t>
    received_by(const PtyPair& device, std::size_t count,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::vector<std::uint8_t> got;
        pump_until(
            [&] {
                const std::vector<std::uint8_t> more =
                    device.device_reads(SIZE_MAX, std::chrono::milliseconds(0));
                got.insert(got.end(), more.begin(), more.end());
                return got.size() >= count;
            },
            timeout);
        return got;
    }

    // Top-level windows other than the main window and the hidden transfer window that are shown:
    // message dialogs and file choosers.
    std::vector<Gtk::Window*> shown_dialogs() {
        std::vector<Gtk::Window*> out;
        for (Gtk::Window* w : Gtk::Window::list_toplevels())
            if (w != &window() && w != &window().transfer_window() && w->get_visible())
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
    std::unique_ptr<ConsoleApp> app;

private:
    ScopedConnection m_open_check; // after the console's own handler, which opens the port
};

// The console with port A open, and a folder of the test's own for its files.
class OpenConsoleFixture : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        std::string pattern = ::testing::TempDir() + "vantle-console-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
};

} // namespace vantle::test
