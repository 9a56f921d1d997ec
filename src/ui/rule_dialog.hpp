// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>
#include <string>

namespace vantle {

// "Name This Adapter /dev/vantle": what a udev rule does for the adapter, the rule and the
// commands that install it, which the user runs; the console writes nothing under /etc itself.
// Copy puts the text on the clipboard. Not modal: the console goes on behind it.
class RuleDialog : public Gtk::Dialog {
public:
    RuleDialog();

    void show_rule(const std::string& explanation, const std::string& text);
    const std::string& text() const { return m_text; }
    Gtk::Button& copy_button() { return *m_copy; }

private:
    Gtk::Label m_explanation;
    Gtk::ScrolledWindow m_scroll;
    Gtk::TextView m_view;
    Gtk::Button* m_copy = nullptr;
    std::string m_text;
};

} // namespace vantle
