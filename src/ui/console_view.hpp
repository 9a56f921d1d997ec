#pragma once

#include "protocol/text_decoder.hpp"

#include <cstdint>
#include <gtkmm.h>
#include <span>
#include <string>

namespace vantle {

// The read-only console: shows the device's bytes as text, always at the end. It is a view, not
// storage, so it keeps a bounded scrollback, and it breaks very long runs without a line break into
// display paragraphs, because GtkTextView lays out a whole paragraph on every insert and a flood
// without line breaks would otherwise slow it down quadratically.
class ConsoleView : public Gtk::ScrolledWindow {
public:
    struct Limits {
        int max_lines = 10000;           // oldest lines are dropped past this
        int max_chars = 4 * 1024 * 1024; // and past this many characters
        int max_paragraph = 4096;        // characters before a display line break is forced
    };

    ConsoleView();

    // Decodes the bytes (UTF-8 where valid, Latin-1 otherwise, zero bytes dropped) and appends
    // them.
    void append_bytes(std::span<const std::uint8_t> bytes);
    // Appends text that is already valid UTF-8.
    void append_text(const std::string& utf8);
    // Shows what the decoder still holds of an unfinished character (the port has closed).
    void flush_decoder();

    void set_limits(const Limits& limits) { m_limits = limits; }
    Gtk::TextView& text_view() { return m_view; }
    std::string text() const;

private:
    bool at_bottom() const;
    void trim_scrollback();

    Gtk::TextView m_view;
    Glib::RefPtr<Gtk::TextBuffer> m_buffer;
    Glib::RefPtr<Gtk::TextTag> m_tag;
    TextDecoder m_decoder;
    Limits m_limits;
    void on_scrolled();

    // Whether new text scrolls into view. The view's size lags behind a flood of text, so "not at
    // the bottom" alone says nothing; following stops when the view moves up while not at the
    // bottom (the user scrolled), and starts again when it reaches the bottom. Dropping old lines
    // moves the view up too, which `m_trimmed` tells apart.
    bool m_follow = true;
    bool m_trimmed = false;
    double m_last_value = 0;
    int m_tail_chars = 0; // characters after the last line break in the buffer
    std::string m_chunk;  // reused for every insert
};

} // namespace vantle
