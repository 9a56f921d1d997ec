// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/paste_refusal.hpp"

#include "ui/pasted_text.hpp"

#include <utility>

namespace vantle {

// Steps in ahead of the entry's own handlers to refuse whole what would otherwise be cut. The key
// and middle-button pastes stop GTK's paste, ask for the clipboard with request_pasted_text and
// finish in on_pasted, which inserts like any other caller; so on_insert is the one place where
// length is judged. A replacement arrives as a deletion and then an insertion: on_delete keeps the
// removed text in m_deleted, and on_insert puts it back when it refuses. The entry is held by
// reference and must outlive this object.
PasteRefusal::PasteRefusal(Gtk::Entry& entry) : m_entry(entry) {
    // Both before the entry's own handlers, which delete and cut.
    m_on_delete =
        m_entry.signal_delete_text().connect(sigc::mem_fun(*this, &PasteRefusal::on_delete), false);
    m_on_insert =
        m_entry.signal_insert_text().connect(sigc::mem_fun(*this, &PasteRefusal::on_insert), false);
    // "paste-clipboard" runs its handlers before the entry's own paste, which they stop.
    m_on_paste = g_signal_connect(m_entry.gobj(), "paste-clipboard",
                                  G_CALLBACK(&PasteRefusal::on_paste_clipboard), this);
    m_on_button = m_entry.signal_button_press_event().connect(
        sigc::mem_fun(*this, &PasteRefusal::on_button_press), false);
    m_on_drop = m_entry.signal_drag_data_received().connect(
        [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
               const Gtk::SelectionData& data, guint, guint time) { on_drop(context, data, time); },
        false);
}

PasteRefusal::~PasteRefusal() {
    // Connected through the C API, so only its id is held and it is undone by hand; the
    // ScopedConnection members end by themselves.
    g_signal_handler_disconnect(m_entry.gobj(), m_on_paste);
}

bool PasteRefusal::fits(const Glib::ustring& text) const {
    const auto buffer = m_entry.get_buffer();
    // Bytes first: with 65530 in the buffer, 4 more fit exactly and 5 do not.
    if (buffer->get_bytes() + text.bytes() > buffer_bytes)
        return false;
    // The entry's own limit counts characters, not bytes, and 0 means that there is none.
    const int max_chars = m_entry.get_max_length();
    return max_chars <= 0 || buffer->get_length() + text.size() <= static_cast<guint>(max_chars);
}

void PasteRefusal::on_delete(int start, int end) {
    // A negative end stands for the end of the text.
    if (end < 0)
        end = m_entry.get_text_length();
    if (start >= end)
        return;
    // The handler runs before the deletion, so the characters can still be read. A later deletion
    // in the same turn takes the place of this one.
    m_deleted = Deleted{start, m_entry.get_chars(start, end)};
    // Forgotten once the loop is idle. Otherwise a word deleted earlier would come back when a
    // later insertion at the same place is refused. One pending idle call serves several
    // deletions.
    if (!m_forget.connected())
        m_forget = Glib::signal_idle().connect([this] {
            m_deleted.reset();
            return false;
        });
}

void PasteRefusal::on_insert(const Glib::ustring& text, int* position) {
    if (fits(text))
        return;
    // Counted before the selection goes back, so it leaves out the text that was to be replaced.
    const std::size_t wanted = m_entry.get_buffer()->get_bytes() + text.bytes();
    // The selection the text was to replace goes back where it was; it fits, as it was there.
    if (std::optional<Deleted> deleted = std::exchange(m_deleted, std::nullopt);
        deleted && deleted->start == *position) {
        // With "cd" selected in "abcdef", the deletion kept start 2 and "cd"; a refused insertion
        // at 2 puts "cd" back there. This call enters on_insert again, finds that it fits and
        // returns. The copy `at` takes the advance, so the caller's position stays as it was.
        int at = deleted->start;
        m_entry.insert_text(deleted->text, static_cast<int>(deleted->text.bytes()), at);
    }
    // After the nested insertion has ended, so that it is the outer emission that stops.
    g_signal_stop_emission_by_name(m_entry.gobj(), "insert-text");
    m_refused.emit({Refused::Why::too_long, wanted});
}

void PasteRefusal::on_paste_clipboard(GtkEntry* entry, gpointer self) {
    // Stopped before the check for editable, so the entry's own paste runs in neither case.
    g_signal_stop_emission_by_name(entry, "paste-clipboard");
    auto& refusal = *static_cast<PasteRefusal*>(self);
    if (!refusal.m_entry.get_editable())
        return;
    request_pasted_text(
        refusal.m_entry.get_clipboard("CLIPBOARD"),
        sigc::bind(sigc::mem_fun(refusal, &PasteRefusal::on_pasted), std::optional<int>()));
}

bool PasteRefusal::on_button_press(GdkEventButton* event) {
    if (event->button != GDK_BUTTON_MIDDLE || event->type != GDK_BUTTON_PRESS ||
        !m_entry.get_editable())
        return false;
    // Taking the focus in the usual way may select the whole text, and the press would then fall
    // inside a selection and replace it.
    if (!m_entry.has_focus())
        m_entry.grab_focus_without_selecting();
    // The place is worked out now, while the event is at hand; the text comes later.
    request_pasted_text(
        m_entry.get_clipboard("PRIMARY"),
        sigc::bind(sigc::mem_fun(*this, &PasteRefusal::on_pasted), position_at(event)));
    return true;
}

int PasteRefusal::position_at(const GdkEventButton* event) {
    // The press is in the coordinates of the window it came to; the layout's offsets are the
    // widget's.
    double x = event->x;
    double y = event->y;
    GdkWindow* own = m_entry.get_window()->gobj();
    for (GdkWindow* window = event->window; window && window != own;
         window = gdk_window_get_parent(window))
        gdk_window_coords_to_parent(window, x, y, &x, &y);
    // Without a window of its own, the widget's get_window() is its parent's, so its place in that
    // window comes off too.
    if (!m_entry.get_has_window()) {
        x -= m_entry.get_allocation().get_x();
        y -= m_entry.get_allocation().get_y();
    }
    int layout_x = 0;
    int layout_y = 0;
    m_entry.get_layout_offsets(layout_x, layout_y);
    int index = 0;
    int trailing = 0;
    // Pango counts in units of 1024 to the pixel: x 50 with the layout at 10 gives 40960.
    m_entry.get_layout()->xy_to_index(static_cast<int>((x - layout_x) * PANGO_SCALE),
                                      static_cast<int>((y - layout_y) * PANGO_SCALE), index,
                                      trailing);
    const Glib::ustring text = m_entry.get_text();
    const int bytes =
        std::min<int>(m_entry.layout_index_to_text_index(index), static_cast<int>(text.bytes()));
    // Pango's index is in bytes, the entry's positions in characters: in "éa", byte 2 is character
    // 1.
    const auto chars = static_cast<int>(g_utf8_pointer_to_offset(text.data(), text.data() + bytes));
    // `trailing` is above 0 when the press is on the far half of a character, which puts the paste
    // after it.
    return std::min(chars + trailing, static_cast<int>(text.size()));
}

void PasteRefusal::on_pasted(const PastedText& pasted, std::optional<int> at) {
    if (pasted.zero_byte) {
        m_refused.emit({Refused::Why::zero_byte, 0});
        return;
    }
    if (pasted.text.empty())
        return;
    int start = 0;
    int end = 0;
    const bool selected = m_entry.get_selection_bounds(start, end);
    // Both ends count as inside: with 3 to 7 selected, a press at 7 replaces the selection, and
    // one at 8 drops it and pastes at 8.
    if (at && !(selected && start <= *at && *at <= end)) {
        // Outside the selection, the middle button pastes where it was pressed.
        m_entry.select_region(*at, *at);
    } else if (selected) {
        m_entry.delete_text(start, end);
    }
    // Read only after the deletion, which moves the cursor to the selection's start; on_insert
    // compares this position with the deleted start.
    int position = m_entry.get_position();
    m_entry.insert_text(pasted.text, static_cast<int>(pasted.text.bytes()), position);
    m_entry.set_position(position);
}

void PasteRefusal::on_drop(const Glib::RefPtr<Gdk::DragContext>& context,
                           const Gtk::SelectionData& data, guint time) {
    if (data.get_length() <= 0 || data.get_target() == "text/uri-list")
        return;
    const auto* bytes = reinterpret_cast<const char*>(data.get_data());
    if (!cut_by_zero_byte({bytes, static_cast<std::size_t>(data.get_length())}))
        return;
    // Tells the source that the drop failed and that it must delete nothing. The emission is
    // stopped next, so the entry's own handler does not take the drop as well.
    context->drag_finish(false, false, time);
    g_signal_stop_emission_by_name(m_entry.gobj(), "drag-data-received");
    m_refused.emit({Refused::Why::zero_byte, 0});
}

} // namespace vantle
