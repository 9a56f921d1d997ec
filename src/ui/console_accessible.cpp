// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/console_accessible.hpp"

#include "ui/console_view.hpp"

#include <algorithm>
#include <gtk/gtk-a11y.h>

namespace vantle {

namespace {

// Answers ATK's text queries about a console from the lines, caret and selection of its view. The
// type registered at the end hooks in the object's setup and states, and text_interface_init fills
// the table of query functions. The queries look the view up afresh through view_of and give an
// empty answer when there is none. ATK counts in characters while the view works with a line and a
// byte, so pos_at_offset and offset_of convert on the way in and out.
struct ConsoleAccessible {
    GtkWidgetAccessible parent;
};
// The parent's structure has to come first, as GObject casts between the two by address alone.
struct ConsoleAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

// Links console_accessible_initialize, which stores the object on the widget, with
// console_accessible_if_created, which looks it up.
const char* const created_key = "vantle-console-accessible";

// An assistive tool can hold the accessible longer than the widget lives; GTK then gives a null
// widget, so callers must expect null here.
ConsoleView* view_of(AtkText* text) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(text));
    return widget ? console_view_of(widget) : nullptr;
}

// Allocated by GLib, since whoever asked through ATK releases the string with g_free.
gchar* copy(const std::string& s) {
    return g_strndup(s.data(), s.size());
}

// [start, end) in characters, end -1 for the end of the text.
gchar* get_text(AtkText* text, gint start, gint end) {
    ConsoleView* view = view_of(text);
    if (!view)
        return nullptr;
    const ConsoleLines& lines = view->lines();
    const auto count = static_cast<gint>(lines.char_count());
    if (end < 0 || end > count)
        end = count;
    // Clamped after `end` is settled, so a start past the end gives an empty string: in a text of
    // 10 characters, (3, -1) reads 3 to 10 and (12, 5) reads nothing.
    start = std::clamp(start, 0, end);
    return copy(lines.text(lines.pos_at_offset(static_cast<std::size_t>(start)),
                           lines.pos_at_offset(static_cast<std::size_t>(end))));
}

gint get_character_count(AtkText* text) {
    ConsoleView* view = view_of(text);
    return view ? static_cast<gint>(view->lines().char_count()) : 0;
}

gunichar get_character_at_offset(AtkText* text, gint offset) {
    gchar* s = get_text(text, offset, offset + 1);
    // At the end of the text the range is empty, so the answer is 0, as it is without a view.
    const gunichar c = s && *s ? g_utf8_get_char(s) : 0;
    g_free(s);
    return c;
}

// The character or the line (with its line break) around `offset`; other units as lines.
gchar* get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                            gint* end) {
    *start = *end = 0;
    ConsoleView* view = view_of(text);
    if (!view)
        return nullptr;
    const ConsoleLines& lines = view->lines();
    const auto count = static_cast<gint>(lines.char_count());
    offset = std::clamp(offset, 0, count);
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        *start = offset;
        *end = std::min(offset + 1, count);
    } else {
        const TextPos pos = lines.pos_at_offset(static_cast<std::size_t>(offset));
        *start = static_cast<gint>(lines.offset_of({pos.line, 0}));
        *end = pos.line + 1 < lines.first_line() + lines.line_count()
                   ? static_cast<gint>(lines.offset_of({pos.line + 1, 0}))
                   : count;
        if (lines.dump(pos.line)) {
            // Each row of a hex dump is a line of its own, with the row break after it.
            const std::string_view rows = lines.line_text(pos.line);
            // A row break belongs to the row it ends: in "ab\ncd", byte 2 gives the row from 0 to
            // 3 and byte 4 the row from 3. Byte 0 is kept apart because 0 - 1 would wrap round and
            // search all the rows.
            const std::size_t before =
                pos.byte == 0 ? std::string_view::npos : rows.rfind('\n', pos.byte - 1);
            if (before != std::string_view::npos)
                *start = static_cast<gint>(lines.offset_of({pos.line, before + 1}));
            // The last row of the dump finds no break here and keeps the line's end set above.
            if (const std::size_t after = rows.find('\n', pos.byte);
                after != std::string_view::npos)
                *end = static_cast<gint>(lines.offset_of({pos.line, after + 1}));
        }
    }
    return get_text(text, *start, *end);
}

// The older form of the same question, which some tools still ask.
gchar* get_text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                          gint* end) {
    // Words and sentences are not told apart: a boundary other than the character is answered with
    // the line.
    return get_string_at_offset(text, offset,
                                boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
                                                                   : ATK_TEXT_GRANULARITY_LINE,
                                start, end);
}

gint get_caret_offset(AtkText* text) {
    ConsoleView* view = view_of(text);
    return view ? static_cast<gint>(view->lines().offset_of(view->caret())) : -1;
}

gboolean set_caret_offset(AtkText* text, gint offset) {
    ConsoleView* view = view_of(text);
    if (!view)
        return FALSE;
    // A negative offset is raised to 0 before the cast, which would turn it into a huge one.
    const TextPos pos = view->lines().pos_at_offset(static_cast<std::size_t>(std::max(0, offset)));
    // With anchor and caret at the same place nothing is selected, so moving the caret also drops
    // the selection.
    view->set_selection(pos, pos);
    return TRUE;
}

gint get_n_selections(AtkText* text) {
    ConsoleView* view = view_of(text);
    // The view has one anchor and one caret, so there is at most one selection, numbered 0.
    return view && view->anchor() != view->caret() ? 1 : 0;
}

gchar* get_selection(AtkText* text, gint n, gint* start, gint* end) {
    *start = *end = 0;
    ConsoleView* view = view_of(text);
    if (!view || n != 0 || view->anchor() == view->caret())
        return nullptr;
    const ConsoleLines& lines = view->lines();
    // The anchor comes after the caret when the selection was made backwards; ATK gets the smaller
    // offset as the start.
    const auto a = static_cast<gint>(lines.offset_of(view->anchor()));
    const auto c = static_cast<gint>(lines.offset_of(view->caret()));
    *start = std::min(a, c);
    *end = std::max(a, c);
    return get_text(text, *start, *end);
}

gboolean set_selection(AtkText* text, gint n, gint start, gint end) {
    ConsoleView* view = view_of(text);
    if (!view || n != 0)
        return FALSE;
    view->select(static_cast<std::size_t>(std::max(0, start)),
                 static_cast<std::size_t>(std::max(0, end)));
    return TRUE;
}

gboolean add_selection(AtkText* text, gint start, gint end) {
    // Refused while something is selected, since setting the selection would replace it.
    return get_n_selections(text) == 0 && set_selection(text, 0, start, end);
}

// Takes over `value`, which must be allocated by GLib: freeing the set frees both name and value.
// The new entry goes to the front, so callers must keep the returned head.
AtkAttributeSet* add_attribute(AtkAttributeSet* set, AtkTextAttribute name, gchar* value) {
    auto* attribute = g_new(AtkAttribute, 1);
    attribute->name = g_strdup(atk_text_attribute_get_name(name));
    attribute->value = value;
    return g_slist_prepend(set, attribute);
}

gchar* color_value(Rgb c) {
    // Sixteen bits a channel, as GTK's own text views give them.
    return g_strdup_printf("%u,%u,%u", c.r * 257u, c.g * 257u, c.b * 257u);
}

// What a screen reader says of a run: its colours, weight, style, underline and strike-through.
AtkAttributeSet* attributes_of(const RunStyle& style) {
    AtkAttributeSet* set = nullptr;
    set = add_attribute(set, ATK_TEXT_ATTR_FG_COLOR, color_value(style.fg));
    set = add_attribute(set, ATK_TEXT_ATTR_BG_COLOR, color_value(style.bg));
    set = add_attribute(set, ATK_TEXT_ATTR_WEIGHT, g_strdup(style.bold ? "700" : "400"));
    // The numbers index ATK's own lists of values: style 2 is italic and underline 1 is single.
    // Those strings belong to ATK, hence the copies.
    set = add_attribute(
        set, ATK_TEXT_ATTR_STYLE,
        g_strdup(atk_text_attribute_get_value(ATK_TEXT_ATTR_STYLE, style.italic ? 2 : 0)));
    set = add_attribute(
        set, ATK_TEXT_ATTR_UNDERLINE,
        g_strdup(atk_text_attribute_get_value(ATK_TEXT_ATTR_UNDERLINE, style.underline ? 1 : 0)));
    set = add_attribute(set, ATK_TEXT_ATTR_STRIKETHROUGH,
                        g_strdup(style.crossed_out ? "true" : "false"));
    return set;
}

// The run around `offset`, in characters: a run of looks within a line's text, the text of a
// line with none, or a line break.
AtkAttributeSet* get_run_attributes(AtkText* text, gint offset, gint* start, gint* end) {
    *start = *end = 0;
    ConsoleView* view = view_of(text);
    if (!view)
        return nullptr;
    const ConsoleLines& lines = view->lines();
    // The offset just after the last character has no run, so it gets null and an empty range.
    if (offset < 0 || static_cast<std::size_t>(offset) >= lines.char_count())
        return nullptr;
    const TextPos pos = lines.pos_at_offset(static_cast<std::size_t>(offset));
    const std::string_view line = lines.line_text(pos.line);
    const auto runs = lines.line_runs(pos.line);
    std::size_t from = 0, to = line.size();
    Attributes attrs;
    // Past the line's text lies its break, reported as one run in the default look.
    if (pos.byte >= line.size()) {
        from = line.size();
        to = line.size() + lines.line_breaks(pos.line).size();
    } else if (!runs.empty()) {
        // Finds the last run that starts at or before the byte: with runs at 0, 5 and 9, byte 6
        // gives the one at 5. The runs must be in order and the first must start at or before the
        // byte.
        const auto run =
            std::upper_bound(runs.begin(), runs.end(), pos.byte,
                             [](std::size_t b, const AttrRun& r) { return b < r.start; }) -
            1;
        from = run->start;
        to = run->start + run->length;
        attrs = run->attrs;
    }
    *start = static_cast<gint>(lines.offset_of({pos.line, from}));
    *end = static_cast<gint>(lines.offset_of({pos.line, to}));
    return attributes_of(style_of(attrs, view->theme()));
}

AtkAttributeSet* get_default_attributes(AtkText* text) {
    ConsoleView* view = view_of(text);
    return view ? attributes_of(style_of({}, view->theme())) : nullptr;
}

gboolean remove_selection(AtkText* text, gint n) {
    ConsoleView* view = view_of(text);
    if (!view || n != 0)
        return FALSE;
    // The selection collapses onto the caret, which stays where it is.
    view->set_selection(view->caret(), view->caret());
    return TRUE;
}

void text_interface_init(AtkTextIface* iface) {
    iface->get_text = get_text;
    iface->get_character_count = get_character_count;
    iface->get_character_at_offset = get_character_at_offset;
    iface->get_string_at_offset = get_string_at_offset;
    iface->get_text_at_offset = get_text_at_offset;
    iface->get_caret_offset = get_caret_offset;
    iface->set_caret_offset = set_caret_offset;
    iface->get_n_selections = get_n_selections;
    iface->get_selection = get_selection;
    iface->set_selection = set_selection;
    iface->add_selection = add_selection;
    iface->remove_selection = remove_selection;
    iface->get_run_attributes = get_run_attributes;
    iface->get_default_attributes = get_default_attributes;
}

} // namespace

extern "C" {
// Nothing to set up, but G_DEFINE_TYPE_WITH_CODE refers to this function by name.
static void console_accessible_init(ConsoleAccessible*) {}

static void console_accessible_initialize(AtkObject* object, gpointer data) {
    // The parent goes first, so that the role set below is the one that stays. `data` is the
    // widget the object speaks for.
    ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))
        ->initialize(object, data);
    object->role = ATK_ROLE_TEXT;
    // Just the pointer is stored; the widget's data holds no reference to the object.
    g_object_set_data(G_OBJECT(data), created_key, object);
}

static AtkStateSet* console_accessible_ref_state_set(AtkObject* object) {
    // The parent returns a reference that passes on to our caller, so the states are added to that
    // same set.
    AtkStateSet* states = ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))
                              ->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
    atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE_TEXT);
    return states;
}

static void console_accessible_class_init(ConsoleAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = console_accessible_initialize;
    atk->ref_state_set = console_accessible_ref_state_set;
}
}

// Defines console_accessible_get_type, which registers the type on its first call. The macro finds
// the init functions above by their prefix, so they must be renamed together.
G_DEFINE_TYPE_WITH_CODE(ConsoleAccessible, console_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, text_interface_init))

AtkObject* console_accessible_if_created(GtkWidget* widget) {
    // Only looks: asking GTK for the widget's accessible would create one.
    return static_cast<AtkObject*>(g_object_get_data(G_OBJECT(widget), created_key));
}

} // namespace vantle
