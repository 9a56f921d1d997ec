#pragma once

#include "protocol/text_decoder.hpp"

#include <cstdint>
#include <gtkmm.h>
#include <span>
#include <string>

namespace vantle {

// The read-only console: shows the device's bytes as text, always at the end.
//
// It is a view, not storage: it keeps a bounded scrollback. Text is collected as it arrives and
// goes into the text view once per frame, and what would scroll out of the scrollback before that
// frame never goes in at all, since the text view lays out every line it holds (a quarter of a
// millisecond per line) and a flood would otherwise be held to that pace. Very long runs without a
// line break are broken into display paragraphs for the same reason.
class ConsoleView : public Gtk::ScrolledWindow {
public:
    struct Limits {
        int max_lines = 10000;           // oldest lines are dropped past this
        int max_chars = 2 * 1024 * 1024; // and past this many characters
        int max_paragraph = 4096;        // characters before a display line break is forced
    };

    ConsoleView();
    ~ConsoleView() override;

    // Decodes the bytes (UTF-8 where valid, Latin-1 otherwise, zero bytes dropped) and appends
    // them.
    void append_bytes(std::span<const std::uint8_t> bytes);
    // Appends text that is already valid UTF-8.
    void append_text(const std::string& utf8);
    // Shows what the decoder still holds of an unfinished character (the port has closed).
    void flush_decoder();

    void set_limits(const Limits& limits) { m_limits = limits; }
    Gtk::TextView& text_view() { return m_view; }
    // Everything the console shows or is about to show at the next frame.
    std::string text() const;
    // Whether what the view shows now (not what waits for the next frame) ends with `tail`.
    bool shows_end(const std::string& tail) const;
    void clear();

    // The console's font size in points: 12 at start; zoom_in and zoom_out go one step of a
    // fixed scale at a time, within it.
    static constexpr int normal_points = 12;
    int font_points() const { return m_points; }
    void zoom_in();
    void zoom_out();
    void zoom_reset() { set_font_points(normal_points); }

private:
    bool at_bottom() const;
    void on_scrolled();
    void show_pending();
    void trim_pending();
    void trim_scrollback();
    void start_afresh(const Glib::ustring& text);
    void set_font_points(int points);

    Gtk::TextView m_view;
    Glib::RefPtr<Gtk::TextBuffer> m_buffer;
    Glib::RefPtr<Gtk::CssProvider> m_font_css;
    int m_points = normal_points;
    TextDecoder m_decoder;
    sigc::connection m_flush_timer; // shows a held byte when no more bytes follow it
    guint m_tick = 0;               // the frame callback that shows pending text, while any
    Limits m_limits;

    std::string m_pending;      // text not yet in the view
    int m_pending_lines = 0;    // line breaks in m_pending
    bool m_replace_all = false; // m_pending alone fills the scrollback: the view starts afresh
    int m_tail_chars = 0;       // characters after the last line break

    // Whether new text scrolls into view. The view's size lags behind a flood of text, so "not at
    // the bottom" alone says nothing; following stops when the view moves up while not at the
    // bottom (the user scrolled), and starts again when it reaches the bottom. Dropping old lines
    // moves the view up too, which `m_trimmed` tells apart.
    bool m_follow = true;
    bool m_trimmed = false;
    double m_last_value = 0;
};

} // namespace vantle
