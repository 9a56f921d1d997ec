#include "ui/console_view.hpp"

#include <algorithm>

namespace vantle {

namespace {
constexpr unsigned held_byte_wait_ms = 100;
constexpr int zoom_steps[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48};
} // namespace

ConsoleView::ConsoleView() : m_buffer(Gtk::TextBuffer::create()) {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    // A scrollbar that is always there, not an overlay that shows only while scrolling.
    set_overlay_scrolling(false);
    m_view.set_buffer(m_buffer);
    m_view.set_editable(false);
    m_view.set_cursor_visible(false);
    m_view.set_wrap_mode(Gtk::WRAP_CHAR);
    // The console font for the whole view rather than through a text tag: all of its text is the
    // device's, and a tag on every insert makes dropping old lines slow.
    m_font_css = Gtk::CssProvider::create();
    set_font_points(normal_points);
    m_view.get_style_context()->add_provider(m_font_css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    add(m_view);

    auto adjustment = get_vadjustment();
    adjustment->signal_value_changed().connect([this] { on_scrolled(); });
    // The text's height is known only as the view lays it out, so the view follows it there.
    adjustment->signal_changed().connect([this, adjustment] {
        if (m_follow)
            adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    });
}

ConsoleView::~ConsoleView() {
    m_flush_timer.disconnect();
    if (m_tick)
        remove_tick_callback(m_tick);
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

bool ConsoleView::at_bottom() const {
    auto adj = const_cast<ConsoleView*>(this)->get_vadjustment();
    return adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1.0;
}

std::string ConsoleView::text() const {
    return m_replace_all ? m_pending : std::string(m_buffer->get_text(true)) + m_pending;
}

bool ConsoleView::shows_end(const std::string& tail) const {
    const int lines = m_buffer->get_line_count();
    auto from = m_buffer->get_iter_at_line(std::max(0, lines - 3));
    return m_buffer->get_text(from, m_buffer->end(), true).raw().ends_with(tail);
}

void ConsoleView::clear() {
    m_pending.clear();
    m_pending_lines = 0;
    m_replace_all = false;
    m_tail_chars = 0;
    start_afresh("");
}

void ConsoleView::set_font_points(int points) {
    m_points = points;
    m_font_css->load_from_data("textview { font: " + std::to_string(points) +
                               "pt Courier, Monospace; }");
}

void ConsoleView::zoom_in() {
    const int* next = std::upper_bound(std::begin(zoom_steps), std::end(zoom_steps), m_points);
    if (next != std::end(zoom_steps))
        set_font_points(*next);
}

void ConsoleView::zoom_out() {
    const int* next = std::lower_bound(std::begin(zoom_steps), std::end(zoom_steps), m_points);
    if (next != std::begin(zoom_steps))
        set_font_points(*(next - 1));
}

void ConsoleView::append_bytes(std::span<const std::uint8_t> bytes) {
    m_flush_timer.disconnect();
    append_text(m_decoder.decode(bytes));
    // The start of a character split across reads is held for the next read; a device that
    // prints a Latin-1 letter last and then falls silent must still see it shown. The rest of a
    // split character follows within a millisecond or two at any baud rate worth using.
    if (m_decoder.holding())
        m_flush_timer = Glib::signal_timeout().connect(
            [this] {
                flush_decoder();
                return false;
            },
            held_byte_wait_ms);
}

void ConsoleView::flush_decoder() {
    m_flush_timer.disconnect();
    append_text(m_decoder.flush());
}

void ConsoleView::append_text(const std::string& utf8) {
    if (utf8.empty())
        return;
    m_pending.reserve(m_pending.size() + utf8.size() + utf8.size() / m_limits.max_paragraph + 1);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n' || b == '\r') {
            m_tail_chars = 0;
            ++m_pending_lines;
        } else if ((b & 0xC0) != 0x80) { // first byte of a character
            if (m_tail_chars >= m_limits.max_paragraph) {
                m_pending.push_back('\n');
                ++m_pending_lines;
                m_tail_chars = 0;
            }
            ++m_tail_chars;
        }
        m_pending.push_back(c);
    }
    trim_pending();
    if (!m_tick)
        m_tick = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            m_tick = 0;
            show_pending();
            return false;
        });
}

void ConsoleView::trim_pending() {
    // CR LF counts as two breaks here; the scrollback is a bound, not an exact count.
    if (m_pending_lines <= m_limits.max_lines &&
        m_pending.size() <= static_cast<std::size_t>(m_limits.max_chars))
        return;
    std::size_t cut = 0;
    int drop = m_pending_lines - m_limits.max_lines;
    while (drop-- > 0) {
        cut = m_pending.find_first_of("\r\n", cut);
        ++cut;
    }
    if (m_pending.size() - cut > static_cast<std::size_t>(m_limits.max_chars)) {
        cut = m_pending.size() - m_limits.max_chars;
        while (cut < m_pending.size() &&
               (static_cast<unsigned char>(m_pending[cut]) & 0xC0) == 0x80)
            ++cut; // never cut a character in two
    }
    m_pending_lines -= static_cast<int>(std::count_if(
        m_pending.begin(), m_pending.begin() + cut, [](char c) { return c == '\n' || c == '\r'; }));
    m_pending.erase(0, cut);
    m_replace_all = true;
}

void ConsoleView::show_pending() {
    if (m_replace_all) {
        start_afresh(m_pending);
    } else {
        m_buffer->insert(m_buffer->end(), m_pending);
        trim_scrollback();
    }
    m_pending.clear();
    m_pending_lines = 0;
    m_replace_all = false;
}

void ConsoleView::trim_scrollback() {
    // Past twice the limit, the view gets a new buffer holding the newest `max_lines` lines.
    // Erasing lines from the front of a buffer that a view shows costs the view dearly for every
    // line, far more than laying out the lines that stay.
    const int lines = m_buffer->get_line_count();
    const int chars = m_buffer->get_char_count();
    if (lines <= 2 * m_limits.max_lines && chars <= 2 * m_limits.max_chars)
        return;
    auto cut = m_buffer->get_iter_at_line(std::max(0, lines - m_limits.max_lines));
    if (chars - cut.get_offset() > m_limits.max_chars) {
        cut = m_buffer->get_iter_at_offset(chars - m_limits.max_chars);
        if (!cut.starts_line())
            cut.forward_line();
    }
    start_afresh(m_buffer->get_text(cut, m_buffer->end(), true));
}

void ConsoleView::start_afresh(const Glib::ustring& text) {
    m_trimmed = m_follow;
    auto fresh = Gtk::TextBuffer::create();
    fresh->set_text(text);
    m_view.set_buffer(fresh); // the old buffer goes without the view seeing each line go
    m_buffer = fresh;
}

} // namespace vantle
