// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/paste_refusal.hpp"

#include <utility>

namespace vantle {

PasteRefusal::PasteRefusal(Gtk::Entry& entry) : m_entry(entry) {
    // Both before the entry's own handlers, which delete and cut.
    m_on_delete =
        m_entry.signal_delete_text().connect(sigc::mem_fun(*this, &PasteRefusal::on_delete), false);
    m_on_insert =
        m_entry.signal_insert_text().connect(sigc::mem_fun(*this, &PasteRefusal::on_insert), false);
}

bool PasteRefusal::fits(const Glib::ustring& text) const {
    const auto buffer = m_entry.get_buffer();
    if (buffer->get_bytes() + text.bytes() > buffer_bytes)
        return false;
    const int max_chars = m_entry.get_max_length();
    return max_chars <= 0 || buffer->get_length() + text.size() <= static_cast<guint>(max_chars);
}

void PasteRefusal::on_delete(int start, int end) {
    if (end < 0)
        end = m_entry.get_text_length();
    if (start >= end)
        return;
    m_deleted = Deleted{start, m_entry.get_chars(start, end)};
    if (!m_forget.connected())
        m_forget = Glib::signal_idle().connect([this] {
            m_deleted.reset();
            return false;
        });
}

void PasteRefusal::on_insert(const Glib::ustring& text, int* position) {
    if (fits(text))
        return;
    const std::size_t wanted = m_entry.get_buffer()->get_bytes() + text.bytes();
    // The selection the text was to replace goes back where it was; it fits, as it was there.
    if (std::optional<Deleted> deleted = std::exchange(m_deleted, std::nullopt);
        deleted && deleted->start == *position) {
        int at = deleted->start;
        m_entry.insert_text(deleted->text, static_cast<int>(deleted->text.bytes()), at);
    }
    g_signal_stop_emission_by_name(m_entry.gobj(), "insert-text");
    m_refused.emit(wanted);
}

} // namespace vantle
