// SPDX-License-Identifier: GPL-3.0-or-later
// The console view's input: the mouse selects and pops up the context menu, the wheel and the
// keys scroll, Shift with a key moves the selection's end, and the shortcuts select and copy.
#include "ui/console_view.hpp"

#include <gdk/gdkkeysyms.h>

namespace vantle {

namespace {
// Turns mouse, wheel and key events into changes of the console's model: m_drawing maps a pointer
// position to a text position, and the selection or the top row then moves in m_model. A press of
// the first button starts a drag that motion extends and release ends, with m_dragging as the
// state between them. While m_typing is set, keys go to on_typing_key; otherwise the shortcuts are
// tried first, then the selection keys, then scrolling. A handler that returns false lets GTK pass
// the event on.
constexpr double wheel_rows = 3;
} // namespace

// A fresh menu each time, as others may add to it.
Gtk::Menu& ConsoleView::context_menu() {
    // Replacing the pointer destroys the previous menu, so a reference returned earlier must not
    // be used after this call.
    m_menu = std::make_unique<Gtk::Menu>();
    auto copy = Gtk::make_managed<Gtk::MenuItem>("_Copy", true);
    copy->set_sensitive(m_model.has_selection());
    copy->signal_activate().connect([this] { copy_selection(); });
    auto all = Gtk::make_managed<Gtk::MenuItem>("Select _All", true);
    all->signal_activate().connect([this] { select_all(); });
    m_menu->append(*copy);
    if (m_typing) {
        auto paste = Gtk::make_managed<Gtk::MenuItem>("_Paste", true);
        paste->signal_activate().connect([this] { paste_to_device(GDK_SELECTION_CLIPBOARD); });
        m_menu->append(*paste);
    }
    m_menu->append(*all);
    m_menu->attach_to_widget(canvas());
    // Emitted after the own items are in, so that others add below them, and before show_all,
    // which makes their items visible too.
    m_populate_popup.emit(m_menu.get());
    m_menu->show_all();
    return *m_menu;
}

// A null event means there is no pointer position to open at, so the menu opens at the canvas's
// top left corner.
void ConsoleView::pop_up_menu(const GdkEvent* event) {
    Gtk::Menu& menu = context_menu();
    if (event)
        menu.popup_at_pointer(event);
    else
        menu.popup_at_widget(&canvas(), Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
}

bool ConsoleView::on_button_press(GdkEventButton* event) {
    canvas().grab_focus();
    if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
        pop_up_menu(reinterpret_cast<GdkEvent*>(event));
        return true;
    }
    // The middle button pastes the primary selection, as in a terminal.
    if (event->button == 2 && event->type == GDK_BUTTON_PRESS && m_typing) {
        paste_to_device(GDK_SELECTION_PRIMARY);
        return true;
    }
    if (event->button != 1)
        return false;
    const TextPos pos = m_drawing.pos_at(m_model, event->x, event->y);
    TextRange range;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
        // With Shift the old anchor stays and only the caret moves to the pointer, so a
        // Shift-click extends the selection; a plain press puts both at one place, an empty
        // selection.
        set_selection((event->state & GDK_SHIFT_MASK) ? m_model.anchor() : pos, pos);
        m_dragging = true;
        return true;
    case GDK_2BUTTON_PRESS:
        range = m_model.word_at(pos);
        break;
    case GDK_3BUTTON_PRESS:
        range = m_model.line_at(pos);
        break;
    default:
        return false;
    }
    set_selection(range.from, range.to);
    // GTK sends a plain press before each double or triple press, and that press started a drag.
    // Ending it here keeps the next small motion from replacing the word or line with a range up
    // to the pointer.
    m_dragging = false;
    return true;
}

bool ConsoleView::on_motion(GdkEventMotion* event) {
    if (!m_dragging)
        return false;
    // Dragging past the top or the bottom scrolls.
    if (event->y < 0)
        scroll_by(-1);
    else if (event->y > canvas().get_allocated_height())
        scroll_by(1);
    // The position is looked up after the scroll, so that it is taken from the rows now on the
    // screen.
    set_selection(m_model.anchor(), m_drawing.pos_at(m_model, event->x, event->y));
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
        // Smooth deltas may be fractions: 0.5 scrolls by 1.5 rows.
        scroll_by(event->delta_y * wheel_rows);
        return true;
    default:
        return false;
    }
}

void ConsoleView::scroll_by(double rows) {
    m_model.scroll_by(rows);
    update_adjustment();
    canvas().queue_draw();
}

bool ConsoleView::on_key(GdkEventKey* event) {
    if (m_typing)
        return on_typing_key(event);
    const bool control = event->state & GDK_CONTROL_MASK;
    // Checked before Shift, so that Ctrl+Shift+C copies and does not end up in on_selection_key.
    if (control && (event->keyval == GDK_KEY_a || event->keyval == GDK_KEY_A)) {
        select_all();
        return true;
    }
    if (control && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C ||
                    event->keyval == GDK_KEY_Insert)) {
        copy_selection();
        return true;
    }
    if (event->state & GDK_SHIFT_MASK)
        return on_selection_key(event);
    const double page = m_model.page();
    // No top row is further than the row count from either end, so Home and End can scroll by it
    // without knowing where the view stands.
    const auto rows = static_cast<double>(m_model.lines().row_count());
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
        scroll_by(-rows);
        return true;
    case GDK_KEY_End:
        scroll_by(rows);
        return true;
    default:
        return false;
    }
}

// The caret moves, the anchor stays: the selection grows or shrinks.
bool ConsoleView::on_selection_key(GdkEventKey* event) {
    const bool control = event->state & GDK_CONTROL_MASK;
    const ConsoleLines& lines = m_model.lines();
    const TextPos caret = m_model.caret();
    // Whole rows only: a page of 24.7 rows moves the caret by 24.
    const auto page = static_cast<std::int64_t>(m_model.page());
    TextPos moved;
    switch (event->keyval) {
    case GDK_KEY_Left:
        moved = lines.prev_char(caret);
        break;
    case GDK_KEY_Right:
        moved = lines.next_char(caret);
        break;
    case GDK_KEY_Up:
        moved = m_model.rows_away(caret, -1);
        break;
    case GDK_KEY_Down:
        moved = m_model.rows_away(caret, 1);
        break;
    case GDK_KEY_Page_Up:
        moved = m_model.rows_away(caret, -page);
        break;
    case GDK_KEY_Page_Down:
        moved = m_model.rows_away(caret, page);
        break;
    case GDK_KEY_Home:
        // Without Ctrl, Home and End go by the line and not by its wrapped row: in a line of three
        // rows, Home reaches the start of the first. End stops before the line break, which
        // line_text leaves out.
        moved = control ? lines.begin() : TextPos{caret.line, 0};
        break;
    case GDK_KEY_End:
        moved = control ? lines.end() : TextPos{caret.line, lines.line_text(caret.line).size()};
        break;
    default:
        return false;
    }
    set_selection(m_model.anchor(), moved);
    // The caret is read back from the model, which clamps the positions it is given, so the view
    // scrolls to where the caret really is.
    m_model.scroll_to_show(m_model.caret());
    update_adjustment();
    return true;
}

} // namespace vantle
