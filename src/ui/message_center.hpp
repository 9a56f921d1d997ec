// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <gtkmm.h>
#include <list>
#include <memory>
#include <string>

namespace vantle {

// The main window's messages, in one info bar that a new message replaces rather than stacks,
// so a device that fails every minute, or a key pressed four times, leaves one message up. A
// message about another window (the transfer window) shows over that window, as a dialog.
// Nothing here is modal or nests a main loop, so the console keeps running while one is up.
class MessageCenter : public sigc::trackable {
public:
    MessageCenter();

    // `primary` says what happened, `secondary` why and what to do. `over` puts the message over
    // another window than the main one. Returns the message's number, for close_bar().
    unsigned show(const std::string& primary, const std::string& secondary,
                  Gtk::Window* over = nullptr);
    // A message that something went well, in the bar, which the next message replaces likewise.
    unsigned inform(const std::string& primary, const std::string& secondary = {});

    // An offer in the bar, with a button (`action`, "Open") that does `act` and closes the bar.
    // The next message replaces it likewise, and its button goes with it.
    unsigned offer(const std::string& primary, const std::string& secondary,
                   const std::string& action, std::function<void()> act);
    Gtk::Button& offer_button() { return *m_offer_button; }
    // The number of the message in the bar, if it still shows.
    unsigned shown() const { return bar_shown() ? m_shown : 0; }

    // The bar, for the main window to place, and what it shows.
    Gtk::InfoBar& bar() { return m_bar; }
    bool bar_shown() const { return m_bar.get_visible(); }
    std::string bar_text() const { return m_primary.get_text() + " " + m_secondary.get_text(); }
    // As its close button does.
    void close_bar() { m_bar.response(Gtk::RESPONSE_CLOSE); }
    // Closes the bar if it still shows message `number`, which has stopped being true.
    void close_bar(unsigned number) {
        if (number == m_shown)
            close_bar();
    }

private:
    unsigned show_in_bar(Gtk::MessageType type, const std::string& primary,
                         const std::string& secondary);
    void forget(const Gtk::MessageDialog* dialog);

    unsigned m_count = 0; // messages shown so far
    unsigned m_shown = 0; // the one in the bar
    Gtk::InfoBar m_bar;
    Gtk::Box m_texts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label m_primary;
    Gtk::Label m_secondary;
    std::list<std::unique_ptr<Gtk::MessageDialog>> m_dialogs;
    Gtk::Button* m_offer_button = nullptr;
    std::function<void()> m_act;
};

} // namespace vantle
