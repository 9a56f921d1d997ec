#pragma once

#include "protocol/text_decoder.hpp"
#include "ui/console_lines.hpp"
#include "ui/find_target.hpp"

#include <cstdint>
#include <gtkmm.h>
#include <map>
#include <span>
#include <string>

namespace vantle {

// The read-only console: shows the device's bytes as text, always at the end.
//
// It is a view over a bounded scrollback (ConsoleLines), and it draws only the rows on the
// screen, once per frame, however much text arrived meanwhile: a flood costs the copying of its
// bytes, not their layout. The text is the device's, character for character; a long run wraps
// on the screen at the last column and nowhere else. Control characters and others that have no
// glyph are drawn as small boxes with their code in hex.
//
// The mouse selects (double click: a word, triple: a line), Shift with the arrow keys, Home, End,
// Page Up and Page Down extends the selection, Ctrl+A selects everything, Ctrl+C copies; the
// wheel, the scrollbar, the arrow keys, Page Up and Page Down scroll. New text is followed while
// the view is at the bottom; scrolled up, the view stays on what the user reads. Accessibility
// tools get the text, the caret and the selection.
class ConsoleView : public Gtk::Box, public FindTarget {
public:
    using Limits = ConsoleLines::Limits;

    ConsoleView();
    ~ConsoleView() override;

    // Decodes the bytes (UTF-8 where valid, Latin-1 otherwise, zero bytes dropped) and appends
    // them.
    void append_bytes(std::span<const std::uint8_t> bytes);
    // Appends text that is already valid UTF-8.
    void append_text(const std::string& utf8);
    // Emitted with each piece of text as it goes into the console: the device's bytes as
    // decoded, a held character's start included once it is shown.
    sigc::signal<void(const std::string&)>& signal_appended() { return m_appended_text; }
    // Shows what the decoder still holds of an unfinished character (the port has closed).
    void flush_decoder();

    void set_limits(const Limits& limits);

    // The console's font size in points: 12 at start; zoom_in and zoom_out go one step of a
    // fixed scale at a time, within it.
    static constexpr int normal_points = 12;
    int font_points() const { return m_points; }
    void zoom_in();
    void zoom_out();
    void zoom_reset() { set_font_points(normal_points); }

    // Finding: every match is marked on the screen, the current one is the selection.
    std::vector<TextRange> find_all(std::string_view needle) const override {
        return find_ignoring_case(m_lines, needle);
    }
    void show_matches(std::vector<TextRange> matches, std::optional<TextRange> current) override;
    TextPos first_shown() const override;
    void hold_view(bool hold) override;
    sigc::signal<void()>& signal_text_changed() override { return m_text_changed; }
    const std::vector<TextRange>& matches() const { return m_matches; }
    // The first row on the screen, as the scrollbar counts rows.
    std::uint64_t first_row() const {
        return static_cast<std::uint64_t>(m_adjustment->get_value());
    }

    // Emitted with the context menu (Copy, Select All) before it pops up, to add to it.
    sigc::signal<void(Gtk::Menu*)>& signal_populate_popup() { return m_populate_popup; }
    // Everything the console holds.
    std::string text() const { return m_lines.text(); }
    // Whether the view has drawn all it holds, and that ends with `tail`.
    bool shows_end(const std::string& tail) const;
    void clear();

    // The selection, in characters from the start of the text; empty when nothing is selected.
    std::string selected_text() const;
    void select(std::size_t from, std::size_t to);
    void select_all();
    void copy_selection();

    // The widget that draws the text, takes the keyboard and the mouse, and is the accessible.
    Gtk::Widget& canvas();
    // The size of a character cell in pixels; the adjustment counts rows.
    double cell_width() const { return m_cell_width; }
    double row_height() const { return m_row_height; }
    Glib::RefPtr<Gtk::Adjustment> get_vadjustment() { return m_adjustment; }
    Gtk::Scrollbar* get_vscrollbar() { return &m_scrollbar; }

    // For the accessible text.
    const ConsoleLines& lines() const { return m_lines; }
    TextPos caret() const { return m_caret; }
    TextPos anchor() const { return m_anchor; }
    void set_selection(TextPos anchor, TextPos caret);

private:
    class Canvas;
    friend ConsoleView* console_view_of(GtkWidget* widget);

    void schedule_frame();
    void update_adjustment();
    void measure_font();
    void on_resized(int width);
    bool on_draw_text(const Cairo::RefPtr<Cairo::Context>& cr);
    void draw_matches(const Cairo::RefPtr<Cairo::Context>& cr, const ConsoleLines::Row& row,
                      const std::vector<std::pair<std::size_t, int>>& columns, double y);
    bool on_button_press(GdkEventButton* event);
    bool on_motion(GdkEventMotion* event);
    bool on_button_release(GdkEventButton* event);
    bool on_scroll(GdkEventScroll* event);
    bool on_key(GdkEventKey* event);
    void scroll_by(double rows);
    void scroll_to_show(TextPos pos);
    TextPos pos_at(double x, double y) const;
    void selection_changed();
    const Cairo::RefPtr<Cairo::ImageSurface>& box_for(std::uint32_t c);
    void notify_accessible();
    void set_font_points(int points);
    void pop_up_menu(const GdkEvent* event);

    ConsoleLines m_lines;
    TextDecoder m_decoder;
    sigc::connection m_flush_timer; // shows a held byte when no more bytes follow it

    std::unique_ptr<Canvas> m_canvas;
    Glib::RefPtr<Gtk::Adjustment> m_adjustment;
    Gtk::Scrollbar m_scrollbar;
    std::unique_ptr<Gtk::Menu> m_menu;
    sigc::signal<void(Gtk::Menu*)> m_populate_popup;
    Glib::RefPtr<Gtk::CssProvider> m_font_css;
    int m_points = normal_points;
    guint m_tick = 0; // the frame callback that brings the scrollbar and the screen up to date

    double m_cell_width = 8;
    double m_row_height = 16;
    int m_baseline = 12;
    std::map<std::uint32_t, Cairo::RefPtr<Cairo::ImageSurface>> m_boxes;

    TextPos m_anchor;
    TextPos m_caret;
    bool m_dragging = false;

    // Whether new text scrolls into view: while at the bottom; the user scrolling up stops it, and
    // so does holding the view (finding).
    bool m_follow = true;
    bool m_held = false;
    std::vector<TextRange> m_matches; // in order
    sigc::signal<void()> m_text_changed;
    sigc::signal<void(const std::string&)> m_appended_text;
    bool m_moving = false; // the view itself moves the adjustment

    std::uint64_t m_appended = 0; // bytes appended, ever
    std::uint64_t m_placed = 0;   // of which the scrollbar and the rows on the screen account for
    std::uint64_t m_drawn = 0;    // of which the last frame showed
    long m_notified_chars = 0;    // the text's length as accessibility tools last heard
    std::size_t m_unnotified_chars = 0; // characters appended since
};

} // namespace vantle
