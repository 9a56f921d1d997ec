// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/rule_dialog.hpp"

namespace vantle {

namespace {
// Builds a dialog that is filled anew by each show_rule() and only hidden when closed, so that it
// can be presented again. The text is kept in m_text, which Copy reads, apart from the view that
// shows it. GTK's own response ids are negative, so 1 cannot meet one of them.
constexpr int copy_response = 1;
}

RuleDialog::RuleDialog() {
    set_title("Name This Adapter /dev/vantle");
    set_default_size(720, 320);
    m_explanation.set_line_wrap(true);
    m_explanation.set_xalign(0);
    m_explanation.set_selectable(true);
    m_view.set_editable(false);
    m_view.set_monospace(true);
    m_view.set_wrap_mode(Gtk::WRAP_CHAR);
    m_view.get_accessible()->set_name("Rule and commands");
    m_scroll.add(m_view);
    m_scroll.set_vexpand(true);
    m_scroll.set_shadow_type(Gtk::SHADOW_IN);
    Gtk::Box* area = get_content_area();
    area->set_spacing(8);
    area->set_border_width(10);
    area->pack_start(m_explanation, false, false, 0);
    area->pack_start(m_scroll, true, true, 0);
    m_copy = add_button("_Copy", copy_response);
    add_button("_Close", Gtk::RESPONSE_CLOSE);
    signal_response().connect([this](int response) {
        // Copy leaves the dialog open; any other response, closing the window included, hides it.
        if (response == copy_response)
            Gtk::Clipboard::get()->set_text(m_text);
        else
            hide();
    });
    area->show_all();
}

void RuleDialog::show_rule(const std::string& explanation, const std::string& text) {
    m_text = text;
    m_explanation.set_text(explanation);
    m_view.get_buffer()->set_text(text);
    present();
}

} // namespace vantle
