// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/key_bytes.hpp"
#include "text/find_ignoring_case.hpp"
#include "ui/console_draw.hpp"
#include "ui/console_model.hpp"
#include "ui/find_target.hpp"
#include "ui/scoped_connection.hpp"

#include <cstdint>
#include <gtkmm.h>
#include <memory>
#include <span>
#include <string>

namespace vantle {

// The read-only console: shows what the device prints, as a terminal shows it, always at the end.
//
// It is a view over a bounded scrollback (ConsoleLines), and it draws only the rows on the
// screen, once per frame, however much text arrived meanwhile: a flood costs the copying of its
// bytes, not their layout. The terminal reads the device's escape sequences: colours and styles
// show, the edits of the line being written apply, other sequences have no effect. With "Show
// Control Codes" every character shows as it came instead, in no colours; with "Show Bytes in Hex"
// every byte, as a hex dump of each line, which wins over "Show Control Codes" while it is on. A
// long run wraps on the screen at the last column and nowhere else. Control characters and others
// that have no glyph are drawn as small boxes with their code in hex. With "Show What Is Sent",
// what the console sends shows among the device's text, faint. With "Show Time", a narrow
// column at the left gives the time of each line's first byte; it is not part of the text.
//
// While the user types into the device, the keys are not the view's: each goes to the device as
// it is typed (signal_typed), as xterm sends it, and so does a paste; the view keeps only
// Ctrl+Shift+C, Ctrl+Shift+V and Ctrl+Shift+A (copy, paste, select all), Shift+Insert (paste),
// Shift with Page Up, Page Down, Home and End (scrolling), the mouse and the wheel.
//
// The mouse selects (double click: a word, triple: a line), Shift with the arrow keys, Home, End,
// Page Up and Page Down extends the selection, Ctrl+A selects everything, Ctrl+C copies; the
// wheel, the scrollbar, the arrow keys, Page Up and Page Down scroll. New text is followed while
// the view is at the bottom; scrolled up, the view stays on what the user reads. What is selected
// is the primary selection, as in every X program. Accessibility tools get the text, the caret
// and the selection.
//
// Its rooms: the state is a ConsoleModel (console_model.cpp), the drawing a ConsoleDrawing
// (console_draw.cpp), the keys, the mouse and the context menu are in console_input.cpp, and
// what screen readers ask in console_accessible.cpp; this file puts them together.

class ConsoleView : public Gtk::Box, public FindTarget {
public:
    using Limits = ConsoleLines::Limits;

    ConsoleView();
    ~ConsoleView() override;

    // The device's bytes: decoded (UTF-8 where valid, Latin-1 otherwise, zero bytes dropped) and
    // read by the terminal. What is left unfinished at their end (the start of a character, a
    // sequence) shows as it stands once no byte has followed for a while.
    void append_bytes(std::span<const std::uint8_t> bytes);
    // Text, as if the device had sent its bytes.
    void append_text(const std::string& utf8);
    // "Show What Is Sent": bytes the console sent to the device show where they fall among the
    // device's text, faint, a line end among them a line end, controls as control codes show;
    // in the hex dump, in rows of their own. They are not the device's text: signal_appended()
    // does not have them, and what the device has begun (a character, a sequence) goes on.
    void set_show_sent(bool on) { m_show_sent = on; }
    bool shows_sent() const { return m_show_sent; }
    // Bytes sent, shown while "Show What Is Sent" is on.
    void show_sent(std::span<const std::uint8_t> bytes);
    // Emitted with each piece of the device's text as it goes into the console, decoded, with
    // the escape sequences the terminal read left out: what waited unfinished comes once shown.
    sigc::signal<void(const std::string&)>& signal_appended() { return m_appended_text; }
    // Shows what waits unfinished (the port has closed).
    void flush_decoder();
    // Text from a new stream follows (a port has opened): the terminal starts afresh, in the
    // default looks and with the device's modes off.
    void restart_terminal();
    // The DEC private modes the device has set for what it is sent (CSI ? Pm h and l): how keys
    // and pastes are to be written to it. They last until a port opens or the view is cleared.
    const DeviceModes& device_modes() const { return m_model.device_modes(); }

    // The ways of showing. Each applies to the whole scrollback at once.
    // "Show Control Codes" keeps its state while the hex dump shows, and applies again after.
    void set_show_control_codes(bool on);
    bool shows_control_codes() const { return m_show_control_codes; }
    void set_show_hex(bool on);
    bool shows_hex() const { return m_model.mode() == ShowMode::hex; }
    void set_show_time(bool on);
    bool shows_time() const { return m_drawing.shows_time(); }
    // A lone CR moves to the start of the line rather than ending it, from now on.
    void set_carriage_return_moves(bool on) { m_model.set_carriage_return_moves(on); }
    bool carriage_return_moves() const { return m_model.carriage_return_moves(); }

    void set_limits(const Limits& limits);

    // The console's font size in points: 12 at start; zoom_in and zoom_out go one step of a
    // fixed scale at a time, within it.
    static constexpr int normal_points = 12;
    int font_points() const { return m_points; }
    void zoom_in();
    void zoom_out();
    void zoom_reset() { set_font_points(normal_points); }
    // A size of the scale or between its steps, within its ends.
    void set_font_points(int points);

    // Finding: every match is marked on the screen, the current one is the selection.
    std::vector<TextRange> find_all(std::string_view needle) const override {
        return find_ignoring_case(m_model.lines(), needle);
    }
    void show_matches(std::vector<TextRange> matches, std::optional<TextRange> current) override;
    TextPos first_shown() const override { return m_model.first_shown(); }
    void hold_view(bool hold) override;
    sigc::signal<void()>& signal_text_changed() override { return m_text_changed; }
    const std::vector<TextRange>& matches() const { return m_model.matches(); }
    // The first row on the screen, as the scrollbar counts rows.
    std::uint64_t first_row() const { return m_model.first_row(); }

    // "Type into the Device": the view has the keyboard, and what is typed goes to the device.
    void set_typing(bool on);
    bool typing() const { return m_typing; }
    // Enter's bytes and Backspace's, as the user chose them.
    void set_key_choices(const KeyChoices& choices) { m_key_choices = choices; }
    // Emitted with the bytes of each key typed, or of a paste, while typing.
    sigc::signal<void(const std::string&)>& signal_typed() { return m_typed; }
    // Pastes `selection` (the clipboard or the primary selection) to the device, as typed. A
    // paste that a zero byte would cut is refused whole: signal_paste_refused().
    void paste_to_device(GdkAtom selection);
    sigc::signal<void()>& signal_paste_refused() { return m_paste_refused; }
    // What the input method made of the keys typed.
    void on_input_method_commit(const char* text);

    // Emitted with the context menu (Copy, Select All) before it pops up, to add to it.
    sigc::signal<void(Gtk::Menu*)>& signal_populate_popup() { return m_populate_popup; }
    // The context menu as it pops up, made afresh and filled but not popped up; the view keeps it
    // until the next. Tests look at it here: a menu that pops up grabs the display, which the tests
    // of other processes share.
    Gtk::Menu& context_menu();
    // Everything the console holds, as it shows it.
    std::string text() const { return m_model.lines().text(); }
    // The same with each line's time in front, "[2026-12-18 14:05:09.123] ", when the times
    // show: for saving.
    std::string text_to_save() const;
    // Whether the view has drawn all it holds, and that ends with `tail`.
    bool shows_end(const std::string& tail) const;
    void clear();

    // The selection, in characters from the start of the text; empty when nothing is selected.
    std::string selected_text() const { return m_model.selected_text(); }
    void select(std::size_t from, std::size_t to);
    void select_all();
    void copy_selection();

    // The widget that draws the text, takes the keyboard and the mouse, and is the accessible.
    Gtk::Widget& canvas();
    // The size of a character cell in pixels; the adjustment counts rows.
    double cell_width() const { return m_drawing.cell_width(); }
    double row_height() const { return m_drawing.row_height(); }
    // Where the text starts on the canvas, the times' column aside.
    double text_x() const { return m_drawing.text_x(); }
    Glib::RefPtr<Gtk::Adjustment> get_vadjustment() { return m_adjustment; }
    Gtk::Scrollbar* get_vscrollbar() { return &m_scrollbar; }

    // For the accessible text.
    const ConsoleLines& lines() const { return m_model.lines(); }
    const Theme& theme() const { return m_drawing.theme(); }
    TextPos caret() const { return m_model.caret(); }
    TextPos anchor() const { return m_model.anchor(); }
    void set_selection(TextPos anchor, TextPos caret);

private:
    class Canvas;
    friend ConsoleView* console_view_of(GtkWidget* widget);

    // console_view.cpp
    void schedule_frame();
    void update_adjustment();
    void measure_font();
    void on_resized();
    void selection_changed();
    void claim_primary();
    void notify_accessible();
    void text_came();
    // Shows the whole scrollback the way the items say, if it does not already.
    void show_mode(ShowMode mode);

    // console_input.cpp
    bool on_button_press(GdkEventButton* event);
    bool on_motion(GdkEventMotion* event);
    bool on_button_release(GdkEventButton* event);
    bool on_scroll(GdkEventScroll* event);
    bool on_key(GdkEventKey* event);
    bool on_selection_key(GdkEventKey* event);
    // console_typing.cpp
    bool on_typing_key(GdkEventKey* event);
    void type(const std::string& bytes);
    void on_pasted(const struct PastedText& pasted);
    void connect_input_method();
    void disconnect_input_method();
    void scroll_by(double rows);
    void pop_up_menu(const GdkEvent* event);

    ConsoleModel m_model;
    ConsoleDrawing m_drawing;

    std::unique_ptr<Canvas> m_canvas;
    Glib::RefPtr<Gtk::Adjustment> m_adjustment;
    Gtk::Scrollbar m_scrollbar;
    std::unique_ptr<Gtk::Menu> m_menu;
    sigc::signal<void(Gtk::Menu*)> m_populate_popup;
    Glib::RefPtr<Gtk::CssProvider> m_font_css;
    int m_points = normal_points;
    bool m_show_control_codes = false;
    bool m_show_sent = false;
    guint m_tick = 0; // the frame callback that brings the scrollbar and the screen up to date
    bool m_dragging = false;
    bool m_typing = false;
    KeyChoices m_key_choices;
    // The input method, for the characters a key makes with dead keys, compose and the like.
    struct Unref {
        void operator()(GtkIMContext* context) const { g_object_unref(context); }
    };
    std::unique_ptr<GtkIMContext, Unref> m_input_method{gtk_im_multicontext_new()};
    sigc::signal<void(const std::string&)> m_typed;
    sigc::signal<void()> m_paste_refused;

    sigc::signal<void()> m_text_changed;
    sigc::signal<void(const std::string&)> m_appended_text;
    bool m_moving = false; // the view itself moves the adjustment

    std::uint64_t m_changes = 0; // to the text, ever
    std::uint64_t m_placed = 0;  // of which the scrollbar and the rows on the screen account for
    std::uint64_t m_drawn = 0;   // of which the last frame showed
    // The text as accessibility tools last heard of it: its length, and the characters gone from
    // the front before it.
    std::size_t m_notified_chars = 0;
    std::uint64_t m_notified_gone = 0;

    // Last, so that they go first: the adjustment is shared and may outlive the view.
    ScopedConnection m_flush_timer; // shows what waits unfinished when no more bytes follow it
    ScopedConnection m_adjustment_moved;
};

} // namespace vantle
