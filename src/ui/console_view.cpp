#include "ui/console_view.hpp"

namespace vantle {

ConsoleView::ConsoleView() : m_buffer(Gtk::TextBuffer::create()) {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    // A scrollbar that is always there, not an overlay that shows only while scrolling.
    set_overlay_scrolling(false);
    m_view.set_buffer(m_buffer);
    m_view.set_editable(false);
    m_view.set_cursor_visible(false);
    m_view.set_wrap_mode(Gtk::WRAP_CHAR);
    m_tag = m_buffer->create_tag("console");
    m_tag->property_font() = "Courier, Monospace 12";
    add(m_view);
    auto adjustment = get_vadjustment();
    adjustment->signal_value_changed().connect([this] { on_scrolled(); });
    // The text's height is known only as the view lays it out, so the view follows it there.
    adjustment->signal_changed().connect([this, adjustment] {
        if (m_follow)
            adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    });
}

void ConsoleView::on_scrolled() {
    const double value = get_vadjustment()->get_value();
    if (at_bottom()) {
        m_follow = true;
        m_trimmed = false;
    } else if (value < m_last_value && !m_trimmed) {
        m_follow = false;
    }
    m_last_value = value;
}

std::string ConsoleView::text() const {
    return m_buffer->get_text(true);
}

bool ConsoleView::at_bottom() const {
    auto adj = const_cast<ConsoleView*>(this)->get_vadjustment();
    return adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1.0;
}

void ConsoleView::append_bytes(std::span<const std::uint8_t> bytes) {
    append_text(m_decoder.decode(bytes));
}

void ConsoleView::flush_decoder() {
    append_text(m_decoder.flush());
}

void ConsoleView::append_text(const std::string& utf8) {
    if (utf8.empty())
        return;
    // Copy into the reusable chunk, forcing a line break into runs that grow too long.
    m_chunk.clear();
    m_chunk.reserve(utf8.size() + utf8.size() / m_limits.max_paragraph + 1);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n' || b == '\r') {
            m_tail_chars = 0;
        } else if ((b & 0xC0) != 0x80) { // first byte of a character
            if (m_tail_chars >= m_limits.max_paragraph) {
                m_chunk.push_back('\n');
                m_tail_chars = 0;
            }
            ++m_tail_chars;
        }
        m_chunk.push_back(c);
    }

    m_buffer->insert_with_tag(m_buffer->end(), m_chunk, m_tag);
    trim_scrollback();
}

void ConsoleView::trim_scrollback() {
    // Trim in steps of a tenth of the limit, so a steady flood does not pay for a delete on every
    // insert.
    const int lines = m_buffer->get_line_count();
    if (lines > m_limits.max_lines + m_limits.max_lines / 10) {
        m_trimmed = m_follow;
        m_buffer->erase(m_buffer->begin(), m_buffer->get_iter_at_line(lines - m_limits.max_lines));
    }
    const int chars = m_buffer->get_char_count();
    if (chars > m_limits.max_chars + m_limits.max_chars / 10) {
        auto cut = m_buffer->get_iter_at_offset(chars - m_limits.max_chars);
        if (!cut.starts_line())
            cut.forward_line();
        m_trimmed = m_follow;
        m_buffer->erase(m_buffer->begin(), cut);
    }
}

} // namespace vantle
