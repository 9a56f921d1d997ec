// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/console_view.hpp"

#include "protocol/record_text.hpp"
#include "ui/console_accessible.hpp"

#include <algorithm>
#include <glibmm/extraclassinit.h>
#include <utility>

namespace vantle {

namespace {

// Joins the console's model, its drawing and the GTK widgets into one view. Bytes go into the
// model, which decodes them; listeners hear of the text at once, while the scrollbar, the
// accessible and the canvas wait for one callback in the next frame. Scrolling runs the other way,
// from the adjustment into the model, with m_moving telling the view's own updates from the
// user's. Three counters, m_changes, m_placed and m_drawn, follow each change of the text to the
// screen. A change of selection redraws the canvas and settles who owns PRIMARY.
constexpr unsigned held_byte_wait_ms = 100;
// Must stay in ascending order: zooming searches it by bisection, and its first and last entries
// are the limits of the font size.
constexpr int zoom_steps[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48};

// The selection's text, made only when a program pastes PRIMARY: a drag over a full scrollback
// must not build it on every motion.
void give_primary(GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
    // GTK calls this from C, which an exception must not unwind through.
    try {
        // The owner is the canvas, as claim_primary() registered it, so the view is found through
        // it.
        if (ConsoleView* view = console_view_of(GTK_WIDGET(owner))) {
            const std::string text = view->selected_text();
            gtk_selection_data_set_text(data, text.data(), static_cast<gint>(text.size()));
        }
    } catch (...) { // nothing is given, as for a selection that is gone
    }
}

// Nothing to let go of: the text is made when asked for.
void primary_taken(GtkClipboard*, gpointer) {}

} // namespace

// The accessible type belongs to a widget class, not to one widget, so the canvas registers a
// GType of its own instead of changing every Gtk::DrawingArea. ExtraClassInit stands before
// DrawingArea among the bases because class_init has to be known before the GObject is made.
class ConsoleView::Canvas : public Glib::ExtraClassInit, public Gtk::DrawingArea {
public:
    explicit Canvas(ConsoleView& owner)
        : Glib::ObjectBase("VantleConsoleCanvas"), Glib::ExtraClassInit(&class_init), owner(owner) {
    }
    ConsoleView& owner;

private:
    static void class_init(void* klass, void*) {
        gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                             console_accessible_get_type());
    }
};

// Gives null for a widget that is not a console canvas: the cast fails on its wrapper.
ConsoleView* console_view_of(GtkWidget* widget) {
    auto* canvas = dynamic_cast<ConsoleView::Canvas*>(Glib::wrap(widget));
    return canvas ? &canvas->owner : nullptr;
}

ConsoleView::ConsoleView()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), m_canvas(std::make_unique<Canvas>(*this)),
      m_adjustment(Gtk::Adjustment::create(0, 0, 1, 1, 1, 1)),
      m_scrollbar(m_adjustment, Gtk::ORIENTATION_VERTICAL) {
    Canvas& canvas = *m_canvas;
    canvas.set_can_focus(true);
    canvas.set_hexpand(true);
    canvas.set_vexpand(true);
    canvas.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
                      Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK |
                      Gdk::KEY_RELEASE_MASK | Gdk::FOCUS_CHANGE_MASK);
    canvas.get_style_context()->add_class(GTK_STYLE_CLASS_VIEW);
    m_font_css = Gtk::CssProvider::create();
    set_font_points(normal_points);
    canvas.get_style_context()->add_provider(m_font_css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Draws from the model as it is now and takes the font from the style each time, so nothing
    // about the layout is kept between frames.
    canvas.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
        auto layout = m_canvas->create_pango_layout("");
        layout->set_font_description(m_canvas->get_style_context()->get_font());
        m_drawing.draw(cr, m_canvas->get_style_context(), layout, m_model,
                       m_canvas->get_allocated_width(), m_canvas->get_allocated_height());
        // Takes m_placed, not m_changes: a draw that comes between new text and its frame callback
        // must not count as showing that text with the scrollbar and rows in place.
        m_drawn = m_placed;
        return true;
    });
    canvas.signal_size_allocate().connect([this](Gtk::Allocation&) { on_resized(); });
    canvas.signal_style_updated().connect([this] {
        // Measured first, because on_resized() divides the canvas into columns and rows by the new
        // cell size.
        measure_font();
        on_resized();
    });
    canvas.signal_button_press_event().connect(sigc::mem_fun(*this, &ConsoleView::on_button_press));
    canvas.signal_motion_notify_event().connect(sigc::mem_fun(*this, &ConsoleView::on_motion));
    canvas.signal_button_release_event().connect(
        sigc::mem_fun(*this, &ConsoleView::on_button_release));
    canvas.signal_scroll_event().connect(sigc::mem_fun(*this, &ConsoleView::on_scroll));
    canvas.signal_key_press_event().connect(sigc::mem_fun(*this, &ConsoleView::on_key));
    connect_input_method();
    canvas.signal_popup_menu().connect([this] {
        pop_up_menu(nullptr);
        return true;
    });
    pack_start(canvas, true, true);
    pack_start(m_scrollbar, false, true);

    // Runs for the view's own updates too. Those must not reach scroll_to(), which would take them
    // for the user's scrolling and could change whether new text is followed.
    m_adjustment_moved = m_adjustment->signal_value_changed().connect([this] {
        if (!m_moving) // the user scrolled
            m_model.scroll_to(m_adjustment->get_value());
        m_canvas->queue_draw();
    });
    // The font was set before the style handler was connected, so the first measuring is done
    // here.
    measure_font();
}

// The input method's handlers and the frame callback both hold a bare pointer to the view, so they
// are taken off while the canvas still exists.
ConsoleView::~ConsoleView() {
    disconnect_input_method();
    if (m_tick)
        m_canvas->remove_tick_callback(m_tick);
}

Gtk::Widget& ConsoleView::canvas() {
    return *m_canvas;
}

void ConsoleView::set_font_points(int points) {
    // Sizes between the steps are kept, so 13 stays 13; 3 becomes 6 and 60 becomes 48.
    m_points = std::clamp(points, zoom_steps[0], std::end(zoom_steps)[-1]);
    m_font_css->load_from_data("* { font: " + std::to_string(m_points) +
                               "pt Courier, Monospace; }");
}

void ConsoleView::zoom_in() {
    // The first step above the current size: 12 gives 14, and so does 13. At 48 there is none and
    // the size stays.
    const int* next = std::upper_bound(std::begin(zoom_steps), std::end(zoom_steps), m_points);
    if (next != std::end(zoom_steps))
        set_font_points(*next);
}

void ConsoleView::zoom_out() {
    // Finds the first step not below the current size, then takes the one before it: 12 gives 11,
    // and 13 finds 14 and gives 12. At 6 nothing comes before and the size stays.
    const int* next = std::lower_bound(std::begin(zoom_steps), std::end(zoom_steps), m_points);
    if (next != std::begin(zoom_steps))
        set_font_points(*(next - 1));
}

void ConsoleView::append_bytes(std::span<const std::uint8_t> bytes) {
    // Each read starts the wait anew, so an unfinished character is shown only after a full
    // held_byte_wait_ms without bytes.
    m_flush_timer.disconnect();
    // The clock gives microseconds, the model takes milliseconds.
    m_model.feed(bytes, g_get_real_time() / 1000);
    text_came();
    // A character split across reads is held for the next read, and a sequence waits for its
    // end; a device that prints a Latin-1 letter or a lone ESC last and falls silent must still
    // see it shown. The rest follows within a millisecond or two at any baud rate worth using.
    if (m_model.holding())
        m_flush_timer = Glib::signal_timeout().connect(
            [this] {
                flush_decoder();
                return false;
            },
            held_byte_wait_ms);
}

void ConsoleView::append_text(const std::string& utf8) {
    append_bytes({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
}

void ConsoleView::show_sent(std::span<const std::uint8_t> bytes) {
    if (!m_show_sent || bytes.empty())
        return;
    m_model.show_sent(bytes, g_get_real_time() / 1000);
    ++m_changes;
    schedule_frame();
    m_text_changed.emit();
}

void ConsoleView::flush_decoder() {
    m_flush_timer.disconnect();
    m_model.flush();
    text_came();
}

void ConsoleView::restart_terminal() {
    m_flush_timer.disconnect();
    m_model.restart();
    text_came();
}

// The common end of feeding, flushing and restarting. The text signal is left out when nothing
// readable came, as when a read held only an escape sequence; the change is counted and announced
// all the same.
void ConsoleView::text_came() {
    if (const std::string& text = m_model.text_read(); !text.empty())
        m_appended_text.emit(text);
    ++m_changes;
    schedule_frame();
    m_text_changed.emit();
}

void ConsoleView::set_show_control_codes(bool on) {
    m_show_control_codes = on;
    // While the hex dump shows, only the choice is remembered; set_show_hex(false) picks it up.
    if (!shows_hex())
        show_mode(on ? ShowMode::control_codes : ShowMode::terminal);
}

void ConsoleView::set_show_hex(bool on) {
    show_mode(on                     ? ShowMode::hex
              : m_show_control_codes ? ShowMode::control_codes
                                     : ShowMode::terminal);
}

void ConsoleView::set_show_time(bool on) {
    if (on == shows_time())
        return;
    m_drawing.set_show_time(on);
    // The times' column takes width from the text, so the columns are counted again.
    on_resized();
    m_canvas->queue_draw();
}

// Every line shows another way: what was selected or found is not there any more.
void ConsoleView::show_mode(ShowMode mode) {
    if (mode == m_model.mode())
        return;
    m_model.set_mode(mode);
    selection_changed();
    ++m_changes;
    schedule_frame();
    update_adjustment();
    m_text_changed.emit();
}

std::string ConsoleView::text_to_save() const {
    if (!shows_time())
        return text();
    const ConsoleLines& lines = m_model.lines();
    std::string out;
    // 26 is the length of a stamp with its space. Further rows of a dump add stamps beyond this
    // estimate, and the string then grows.
    out.reserve(lines.byte_count() + 26 * lines.line_count());
    for (std::uint64_t n = lines.first_line(); n < lines.first_line() + lines.line_count(); ++n) {
        const std::string_view text = lines.line_text(n);
        const std::string_view breaks = lines.line_breaks(n);
        // A line without a time is left out whole, its breaks included.
        if (!lines.has_arrival_time(n))
            continue;
        const std::string stamp = record_stamp(lines.arrival_time(n)) + ' ';
        out += stamp;
        if (lines.dump(n)) {
            // Each row of a dump has the time, as it shows on each.
            for (std::size_t at = 0, to = 0; at < text.size(); at = to + 1) {
                to = std::min(text.find('\n', at), text.size());
                if (at > 0)
                    out += "\n" + stamp;
                out += text.substr(at, to - at);
            }
        } else {
            out += text;
        }
        out += breaks;
    }
    return out;
}

void ConsoleView::show_matches(std::vector<TextRange> matches, std::optional<TextRange> current) {
    m_model.set_matches(std::move(matches));
    // Without a current match, only the marks change: the selection and the screen stay where they
    // are.
    if (current) {
        set_selection(current->from, current->to);
        m_model.scroll_to_show(m_model.caret());
        update_adjustment();
    }
    m_canvas->queue_draw();
}

void ConsoleView::hold_view(bool hold) {
    m_model.hold(hold);
    schedule_frame();
}

void ConsoleView::set_limits(const Limits& limits) {
    m_model.set_limits(limits);
    schedule_frame();
}

void ConsoleView::clear() {
    m_flush_timer.disconnect();
    m_model.clear();
    ++m_changes;
    selection_changed();
    schedule_frame();
    m_text_changed.emit();
}

bool ConsoleView::shows_end(const std::string& tail) const {
    if (m_drawn != m_changes)
        return false;
    const ConsoleLines& lines = m_model.lines();
    const TextPos end = lines.end();
    TextPos from{end.line > lines.first_line() + 2 ? end.line - 2 : lines.first_line(), 0};
    return lines.text(from, end).ends_with(tail);
}

// Screen and scrollbar follow the text once per frame, however many reads came in between.
void ConsoleView::schedule_frame() {
    if (m_tick)
        return;
    m_tick = m_canvas->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Cleared first, so that a change made by a listener during this callback can ask for
        // another frame, and the destructor does not remove a callback that has already ended.
        m_tick = 0;
        update_adjustment();
        m_placed = m_changes;
        notify_accessible();
        m_canvas->queue_draw();
        return false;
    });
}

// The scrollbar shows what the model says.
void ConsoleView::update_adjustment() {
    const double rows = static_cast<double>(m_model.lines().row_count());
    const double page = m_model.page();
    m_moving = true;
    // A page step leaves one row in common: 23 for a page of 24, and never under 1. configure()
    // can emit value-changed before it returns, hence the flag around it.
    m_adjustment->configure(m_model.top(), 0, rows, 1, std::max(1.0, page - 1), page);
    m_moving = false;
}

void ConsoleView::measure_font() {
    auto layout = m_canvas->create_pango_layout("");
    layout->set_font_description(m_canvas->get_style_context()->get_font());
    m_drawing.measure(layout);
    m_drawing.learn_theme(m_canvas->get_style_context());
}

void ConsoleView::on_resized() {
    m_model.set_size(m_drawing.columns_in(m_canvas->get_allocated_width()),
                     m_drawing.rows_in(m_canvas->get_allocated_height()));
    update_adjustment();
}

void ConsoleView::set_selection(TextPos anchor, TextPos caret) {
    m_model.set_selection(anchor, caret);
    selection_changed();
}

void ConsoleView::selection_changed() {
    m_canvas->queue_draw();
    claim_primary();
    // The accessible is not created just to be told something; without one there is nobody
    // listening.
    if (auto* accessible = console_accessible_if_created(GTK_WIDGET(m_canvas->gobj()))) {
        g_signal_emit_by_name(accessible, "text-caret-moved",
                              static_cast<gint>(m_model.lines().offset_of(m_model.caret())));
        g_signal_emit_by_name(accessible, "text-selection-changed");
    }
}

// As X programs do: what is selected is the primary selection, and nothing selected gives it up.
void ConsoleView::claim_primary() {
    GtkWidget* canvas = GTK_WIDGET(m_canvas->gobj());
    GtkClipboard* primary = gtk_widget_get_clipboard(canvas, GDK_SELECTION_PRIMARY);
    // Ownership is asked anew each time, since another program may have taken PRIMARY meanwhile.
    // Only what the canvas owns is cleared, so an empty selection here does not wipe another
    // program's.
    const bool owned = gtk_clipboard_get_owner(primary) == G_OBJECT(canvas);
    if (!m_model.has_selection()) {
        if (owned)
            gtk_clipboard_clear(primary);
        return;
    }
    // The text is made when asked for, so a changed selection needs no new claim.
    if (owned)
        return;
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_clipboard_set_with_owner(primary, targets, static_cast<guint>(count), give_primary,
                                 primary_taken, G_OBJECT(canvas));
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

void ConsoleView::select(std::size_t from, std::size_t to) {
    const ConsoleLines& lines = m_model.lines();
    set_selection(lines.pos_at_offset(from), lines.pos_at_offset(to));
    m_model.scroll_to_show(m_model.caret());
    update_adjustment();
}

void ConsoleView::select_all() {
    set_selection(m_model.lines().begin(), m_model.lines().end());
}

void ConsoleView::copy_selection() {
    if (m_model.has_selection())
        Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(selected_text());
}

// Screen readers hear of new text once per frame, not once per read: of what went from the front,
// of the end that changed, and of the new end.
void ConsoleView::notify_accessible() {
    const ConsoleLines& lines = m_model.lines();
    // Taken even when no accessible exists, and the notified counts move on below, so one created
    // later hears only of changes after that.
    const std::uint64_t changed = m_model.take_changed_from();
    const std::uint64_t gone = lines.chars_gone();
    const std::size_t chars = lines.char_count();
    const std::uint64_t old_end = m_notified_gone + m_notified_chars;
    const std::size_t front =
        static_cast<std::size_t>(std::min<std::uint64_t>(gone - m_notified_gone, m_notified_chars));
    // Positions here count characters since the start, gone ones included. Say 100 characters were
    // notified, none gone; now 20 are gone, 95 remain and the change began at 90. Then front is
    // 20, kept is 90 - 20 = 70 and left is 80: delete 20 at 0, delete 10 at 70, insert 25 at 70.
    const std::uint64_t kept_end = std::min(changed, old_end);
    const std::size_t kept =
        kept_end > gone ? static_cast<std::size_t>(std::min<std::uint64_t>(kept_end - gone, chars))
                        : 0;
    const std::size_t left = m_notified_chars - front;
    m_notified_chars = chars;
    m_notified_gone = gone;
    auto* accessible = console_accessible_if_created(GTK_WIDGET(m_canvas->gobj()));
    if (!accessible)
        return;
    // The front goes first, because the offsets of the next two signals count from the text
    // without it.
    if (front > 0)
        g_signal_emit_by_name(accessible, "text-changed::delete", 0, static_cast<gint>(front));
    if (left > kept)
        g_signal_emit_by_name(accessible, "text-changed::delete", static_cast<gint>(kept),
                              static_cast<gint>(left - kept));
    if (chars > kept)
        g_signal_emit_by_name(accessible, "text-changed::insert", static_cast<gint>(kept),
                              static_cast<gint>(chars - kept));
}

} // namespace vantle
