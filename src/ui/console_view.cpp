/*
 * Draws the scrollback on a canvas and turns mouse, wheel and key input into scrolling and a
 * selection between an anchor and a caret. Bytes are decoded and appended at once, but the
 * scrollbar and the news for screen readers wait for one tick callback per frame. The adjustment's
 * value, in rows, is what drawing and hit testing read; m_follow says whether it sticks to the
 * bottom, and m_moving marks changes made by the view itself. m_appended, m_placed and m_drawn
 * pass a byte count through the stages, so shows_end() can tell whether the newest text has been
 * drawn.
 */
#include "ui/console_view.hpp"

#include "ui/console_accessible.hpp"

#include <algorithm>
#include <cmath>
#include <gdk/gdkkeysyms.h>
#include <glibmm/extraclassinit.h>
#include <utility>

namespace vantle {

namespace {

constexpr unsigned held_byte_wait_ms = 100;
constexpr double wheel_rows = 3;
// Must stay in ascending order, as zoom_in() and zoom_out() search it by bisection.
constexpr int zoom_steps[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48};

// Characters drawn as a box with their code: controls, and those with no glyph of their own or
// that would move the text about (a line separator, a soft hyphen, a direction mark).
bool boxed(std::uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD)
        return true;
    // Past the controls and the soft hyphen, nothing below U+0300 needs a box, so Latin text skips
    // the type lookup.
    if (c < 0x300)
        return false;
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

// The end of the text counts as a space, so a word also stops where its line does.
bool is_space(std::string_view text, std::size_t byte) {
    return byte >= text.size() || g_unichar_isspace(g_utf8_get_char(text.data() + byte));
}

} // namespace

// The drawing area that shows the text. Bases are constructed in the order listed, so the extra
// class initialiser is in place before DrawingArea's constructor creates the object; that
// initialiser gives the widget class its own accessible type. The reference back to the view is
// how console_view_of() gets from a bare GtkWidget to its ConsoleView.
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

ConsoleView* console_view_of(GtkWidget* widget) {
    // The cast gives null for a widget of another kind, which becomes the null result.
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
    // Motion is asked for only while button 1 is down, which is all that dragging a selection
    // needs.
    canvas.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
                      Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
    canvas.get_style_context()->add_class(GTK_STYLE_CLASS_VIEW);
    m_font_css = Gtk::CssProvider::create();
    // The provider has to exist before this call, which loads the font rule into it.
    set_font_points(normal_points);
    canvas.get_style_context()->add_provider(m_font_css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    canvas.signal_draw().connect(sigc::mem_fun(*this, &ConsoleView::on_draw_text));
    canvas.signal_size_allocate().connect(
        [this](Gtk::Allocation& allocation) { on_resized(allocation.get_width()); });
    // A zoom or a theme change arrives here. The cell size must be measured before the columns are
    // worked out from it.
    canvas.signal_style_updated().connect([this] {
        measure_font();
        on_resized(m_canvas->get_allocated_width());
    });
    canvas.signal_button_press_event().connect(sigc::mem_fun(*this, &ConsoleView::on_button_press));
    canvas.signal_motion_notify_event().connect(sigc::mem_fun(*this, &ConsoleView::on_motion));
    canvas.signal_button_release_event().connect(
        sigc::mem_fun(*this, &ConsoleView::on_button_release));
    canvas.signal_scroll_event().connect(sigc::mem_fun(*this, &ConsoleView::on_scroll));
    canvas.signal_key_press_event().connect(sigc::mem_fun(*this, &ConsoleView::on_key));
    pack_start(canvas, true, true);
    pack_start(m_scrollbar, false, true);

    m_adjustment->signal_value_changed().connect([this] {
        // The half row of slack absorbs fractions: with 100 rows and a page of 24, a value of 76
        // follows and 75 does not.
        if (!m_moving) // the user scrolled: follow again only from the bottom
            m_follow = m_adjustment->get_value() + m_adjustment->get_page_size() >=
                       m_adjustment->get_upper() - 0.5;
        m_canvas->queue_draw();
    });

    // The keyboard's way to the menu; with no event to take a pointer position from, it opens at
    // the canvas's corner.
    canvas.signal_popup_menu().connect([this] {
        pop_up_menu(nullptr);
        return true;
    });
    // on_resized() divides by the cell width, so it is measured before the first allocation.
    measure_font();
}

ConsoleView::~ConsoleView() {
    // The timer and the tick callback both capture `this`, so neither may outlive the view.
    m_flush_timer.disconnect();
    if (m_tick)
        m_canvas->remove_tick_callback(m_tick);
}

Gtk::Widget& ConsoleView::canvas() {
    return *m_canvas;
}

// A fresh menu each time, as others may add to it.
void ConsoleView::pop_up_menu(const GdkEvent* event) {
    // This replaces the previous menu and destroys it; nobody may keep a pointer to it past the
    // next opening.
    m_menu = std::make_unique<Gtk::Menu>();
    auto copy = Gtk::make_managed<Gtk::MenuItem>("_Copy", true);
    copy->set_sensitive(m_anchor != m_caret);
    copy->signal_activate().connect([this] { copy_selection(); });
    auto all = Gtk::make_managed<Gtk::MenuItem>("Select _All", true);
    all->signal_activate().connect([this] { select_all(); });
    m_menu->append(*copy);
    m_menu->append(*all);
    m_menu->attach_to_widget(*m_canvas);
    // Listeners add their items before show_all(), so those are shown along with the two above.
    m_populate_popup.emit(m_menu.get());
    m_menu->show_all();
    if (event)
        m_menu->popup_at_pointer(event);
    else
        m_menu->popup_at_widget(m_canvas.get(), Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_NORTH_WEST,
                                nullptr);
}

void ConsoleView::set_font_points(int points) {
    m_points = points;
    // Loading replaces the earlier rule. Once the provider is attached to the canvas, the change
    // comes back as a style update, which measures the font and wraps the text anew.
    m_font_css->load_from_data("* { font: " + std::to_string(points) + "pt Courier, Monospace; }");
}

void ConsoleView::zoom_in() {
    // The first step above the current size: 12 gives 14, and so would 13. At 48 there is none and
    // the size stays.
    const int* next = std::upper_bound(std::begin(zoom_steps), std::end(zoom_steps), m_points);
    if (next != std::end(zoom_steps))
        set_font_points(*next);
}

void ConsoleView::zoom_out() {
    // The first step not below the current size; the one before it is the next smaller: 12 gives
    // 11, 13 gives 12. At 6 nothing changes.
    const int* next = std::lower_bound(std::begin(zoom_steps), std::end(zoom_steps), m_points);
    if (next != std::begin(zoom_steps))
        set_font_points(*(next - 1));
}

void ConsoleView::append_bytes(std::span<const std::uint8_t> bytes) {
    // New bytes may complete the held character, so the pending flush is called off before
    // decoding.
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
    // Listeners get the text before it is stored, so during this signal m_lines does not hold it
    // yet.
    m_appended_text.emit(utf8);
    m_lines.append(utf8);
    m_appended += utf8.size();
    // Counted here because trimming may already have removed part of this text by the time
    // notify_accessible() runs.
    m_unnotified_chars +=
        static_cast<std::size_t>(g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size())));
    // The append may have trimmed the front, so the two ends of the selection move with their
    // text. After a cut of 80 bytes, byte 200 of the first line becomes 120 and byte 50 becomes 0;
    // an end on a dropped line goes to the start of what is kept.
    const std::size_t cut = m_lines.take_cut_bytes();
    for (TextPos* pos : {&m_anchor, &m_caret}) {
        if (pos->line < m_lines.first_line())
            *pos = m_lines.begin();
        else if (pos->line == m_lines.first_line())
            pos->byte = pos->byte > cut ? pos->byte - cut : 0;
        *pos = m_lines.clamp(*pos);
    }
    schedule_frame();
    m_text_changed.emit();
}

// The matches must come in text order, since draw_matches() searches them by bisection. The
// current one becomes the selection, with the caret at its end; without one, the selection and the
// scroll position stay as they are.
void ConsoleView::show_matches(std::vector<TextRange> matches, std::optional<TextRange> current) {
    m_matches = std::move(matches);
    if (current) {
        set_selection(current->from, current->to);
        scroll_to_show(m_caret);
    }
    m_canvas->queue_draw();
}

TextPos ConsoleView::first_shown() const {
    // Asks for a single row, and falls back to the start of the text if the scroll value lies past
    // the last row.
    const auto top = m_lines.rows(first_row(), 1);
    return top.empty() ? m_lines.begin() : TextPos{top[0].line, top[0].begin};
}

// While held, new text does not pull the view to the bottom even if m_follow is set. On release,
// following is decided afresh from where the view stands, as the text may have grown below it
// meanwhile.
void ConsoleView::hold_view(bool hold) {
    m_held = hold;
    if (!hold)
        m_follow = m_adjustment->get_value() + m_adjustment->get_page_size() >=
                   m_adjustment->get_upper() - 0.5;
    schedule_frame();
}

void ConsoleView::set_limits(const Limits& limits) {
    m_lines.set_limits(limits);
    // A lower limit may have dropped rows, which the scrollbar takes into account at the next
    // frame.
    schedule_frame();
}

void ConsoleView::clear() {
    m_lines.clear();
    m_matches.clear();
    // With nothing pending, notify_accessible() works out that all it last reported is gone: 500
    // characters known and 0 left give a deletion of 500.
    m_unnotified_chars = 0;
    m_anchor = m_caret = m_lines.begin();
    m_follow = true;
    schedule_frame();
    m_text_changed.emit();
}

// True once all appended text has been through a frame and a draw, and the text kept ends with
// `tail`. Only the last three lines are searched, which keeps the call cheap on a long scrollback.
bool ConsoleView::shows_end(const std::string& tail) const {
    if (m_drawn != m_appended)
        return false;
    const TextPos end = m_lines.end();
    TextPos from{end.line > m_lines.first_line() + 2 ? end.line - 2 : m_lines.first_line(), 0};
    return m_lines.text(from, end).ends_with(tail);
}

// Screen and scrollbar follow the text once per frame, however many reads came in between.
void ConsoleView::schedule_frame() {
    // A callback is already waiting and will pick up this change too.
    if (m_tick)
        return;
    m_tick = m_canvas->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Cleared first, so that a change from here on can ask for another frame. Returning false
        // below removes this callback, so its id must not linger for the destructor to remove.
        m_tick = 0;
        update_adjustment();
        // Set after the adjustment has been updated: from here on a draw shows the text at its
        // proper place.
        m_placed = m_appended;
        notify_accessible();
        m_canvas->queue_draw();
        return false;
    });
}

void ConsoleView::update_adjustment() {
    const double rows = static_cast<double>(m_lines.row_count());
    // Whole rows only, so that when following, the last row is not cut off at the bottom.
    const double page = std::max(1.0, std::floor(m_canvas->get_allocated_height() / m_row_height));
    const double dropped = static_cast<double>(m_lines.take_dropped_rows());
    // When not following, the value drops by the rows lost at the front, so the same text stays in
    // place: at value 500, 30 dropped rows give 470. The count is taken in either case, or it
    // would pile up and be subtracted later.
    const double value = m_follow && !m_held ? rows - page : m_adjustment->get_value() - dropped;
    m_moving = true;
    // The page step is one row short of a page, so a row of context remains. The upper bound of
    // the clamp is kept at 0 or more for text shorter than the page.
    m_adjustment->configure(std::clamp(value, 0.0, std::max(0.0, rows - page)), 0, rows, 1,
                            std::max(1.0, page - 1), page);
    m_moving = false;
}

void ConsoleView::measure_font() {
    auto layout = m_canvas->create_pango_layout("MMMMMMMMMM");
    layout->set_font_description(m_canvas->get_style_context()->get_font());
    Pango::Rectangle ink, logical;
    layout->get_extents(ink, logical);
    // An average over ten characters, kept as a fraction: if ten take 84 pixels, a cell is 8.4,
    // and rounding it to 8 would put column 80 off by 32 pixels.
    m_cell_width = logical.get_width() / 10.0 / Pango::SCALE;
    // Rounded up, so each row starts on a whole pixel.
    m_row_height = std::ceil(static_cast<double>(logical.get_height()) / Pango::SCALE);
    m_baseline = layout->get_baseline() / Pango::SCALE;
    // The cached boxes are drawn to the size of a cell and are stale now.
    m_boxes.clear();
}

void ConsoleView::on_resized(int width) {
    // A partly visible column does not count: 675 pixels at 8.4 a cell give 80. At least one
    // column is kept for a canvas with hardly any width.
    const int columns = std::max(1, static_cast<int>(width / m_cell_width));
    if (columns != m_lines.columns()) {
        // Keep the row at the top on the same text.
        const auto top = m_lines.rows(static_cast<std::uint64_t>(m_adjustment->get_value()), 1);
        m_lines.set_columns(columns);
        // Rows dropped so far were counted at the old width, so update_adjustment() must not
        // subtract them from a value counted at the new one.
        m_lines.take_dropped_rows();
        if (!m_follow && !top.empty()) {
            m_moving = true;
            // The upper bound goes first because set_value() limits the value to it, and narrower
            // columns usually mean more rows than before.
            m_adjustment->set_upper(static_cast<double>(m_lines.row_count()));
            m_adjustment->set_value(
                static_cast<double>(m_lines.row_of({top[0].line, top[0].begin})));
            m_moving = false;
        }
    }
    // Needed even with the same columns, as the height, and so the page, may have changed.
    update_adjustment();
}

// Boxes are drawn once per code and kept until measure_font() clears them. The reference points
// into that cache, so use it before then.
const Cairo::RefPtr<Cairo::ImageSurface>& ConsoleView::box_for(std::uint32_t c) {
    auto& box = m_boxes[c];
    if (box)
        return box;
    // A mask, painted in the text's colour: an outline with the code inside, on two lines when it
    // has more than two digits.
    const int w = std::max(3, static_cast<int>(std::floor(m_cell_width)));
    const int h = static_cast<int>(m_row_height);
    box = Cairo::ImageSurface::create(Cairo::FORMAT_A8, w, h);
    auto cr = Cairo::Context::create(box);
    cr->set_line_width(1);
    // Half-pixel offsets put the one-pixel outline on whole pixels, which keeps it sharp.
    cr->rectangle(0.5, 1.5, w - 1, h - 3);
    cr->stroke();
    char hex[16];
    // Codes up to FF give two digits on one line; longer ones are split in the middle, so 200B
    // shows as 20 over 0B.
    const int digits = std::snprintf(hex, sizeof hex, c <= 0xFF ? "%02X" : "%04X", c);
    std::string label(hex, static_cast<std::size_t>(digits));
    if (digits > 2)
        label.insert(static_cast<std::size_t>(digits / 2), "\n");
    auto layout = Pango::Layout::create(cr);
    Pango::FontDescription font("Monospace");
    font.set_absolute_size((h - 4) * 0.45 * Pango::SCALE * (digits > 2 ? 1.0 : 1.4));
    layout->set_font_description(font);
    layout->set_alignment(Pango::ALIGN_CENTER);
    layout->set_spacing(-1 * Pango::SCALE);
    layout->set_text(label);
    int lw = 0, lh = 0;
    layout->get_pixel_size(lw, lh);
    // Squeezes only the width, and only if the label is wider than the inside of the box; the
    // origin is moved to the centre first so the label stays centred.
    const double scale = std::min(1.0, (w - 2.0) / std::max(1, lw));
    cr->translate(w / 2.0, h / 2.0);
    cr->scale(scale, 1.0);
    cr->move_to(-lw / 2.0, -lh / 2.0);
    layout->show_in_cairo_context(cr);
    return box;
}

// Marks the matches of a find on one row, under its text. `columns` holds the byte and column of
// each of the row's characters, and of its end.
void ConsoleView::draw_matches(const Cairo::RefPtr<Cairo::Context>& cr,
                               const ConsoleLines::Row& row,
                               const std::vector<std::pair<std::size_t, int>>& columns, double y) {
    // Skips the matches that end before this line, so a row does not walk the whole list; this
    // needs the ends in ascending order.
    auto first = std::lower_bound(m_matches.begin(), m_matches.end(), TextPos{row.line, 0},
                                  [](const TextRange& r, const TextPos& p) { return r.to < p; });
    auto column_of = [&](std::size_t byte) {
        auto it = std::lower_bound(columns.begin(), columns.end(), byte,
                                   [](const auto& c, std::size_t b) { return c.first < b; });
        // `columns` must hold at least the entry for the row's end, which on_draw_text() adds just
        // before calling.
        return it == columns.end() ? columns.back().second : it->second;
    };
    cr->save();
    cr->set_source_rgba(0.98, 0.78, 0.18, 0.55); // a marker pen's yellow, on light and dark alike
    for (auto it = first; it != m_matches.end() && it->from.line <= row.line; ++it) {
        // A wrapped line has several rows, and a match in it may lie on another one. Ends are
        // exclusive: a match of bytes 10 to 20 leaves no mark on a row that begins at 20.
        if (it->to.line < row.line || it->to.byte <= row.begin || it->from.byte >= row.end)
            continue;
        // A match across a wrap is marked in part on each row: bytes 75 to 85 of an ASCII line at
        // 80 columns cover columns 75 to 80 on one row and 0 to 5 on the next.
        const int x0 = column_of(std::max(it->from.byte, row.begin));
        const int x1 = column_of(std::min(it->to.byte, row.end));
        cr->rectangle(x0 * m_cell_width, y, (x1 - x0) * m_cell_width, m_row_height);
    }
    cr->fill();
    cr->restore();
}

bool ConsoleView::on_draw_text(const Cairo::RefPtr<Cairo::Context>& cr) {
    auto style = m_canvas->get_style_context();
    const int width = m_canvas->get_allocated_width();
    const int height = m_canvas->get_allocated_height();
    style->render_background(cr, 0, 0, width, height);
    // The normal colour is read before the state changes. The selected state then stays set until
    // context_restore(), so render_background() below paints the selection's background.
    const Gdk::RGBA fg = style->get_color(style->get_state());
    style->context_save();
    style->set_state(Gtk::STATE_FLAG_SELECTED);
    const Gdk::RGBA selected_fg = style->get_color(Gtk::STATE_FLAG_SELECTED);

    TextPos sel_from = std::min(m_anchor, m_caret);
    TextPos sel_to = std::max(m_anchor, m_caret);
    auto layout = m_canvas->create_pango_layout("");
    layout->set_font_description(style->get_font());

    const auto first = static_cast<std::uint64_t>(m_adjustment->get_value());
    // One row more than fit, for the row partly visible at the bottom: 500 pixels at 18 a row give
    // 27 + 1.
    const auto count = static_cast<std::size_t>(height / m_row_height) + 1;
    std::string shown;
    std::vector<std::pair<int, std::uint32_t>> boxes;
    std::vector<std::pair<std::size_t, int>> columns; // each character's byte and column
    double y = 0;
    for (const ConsoleLines::Row& row : m_lines.rows(first, count)) {
        const std::string_view text = m_lines.line_text(row.line);
        shown.clear();
        boxes.clear();
        int column = 0;
        int sel_begin = -1, sel_end = -1; // selected cells of this row
        const TextPos row_end{row.line, row.end};
        columns.clear();
        // One pass over the row's characters gathers the string to draw, the boxes, the column of
        // each character and the selected cells, all from the same widths that wrapping used.
        for (std::size_t b = row.begin; b < row.end;
             b = static_cast<std::size_t>(g_utf8_next_char(text.data() + b) - text.data())) {
            const TextPos here{row.line, b};
            columns.emplace_back(b, column);
            if (sel_begin < 0 && here >= sel_from && here < sel_to)
                sel_begin = column;
            if (sel_begin >= 0 && sel_end < 0 && here >= sel_to)
                sel_end = column;
            const std::uint32_t c = g_utf8_get_char(text.data() + b);
            const int w = ConsoleLines::cell_width(c, column);
            if (c == '\t') {
                // Expanded to spaces, so the stops match the wrapping: a tab at column 5 becomes 3
                // spaces and ends at column 8.
                shown.append(static_cast<std::size_t>(w), ' ');
            } else if (boxed(c)) {
                // The string gets a space to hold the place, and the box is painted over it
                // afterwards.
                boxes.emplace_back(column, c);
                shown.push_back(' ');
            } else {
                shown.append(text.data() + b,
                             static_cast<const char*>(g_utf8_next_char(text.data() + b)));
            }
            column += w;
        }
        if (sel_begin >= 0 && sel_end < 0)
            sel_end = sel_to > row_end ? column + 1 : column; // the line break is selected too
        // Reached on an empty row inside the selection, or where the selection starts at the very
        // end of a row; one cell past the text then shows it.
        if (sel_begin < 0 && sel_from <= row_end && sel_to > row_end) {
            sel_begin = column; // only the line break
            sel_end = column + 1;
        }

        // Draws the whole row in one colour. It runs a second time for the selected cells, clipped
        // to them, so the glyphs fall on exactly the same places in both colours.
        auto draw_row = [&](const Gdk::RGBA& colour) {
            cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                                colour.get_alpha());
            cr->move_to(0, y);
            layout->set_text(shown);
            layout->show_in_cairo_context(cr);
            for (const auto& [col, code] : boxes)
                cr->mask(box_for(code), std::round(col * m_cell_width), y);
        };
        // The row's end gets an entry too, so a match that reaches it has a right edge.
        columns.emplace_back(row.end, column);
        // The order matters: match marks lie under the text, and the selection covers both.
        draw_matches(cr, row, columns, y);
        draw_row(fg);
        if (sel_begin >= 0 && sel_end > sel_begin) {
            const double x0 = sel_begin * m_cell_width;
            const double x1 = std::min<double>(width, sel_end * m_cell_width);
            style->render_background(cr, x0, y, x1 - x0, m_row_height);
            cr->save();
            cr->rectangle(x0, y, x1 - x0, m_row_height);
            cr->clip();
            draw_row(selected_fg);
            cr->restore();
        }
        y += m_row_height;
    }
    style->context_restore();
    // Takes m_placed, not m_appended: text that arrived since the last tick is not yet reflected
    // in the scroll position.
    m_drawn = m_placed;
    return true;
}

// Turns a point on the canvas into a place in the text. Points above the first row give the start
// and points below the last row the end, so a drag may leave the canvas.
TextPos ConsoleView::pos_at(double x, double y) const {
    const double row = std::floor(m_adjustment->get_value()) + std::floor(y / m_row_height);
    if (row < 0)
        return m_lines.begin();
    const auto rows = m_lines.rows(static_cast<std::uint64_t>(row), 1);
    if (rows.empty())
        return m_lines.end();
    const ConsoleLines::Row& r = rows[0];
    const std::string_view text = m_lines.line_text(r.line);
    int column = 0;
    for (std::size_t b = r.begin; b < r.end;
         b = static_cast<std::size_t>(g_utf8_next_char(text.data() + b) - text.data())) {
        const int w = ConsoleLines::cell_width(g_utf8_get_char(text.data() + b), column);
        // The border is the middle of the character: with cells of 8.4, x below 88.2 lands before
        // the character at column 10 and x from there on after it. A wide character splits at its
        // middle as well.
        if (x < (column + w / 2.0) * m_cell_width)
            return {r.line, b};
        column += w;
    }
    // Right of the text. On a row that wraps, this is the byte where the next row starts.
    return {r.line, r.end};
}

bool ConsoleView::on_button_press(GdkEventButton* event) {
    m_canvas->grab_focus();
    if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
        // The selection is left alone, so the menu's Copy acts on what was selected before the
        // click.
        pop_up_menu(reinterpret_cast<GdkEvent*>(event));
        return true;
    }
    if (event->button != 1)
        return false;
    const TextPos pos = pos_at(event->x, event->y);
    // GDK sends a plain press before the double-click event, so a drag has already begun; it is
    // ended below, or the next motion would replace the selected word.
    if (event->type == GDK_2BUTTON_PRESS) {
        // A word: the run of non-space characters around the click.
        const std::string_view text = m_lines.line_text(pos.line);
        TextPos from = pos, to = pos;
        // Both loops stay within the line: the first stops at byte 0, the second at the end of the
        // text before the break.
        while (from.byte > 0 && !is_space(text, m_lines.prev_char(from).byte))
            from = m_lines.prev_char(from);
        while (to.byte < text.size() && !is_space(text, to.byte))
            to = m_lines.next_char(to);
        set_selection(from, to);
        m_dragging = false;
        return true;
    }
    if (event->type == GDK_3BUTTON_PRESS) {
        // The whole line, with its line break.
        set_selection({pos.line, 0},
                      m_lines.next_char({pos.line, m_lines.line_text(pos.line).size()}));
        m_dragging = false;
        return true;
    }
    if (event->type != GDK_BUTTON_PRESS)
        return false;
    // With Shift the old anchor stays and the selection stretches to the click; otherwise both
    // ends meet there and nothing is selected until the pointer moves.
    set_selection((event->state & GDK_SHIFT_MASK) ? m_anchor : pos, pos);
    m_dragging = true;
    return true;
}

bool ConsoleView::on_motion(GdkEventMotion* event) {
    if (!m_dragging)
        return false;
    // Dragging past the top or the bottom scrolls.
    if (event->y < 0)
        scroll_by(-1);
    else if (event->y > m_canvas->get_allocated_height())
        scroll_by(1);
    // Read after scrolling, so the caret lands on the row now under the pointer. One motion event
    // scrolls one row.
    set_selection(m_anchor, pos_at(event->x, event->y));
    return true;
}

bool ConsoleView::on_button_release(GdkEventButton* event) {
    if (event->button != 1 || !m_dragging)
        return false;
    m_dragging = false;
    return true;
}

bool ConsoleView::on_scroll(GdkEventScroll* event) {
    switch (event->direction) {
    case GDK_SCROLL_UP:
        scroll_by(-wheel_rows);
        return true;
    case GDK_SCROLL_DOWN:
        scroll_by(wheel_rows);
        return true;
    case GDK_SCROLL_SMOOTH:
        // The delta may be a fraction, and the adjustment keeps it: 0.5 scrolls 1.5 rows. Drawing
        // uses the whole part, so small movements add up.
        scroll_by(event->delta_y * wheel_rows);
        return true;
    default:
        return false;
    }
}

// Scrolls by rows, limited to the text. m_moving stays unset, so the adjustment's handler treats
// this as the user's doing and stops or resumes following the end.
void ConsoleView::scroll_by(double rows) {
    const double top = m_adjustment->get_upper() - m_adjustment->get_page_size();
    m_adjustment->set_value(std::clamp(m_adjustment->get_value() + rows, 0.0, std::max(0.0, top)));
}

// Moves the view as little as needed, and not at all if the row is visible. With value 10, a page
// of 24 and row 40, it scrolls by 40 - 34 + 1 = 7, which makes row 40 the last one shown.
void ConsoleView::scroll_to_show(TextPos pos) {
    const auto row = static_cast<double>(m_lines.row_of(pos));
    const double value = m_adjustment->get_value();
    const double page = m_adjustment->get_page_size();
    if (row < value)
        scroll_by(row - value);
    else if (row >= value + page)
        scroll_by(row - (value + page) + 1);
}

bool ConsoleView::on_key(GdkEventKey* event) {
    const bool shift = event->state & GDK_SHIFT_MASK;
    const bool control = event->state & GDK_CONTROL_MASK;
    const double page = m_adjustment->get_page_size();
    // The Control shortcuts come before the Shift branch, so that they work with Shift held too.
    // Both letter cases are tested because Shift or Caps Lock changes the key value.
    if (control && (event->keyval == GDK_KEY_a || event->keyval == GDK_KEY_A)) {
        select_all();
        return true;
    }
    if (control && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C ||
                    event->keyval == GDK_KEY_Insert)) {
        copy_selection();
        return true;
    }
    if (shift) {
        // The caret moves, the anchor stays: the selection grows or shrinks.
        TextPos caret = m_caret;
        const auto row_of_caret = m_lines.row_of(caret);
        auto same_column_in = [&](std::uint64_t row) {
            const auto current = m_lines.rows(row_of_caret, 1);
            const auto target = m_lines.rows(row, 1);
            if (target.empty() || current.empty())
                return caret;
            // The place in the row is counted in characters, not cells. On a shorter target row
            // the caret stops at that row's end.
            const std::size_t chars =
                g_utf8_strlen(m_lines.line_text(caret.line).data() + current[0].begin,
                              static_cast<gssize>(caret.byte - current[0].begin));
            TextPos pos{target[0].line, target[0].begin};
            for (std::size_t i = 0; i < chars && pos.byte < target[0].end; ++i)
                pos = m_lines.next_char(pos);
            return pos;
        };
        switch (event->keyval) {
        case GDK_KEY_Left:
            caret = m_lines.prev_char(caret);
            break;
        case GDK_KEY_Right:
            caret = m_lines.next_char(caret);
            break;
        case GDK_KEY_Up:
            caret = row_of_caret > 0 ? same_column_in(row_of_caret - 1) : m_lines.begin();
            break;
        case GDK_KEY_Down:
            caret = row_of_caret + 1 < m_lines.row_count() ? same_column_in(row_of_caret + 1)
                                                           : m_lines.end();
            break;
        case GDK_KEY_Home:
            // Home and End go to the ends of the whole line, however many rows it wraps into; with
            // Control, to the ends of the text.
            caret = control ? m_lines.begin() : TextPos{caret.line, 0};
            break;
        case GDK_KEY_End:
            caret =
                control ? m_lines.end() : TextPos{caret.line, m_lines.line_text(caret.line).size()};
            break;
        case GDK_KEY_Page_Up:
            // With a page of 24, row 30 goes to row 6, while row 24 or less goes to the start of
            // the text.
            caret = row_of_caret > page
                        ? same_column_in(row_of_caret - static_cast<std::uint64_t>(page))
                        : m_lines.begin();
            break;
        case GDK_KEY_Page_Down:
            caret = row_of_caret + page < m_lines.row_count()
                        ? same_column_in(row_of_caret + static_cast<std::uint64_t>(page))
                        : m_lines.end();
            break;
        default:
            return false;
        }
        // m_anchor is passed on unchanged, and scrolling follows the caret, which may be above the
        // anchor.
        set_selection(m_anchor, caret);
        scroll_to_show(caret);
        return true;
    }
    switch (event->keyval) {
    case GDK_KEY_Up:
        scroll_by(-1);
        return true;
    case GDK_KEY_Down:
        scroll_by(1);
        return true;
    case GDK_KEY_Page_Up:
        scroll_by(-page);
        return true;
    case GDK_KEY_Page_Down:
        scroll_by(page);
        return true;
    case GDK_KEY_Home:
        // More than could ever be needed; scroll_by() limits it to the top, and likewise to the
        // bottom for End, where following resumes.
        scroll_by(-m_adjustment->get_upper());
        return true;
    case GDK_KEY_End:
        scroll_by(m_adjustment->get_upper());
        return true;
    default:
        return false;
    }
}

// Clamping first means both ends are kept positions on character boundaries by the time the
// selection is copied and announced. The caret may lie before the anchor.
void ConsoleView::set_selection(TextPos anchor, TextPos caret) {
    m_anchor = m_lines.clamp(anchor);
    m_caret = m_lines.clamp(caret);
    selection_changed();
}

void ConsoleView::selection_changed() {
    m_canvas->queue_draw();
    // An empty selection leaves the primary selection as it was, so a plain click does not wipe
    // what was selected earlier.
    if (m_anchor != m_caret) // as X programs do: what is selected is the primary selection
        Gtk::Clipboard::get(GDK_SELECTION_PRIMARY)->set_text(selected_text());
    // Assistive tools count in characters from the start of the kept text, so the caret is
    // converted; that walks the lines and is done only when there is someone to tell.
    if (auto* accessible = console_accessible_if_created(GTK_WIDGET(m_canvas->gobj()))) {
        g_signal_emit_by_name(accessible, "text-caret-moved",
                              static_cast<gint>(m_lines.offset_of(m_caret)));
        g_signal_emit_by_name(accessible, "text-selection-changed");
    }
}

std::string ConsoleView::selected_text() const {
    return m_lines.text(m_anchor, m_caret);
}

// Takes character offsets; `to` becomes the caret and is the end scrolled into view.
void ConsoleView::select(std::size_t from, std::size_t to) {
    set_selection(m_lines.pos_at_offset(from), m_lines.pos_at_offset(to));
    scroll_to_show(m_caret);
}

void ConsoleView::select_all() {
    // Does not scroll, so the reader keeps their place although the caret is now at the end.
    set_selection(m_lines.begin(), m_lines.end());
}

void ConsoleView::copy_selection() {
    if (m_anchor != m_caret)
        Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(selected_text());
}

// Screen readers hear of new text once per frame, not once per read.
void ConsoleView::notify_accessible() {
    const auto chars = static_cast<long>(m_lines.char_count());
    const long added = static_cast<long>(std::exchange(m_unnotified_chars, 0));
    // What was reported before plus what was added, less what is kept, is what was dropped: 1000 +
    // 50 - 1020 = 30.
    const long dropped = m_notified_chars + added - chars;
    // The counts are brought up to date even with no accessible, so that one created later does
    // not hear of old changes.
    m_notified_chars = chars;
    auto* accessible = console_accessible_if_created(GTK_WIDGET(m_canvas->gobj()));
    if (!accessible)
        return;
    // The deletion at the front is announced first, so the offset of the insertion fits the text
    // as it now stands.
    if (dropped > 0)
        g_signal_emit_by_name(accessible, "text-changed::delete", 0, static_cast<gint>(dropped));
    // The new text is at the end: 50 added of 1020 kept are inserted at 970. If more was added
    // than is kept, as in a flood, the count is held to what is left and the offset is 0, not
    // negative.
    if (added > 0)
        g_signal_emit_by_name(accessible, "text-changed::insert",
                              static_cast<gint>(chars - std::min(added, chars)),
                              static_cast<gint>(std::min(added, chars)));
}

} // namespace vantle
