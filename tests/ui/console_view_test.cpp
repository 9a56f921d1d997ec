// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pump.hpp"
#include "ui/console_view.hpp"

#include <atk/atk.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace vantle {
namespace {

using test::pump_until;

// A window with a console view, shown.
class View : public ::testing::Test {
protected:
    void SetUp() override {
        window.set_default_size(400, 200);
        window.add(view);
        window.show_all();
        ASSERT_TRUE(pump_until([&] { return view.canvas().get_mapped(); }));
    }

    // Waits for the last byte only, so `text` must not be empty and should end in a one-byte
    // character.
    void show(const std::string& text) {
        view.append_text(text);
        ASSERT_TRUE(pump_until([&] { return view.shows_end(text.substr(text.size() - 1)); }));
    }

    AtkText* accessible() { return ATK_TEXT(view.canvas().get_accessible()->gobj()); }

    std::string accessible_text(int start, int end) {
        gchar* s = atk_text_get_text(accessible(), start, end);
        std::string out = s ? s : "";
        g_free(s);
        return out;
    }

    // Sends an event to the canvas as the window system would.
    void send(GdkEvent* event) {
        // gdk_event_free() drops a reference to the window, so the event must hold one of its own.
        event->any.window = GDK_WINDOW(g_object_ref(view.canvas().get_window()->gobj()));
        event->any.send_event = TRUE;
        // A new event has no device, so it gets the one it would have come from: the keyboard for
        // a key press, the pointer for the rest.
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        gdk_event_set_device(event, event->type == GDK_KEY_PRESS ? gdk_seat_get_keyboard(seat)
                                                                 : gdk_seat_get_pointer(seat));
        // The handlers run inside this call, so tests can check the outcome as soon as send()
        // returns.
        gtk_widget_event(view.canvas().gobj(), event);
        gdk_event_free(event);
    }
    void key(guint keyval, guint state = 0) {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.keyval = keyval;
        event->key.state = state;
        send(event);
    }
    // x is the left edge of `column`, the boundary before that character; y is the middle of the
    // row. A motion has its own fields in the event union and carries the held button in its
    // state, as in a drag.
    void mouse(GdkEventType type, double column, double row) {
        GdkEvent* event = gdk_event_new(type);
        const double x = column * view.cell_width(), y = (row + 0.5) * view.row_height();
        if (type == GDK_MOTION_NOTIFY) {
            event->motion.x = x;
            event->motion.y = y;
            event->motion.state = GDK_BUTTON1_MASK;
        } else {
            event->button.x = x;
            event->button.y = y;
            event->button.button = 1;
        }
        send(event);
    }
    std::string clipboard() {
        return Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text();
    }

    Gtk::Window window;
    ConsoleView view;
};

TEST_F(View, ALongRunWrapsOnScreenButCopiesWhole) {
    std::string run;
    // Ends at exactly 5000 characters, 625 times eight, which the count and the insert offset
    // below rely on.
    while (run.size() < 5000)
        run += "DEADBEEF";
    show(run);
    EXPECT_EQ(view.text(), run);
    EXPECT_GT(view.get_vadjustment()->get_upper(), 10) << "wrapped into rows";
    view.select_all();
    EXPECT_EQ(view.selected_text(), run);
    view.copy_selection();
    EXPECT_EQ(clipboard(), run);
    EXPECT_EQ(accessible_text(0, -1), run);
    EXPECT_EQ(atk_text_get_character_count(accessible()), 5000);

    // Screen readers hear of what arrives.
    std::vector<std::pair<int, int>> inserted;
    auto on_insert = +[](AtkText*, gint offset, gint length, gpointer data) {
        static_cast<std::vector<std::pair<int, int>>*>(data)->emplace_back(offset, length);
    };
    g_signal_connect(accessible(), "text-changed::insert", G_CALLBACK(on_insert), &inserted);
    // One signal is expected for the whole append, at the end of the 5000 characters already
    // there; the line break counts, so the length is 4.
    show("\nnew");
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{5000, 4}}));
    // `inserted` is gone before the fixture's view is, so the handler must not stay connected.
    g_signal_handlers_disconnect_by_data(accessible(), &inserted);
}

TEST_F(View, TheMouseAndTheKeyboardSelectAndCopy) {
    show("hello world\nsecond line\n");
    mouse(GDK_BUTTON_PRESS, 0, 0);
    mouse(GDK_MOTION_NOTIFY, 5, 1);
    mouse(GDK_BUTTON_RELEASE, 5, 1);
    EXPECT_EQ(view.selected_text(), "hello world\nsecon");
    key(GDK_KEY_Right, GDK_SHIFT_MASK);
    key(GDK_KEY_End, GDK_SHIFT_MASK);
    EXPECT_EQ(view.selected_text(), "hello world\nsecond line");
    key(GDK_KEY_c, GDK_CONTROL_MASK);
    EXPECT_EQ(clipboard(), "hello world\nsecond line");

    // Column 8 is the r of "world", which spans offsets 6 to 11.
    mouse(GDK_2BUTTON_PRESS, 8, 0);
    EXPECT_EQ(view.selected_text(), "world");
    gint start = 0, end = 0;
    g_free(atk_text_get_selection(accessible(), 0, &start, &end));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(atk_text_get_caret_offset(accessible()), 11);
    // The first line takes 12 characters with its break and the second another 12, so offset 14
    // lies in the line from 12 to 24.
    gchar* line =
        atk_text_get_string_at_offset(accessible(), 14, ATK_TEXT_GRANULARITY_LINE, &start, &end);
    EXPECT_STREQ(line, "second line\n");
    EXPECT_EQ(start, 12);
    EXPECT_EQ(end, 24);
    g_free(line);

    mouse(GDK_3BUTTON_PRESS, 2, 1);
    EXPECT_EQ(view.selected_text(), "second line\n");
    // The selection ran from 12 to 24. Its moving end passes the fixed start and reaches 0, so the
    // text before 12 is now selected.
    key(GDK_KEY_Page_Up, GDK_SHIFT_MASK); // the selection's start stays, its end goes up
    EXPECT_EQ(view.selected_text(), "hello world\n");

    key(GDK_KEY_a, GDK_CONTROL_MASK);
    key(GDK_KEY_Insert, GDK_CONTROL_MASK);
    EXPECT_EQ(clipboard(), view.text());
    EXPECT_TRUE(atk_text_set_selection(accessible(), 0, 12, 18));
    EXPECT_EQ(view.selected_text(), "second");
}

TEST_F(View, ScrollsAndFollowsOnlyAtTheBottom) {
    auto adjustment = view.get_vadjustment();
    auto at_bottom = [&] {
        return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper();
    };
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + "\n";
    show(lines);
    ASSERT_TRUE(pump_until([&] { return adjustment->get_upper() > 300 && at_bottom(); }));

    GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
    wheel->scroll.direction = GDK_SCROLL_UP;
    send(wheel);
    const double up = adjustment->get_value();
    EXPECT_LT(up, adjustment->get_upper() - adjustment->get_page_size());
    key(GDK_KEY_Page_Up);
    EXPECT_LT(adjustment->get_value(), up);
    const double reading = adjustment->get_value();
    const auto top = view.lines().rows(static_cast<std::uint64_t>(reading), 1).at(0);
    // Dropping lines renumbers the rows, so the top line's text is kept for the comparison
    // instead.
    const std::string top_text(view.lines().line_text(top.line));

    // New text, and old lines dropped: the view stays on the text being read.
    view.set_limits({.max_lines = 250, .max_chars = 100000});
    // Now 301 finished lines have come in against a limit of 250, so the 51 oldest go, and the
    // scroll position must fall by their rows to keep the same line on top.
    show("more\n");
    const auto now = view.lines().rows(static_cast<std::uint64_t>(adjustment->get_value()), 1);
    EXPECT_EQ(view.lines().line_text(now.at(0).line), top_text);
    EXPECT_FALSE(at_bottom());

    key(GDK_KEY_End);
    show("last\n");
    EXPECT_TRUE(pump_until(at_bottom));
}

// A flood drops old text between two frames; a new width coming before the next frame must wrap
// the lines afresh around the text on the screen, not around where it was before the drop.
TEST_F(View, AResizeAfterADropKeepsTheTopRowOnItsText) {
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + " " +
                 std::string(static_cast<std::size_t>(i % 70), '.') + "\n";
    show(lines);
    auto top_text = [&] {
        const auto top = view.lines().rows(view.first_row(), 1).at(0);
        return std::string(view.lines().line_text(top.line)).substr(top.begin);
    };
    // Up to the start of a line, as with the scrollbar.
    view.get_vadjustment()->set_value(static_cast<double>(view.lines().row_of({200, 0})));
    const std::string reading = top_text();
    ASSERT_EQ(reading.substr(0, 9), "line 200 ");

    view.set_limits({.max_lines = 250, .max_chars = 100000});
    view.append_text("more\n");
    // The canvas's new width, given at once rather than by the window system, so that it comes
    // before the frame that takes in the drop.
    Gtk::Allocation allocation = view.canvas().get_allocation();
    allocation.set_width(allocation.get_width() - static_cast<int>(7 * view.cell_width()));
    view.canvas().size_allocate(allocation);
    EXPECT_EQ(top_text(), reading);
    ASSERT_TRUE(pump_until([&] { return view.shows_end("more\n"); }));
    EXPECT_EQ(top_text(), reading);
    EXPECT_EQ(view.get_vadjustment()->get_value(), static_cast<double>(view.first_row()));
}

// The selection is offered as PRIMARY, and its text is built when a program asks for it: not on
// every motion of a drag, which over a full scrollback would copy it all each time.
TEST_F(View, TheSelectionIsPrimaryAndItsTextMadeOnlyWhenAskedFor) {
    show("hello world\nsecond line\nthird\n");
    auto primary = Gtk::Clipboard::get(GDK_SELECTION_PRIMARY);
    auto owner = [&] { return gtk_clipboard_get_owner(primary->gobj()); };
    GObject* canvas = G_OBJECT(view.canvas().gobj());

    mouse(GDK_BUTTON_PRESS, 0, 0);
    mouse(GDK_MOTION_NOTIFY, 5, 0);
    EXPECT_EQ(owner(), canvas) << "claimed, to be asked for the text";
    EXPECT_EQ(primary->wait_for_text(), "hello");
    mouse(GDK_MOTION_NOTIFY, 6, 1);
    mouse(GDK_BUTTON_RELEASE, 6, 1);
    EXPECT_EQ(primary->wait_for_text(), "hello world\nsecond") << "the selection as it is now";

    // Another program takes it; selecting again takes it back.
    primary->set_text("elsewhere");
    EXPECT_NE(owner(), canvas);
    mouse(GDK_2BUTTON_PRESS, 1, 2);
    EXPECT_EQ(owner(), canvas);
    EXPECT_EQ(primary->wait_for_text(), "third");

    // Nothing selected gives it up, and so does clearing.
    mouse(GDK_BUTTON_PRESS, 3, 0);
    mouse(GDK_BUTTON_RELEASE, 3, 0);
    EXPECT_NE(owner(), canvas);
    view.select_all();
    EXPECT_EQ(owner(), canvas);
    view.clear();
    EXPECT_NE(owner(), canvas);
}

// Shows `text` alone and gives the pixels of the first `cells` cells of its first row, once the
// view shows `shown` (all of `text` when empty).
std::vector<std::uint8_t> rendered(ConsoleView& view, const std::string& text, int cells = 4,
                                   const std::string& shown = "") {
    view.clear();
    view.append_text(text);
    EXPECT_TRUE(pump_until([&] { return view.shows_end(shown.empty() ? text : shown); }));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 400, 200);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(view.canvas().gobj(), cr->cobj());
    surface->flush();
    const int cell = static_cast<int>(view.cell_width() * cells);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < static_cast<int>(view.row_height()); ++y)
        out.insert(out.end(), surface->get_data() + y * surface->get_stride(),
                   surface->get_data() + y * surface->get_stride() + cell * 4);
    return out;
}

TEST_F(View, ControlCharactersAreVisibleAndTellApart) {
    // The texts have four characters and differ only in the second, so a control drawn as a space,
    // or two controls drawn alike, would give equal pixels.
    const auto blank = rendered(view, "   .");
    const auto one = rendered(view, " \x01 .");
    const auto two = rendered(view, " \x02 .");
    const auto nel = rendered(view, " \u0085 .");
    EXPECT_NE(one, blank);
    EXPECT_NE(one, two);
    EXPECT_NE(nel, blank);
    EXPECT_NE(nel, one);
}

// Boxes of a thousand distinct code points are not all kept, and the ones made again look as
// before.
TEST_F(View, ManyDistinctControlCharactersStillDrawAsBefore) {
    const auto before = rendered(view, " \x01 \u200b.");
    std::string noise;
    for (std::uint32_t c = 0x40000; c < 0x40000 + 1000; ++c) { // unassigned: boxes
        char utf8[8];
        noise.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
        if (c % 32 == 31) {
            view.clear();
            view.append_text(noise);
            ASSERT_TRUE(pump_until([&] { return view.shows_end(noise); }));
            gtk_widget_queue_draw(view.canvas().gobj());
            rendered(view, noise, 32);
            noise.clear();
        }
    }
    EXPECT_EQ(rendered(view, " \x01 \u200b."), before);
}

TEST(ControlBoxes, KeepsTheRecentOnesAndNoMore) {
    ControlBoxes boxes(16);
    boxes.set_cell(8, 16);
    const auto first = boxes.box(0x01);
    auto pixels = [](const Cairo::RefPtr<Cairo::ImageSurface>& box) {
        box->flush();
        return std::vector<std::uint8_t>(box->get_data(),
                                         box->get_data() + box->get_stride() * box->get_height());
    };
    const auto first_pixels = pixels(first);
    for (std::uint32_t c = 0x80; c < 0x80 + 15; ++c)
        boxes.box(c);
    EXPECT_EQ(boxes.box(0x01), first) << "among the last 16 drawn: the same box";
    for (std::uint32_t c = 0x40000; c < 0x40000 + 1000; ++c)
        boxes.box(c);
    EXPECT_EQ(boxes.size(), 16u);
    const auto again = boxes.box(0x01);
    EXPECT_NE(again, first) << "made again";
    EXPECT_EQ(pixels(again), first_pixels);
    EXPECT_NE(pixels(boxes.box(0x02)), first_pixels);
    boxes.set_cell(10, 20);
    EXPECT_EQ(boxes.size(), 0u) << "a new cell forgets them all";
    EXPECT_EQ(boxes.box(0x01)->get_width(), 10);
}

TEST_F(View, WrapsInsideAWordWithNoHyphen) {
    const int columns = view.lines().columns();
    std::string word;
    while (static_cast<int>(word.size()) < columns * 3)
        word += "DEADBEEF";
    // Exactly the characters that fill one row. The long word's first row must match them pixel
    // for pixel, so a hyphen or an earlier break would show.
    const std::string first_row = word.substr(0, static_cast<std::size_t>(columns));
    ASSERT_NE(word[first_row.size()], ' ');
    const auto alone = rendered(view, first_row, columns);
    const auto wrapped = rendered(view, word, columns);
    EXPECT_EQ(view.text(), word);
    EXPECT_EQ(wrapped, alone);
}

// The view drawn whole, as the window system would show it.
class Picture {
public:
    explicit Picture(ConsoleView& view) : m_view(view) {
        m_surface =
            Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, view.canvas().get_allocated_width(),
                                        view.canvas().get_allocated_height());
        auto cr = Cairo::Context::create(m_surface);
        gtk_widget_draw(view.canvas().gobj(), cr->cobj());
        m_surface->flush();
    }
    Rgb at(int x, int y) const {
        const unsigned char* p = m_surface->get_data() + y * m_surface->get_stride() + x * 4;
        return {p[2], p[1], p[0]};
    }
    // The middle of a cell of the text (the times' column aside).
    Rgb cell(int column, int row = 0) const {
        return at(static_cast<int>(m_view.text_x() + (column + 0.5) * m_view.cell_width()),
                  static_cast<int>((row + 0.5) * m_view.row_height()));
    }
    // How many pixels of the first `cells` cells of a row match.
    int count(int from_x, int cells, int row, const std::function<bool(Rgb)>& match) const {
        int n = 0;
        const int y0 = static_cast<int>(row * m_view.row_height());
        for (int y = y0; y < y0 + static_cast<int>(m_view.row_height()); ++y)
            for (int x = from_x; x < from_x + static_cast<int>(cells * m_view.cell_width()); ++x)
                n += match(at(x, y));
        return n;
    }
    int count_in_text(int cells, int row, const std::function<bool(Rgb)>& match) const {
        return count(static_cast<int>(m_view.text_x()), cells, row, match);
    }

private:
    ConsoleView& m_view;
    Cairo::RefPtr<Cairo::ImageSurface> m_surface;
};

bool reddish(Rgb c) {
    return c.r > 120 && c.r > c.g + 70 && c.r > c.b + 70;
}

// The device's colours show, and with "Show Control Codes" none does: its sequences show instead.
TEST_F(View, ARedRunDrawsRedPixelsAndNoneWhenShowingControlCodes) {
    show("plain \x1b[1;31mred error\x1b[0m plain\r\n");
    EXPECT_EQ(view.text(), "plain red error plain\r\n");
    const Picture shown(view);
    EXPECT_EQ(shown.count_in_text(6, 0, reddish), 0) << "the plain text is not red";
    const int red = shown.count(static_cast<int>(6 * view.cell_width()), 9, 0, reddish);
    EXPECT_GT(red, 20);

    view.set_show_control_codes(true);
    ASSERT_TRUE(pump_until([&] { return view.shows_end("plain\r\n"); }));
    EXPECT_EQ(view.text(), "plain \x1b[1;31mred error\x1b[0m plain\r\n");
    EXPECT_EQ(Picture(view).count_in_text(40, 0, reddish), 0);

    view.set_show_control_codes(false);
    ASSERT_TRUE(pump_until([&] { return view.shows_end("plain\r\n"); }));
    EXPECT_EQ(view.text(), "plain red error plain\r\n");
    EXPECT_EQ(Picture(view).count(static_cast<int>(6 * view.cell_width()), 9, 0, reddish), red);
}

// The sixteen colours read on the background the theme gives the view, light or dark
// (GTK_THEME=Adwaita:dark runs these tests again).
TEST_F(View, ThePaletteReadsOnTheBackground) {
    const Theme theme = view.theme();
    const char* gtk_theme = g_getenv("GTK_THEME");
    EXPECT_EQ(theme.dark(), gtk_theme && std::string_view(gtk_theme).ends_with(":dark"));
    for (std::uint8_t i = 0; i < 16; ++i)
        EXPECT_GE(contrast(table_color(i, theme), theme.bg), 4.5) << "colour " << int(i);
}

// Each look draws as such: colours from the palette, the 256-colour table and as given, inverse,
// and the styles each unlike plain text.
TEST_F(View, EachLookDrawsAsSuch) {
    const Theme theme = view.theme();
    struct Case {
        std::string sequence;
        Rgb background;
    } backgrounds[] = {
        {"\x1b[41m", table_color(1, theme)},    {"\x1b[48;5;196m", {255, 0, 0}},
        {"\x1b[48;5;244m", {128, 128, 128}},    {"\x1b[48;2;10;20;200m", {10, 20, 200}},
        {"\x1b[48:2::30:40:50m", {30, 40, 50}}, {"\x1b[7m", theme.fg},
        {"\x1b[41;7m", table_color(1, theme)}, // inverse: the red goes to the letters
    };
    for (const Case& c : backgrounds) {
        view.clear();
        // The cell looked at after the reset is a space: a glyph's ink at a cell's middle depends
        // on the font that "Monospace" is on the machine.
        show(c.sequence + " x \x1b[0m .");
        const Picture picture(view);
        if (c.sequence == "\x1b[41;7m")
            EXPECT_EQ(picture.cell(0), theme.fg) << "inverse: the letters' colour is the cell's";
        else
            EXPECT_EQ(picture.cell(0), c.background) << ::testing::PrintToString(c.sequence);
        EXPECT_EQ(picture.cell(3), theme.bg) << "after the reset";
    }

    const auto plain = rendered(view, "Hello.");
    std::vector<std::vector<std::uint8_t>> looks{plain};
    for (const char* sgr : {"1", "2", "3", "4", "9", "32", "38;5;40", "38;2;0;150;0"}) {
        const auto styled = rendered(view, std::string("\x1b[") + sgr + "mHello.", 4, "Hello.");
        for (const auto& other : looks)
            EXPECT_NE(styled, other) << sgr << " looks like another";
        looks.push_back(styled);
    }
}

// Every character is drawn in its own cells, at every zoom step: a wide character in two, each
// letter of "ffi" and "fl" in one (no ligature, where Courier is Nimbus Mono PS, which joins them
// unless told not to), nothing in the blanks between; and the selection, a find mark and a
// background fall on the very cells of their characters.
TEST_F(View, EachCharacterIsDrawnInItsCellsAtEveryZoomStep) {
    window.resize(1400, 200);
    const std::string row = "\u65e5\u672c  ffi\x1b[41mfl\x1b[0m  \u8a9ex";
    show(row);
    // The cells of each character: 日 0-1, 本 2-3, blanks 4-5, f f i 6-8, f l 9-10 (red), blanks
    // 11-12, 語 13-14, x 15.
    const std::vector<std::pair<int, int>> glyphs = {{0, 2}, {2, 2},  {6, 1},  {7, 1}, {8, 1},
                                                     {9, 1}, {10, 1}, {13, 2}, {15, 1}};
    const std::vector<int> blanks = {4, 5, 11, 12};
    const Theme theme = view.theme();
    {
        // The font that joins letters unless told not to, as tools/deps.sh installs it.
        PangoFont* font =
            pango_context_load_font(view.canvas().get_pango_context()->gobj(),
                                    view.canvas().get_style_context()->get_font().gobj());
        ASSERT_NE(font, nullptr);
        PangoFontDescription* described = pango_font_describe(font);
        EXPECT_STREQ(pango_font_description_get_family(described), "Nimbus Mono PS");
        pango_font_description_free(described);
        g_object_unref(font);
    }

    int steps = 0;
    view.set_font_points(1);
    for (int last = 0; view.font_points() != last; view.zoom_in()) {
        last = view.font_points();
        ++steps;
        SCOPED_TRACE(std::to_string(view.font_points()) + " pt");
        ASSERT_TRUE(pump_until([&] {
            return view.shows_end("x") &&
                   view.canvas().get_allocated_width() > view.text_x() + 17 * view.cell_width();
        }));
        test::pump_for(std::chrono::milliseconds(20));
        const double cw = view.cell_width();
        const double rh = view.row_height();
        // What is drawn inside cells [from, from + n), a pixel in from their edges.
        const auto inside = [&](const Picture& p, int from, int n,
                                const std::function<bool(Rgb)>& f) {
            int count = 0;
            for (int x = static_cast<int>(std::ceil(from * cw)) + 1;
                 x < static_cast<int>(std::floor((from + n) * cw)) - 1; ++x)
                for (int y = 1; y < static_cast<int>(rh) - 1; ++y)
                    count += f(p.at(x, y));
            return count;
        };
        const auto ink = [&](Rgb bg) { return [bg](Rgb c) { return c != bg; }; };
        const auto background_of = [&](int column) {
            return column == 9 || column == 10 ? table_color(1, theme) : theme.bg;
        };
        const Picture plain(view);
        for (const auto& [from, n] : glyphs)
            EXPECT_GT(inside(plain, from, n, ink(background_of(from))), 0)
                << "the character in cell " << from << " is drawn there";
        for (const int blank : blanks)
            EXPECT_EQ(inside(plain, blank, 1, ink(theme.bg)), 0)
                << "nothing is drawn in the blank cell " << blank;
        // The background of the red letters, and of theirs alone, below the letters.
        for (int column = 5; column <= 12; ++column)
            EXPECT_EQ(plain.at(static_cast<int>((column + 0.5) * cw), static_cast<int>(rh) - 2),
                      background_of(column))
                << "cell " << column;

        // The selection of "  ff" (characters 2 to 5) and a find mark on "fl" change the cells of
        // their characters and no others.
        const auto below = [&](const Picture& p, int column) {
            return p.at(static_cast<int>((column + 0.5) * cw), static_cast<int>(rh) - 2);
        };
        view.select(2, 6);
        const Picture selected(view);
        view.select(0, 0);
        view.show_matches({{{view.lines().first_line(), 11}, {view.lines().first_line(), 13}}},
                          std::nullopt);
        const Picture marked(view);
        view.show_matches({}, std::nullopt);
        for (int column = 0; column < 16; ++column) {
            EXPECT_EQ(below(selected, column) != below(plain, column), column >= 4 && column <= 7)
                << "selection, cell " << column;
            EXPECT_EQ(below(marked, column) != below(plain, column), column == 9 || column == 10)
                << "find mark, cell " << column;
        }
    }
    EXPECT_EQ(steps, 16) << "every zoom step";
}

// Backspace and the line edits give the text as it is shown, to copy and to find.
TEST_F(View, EditsGiveTheTextAsShown) {
    view.append_text(
        "Hit any key:  3 \b\b\b 2 \b\b\b 1 \b\b\b 0 \n>>> prnt\x1b[2Dint\x1b[2D\x1b[K");
    ASSERT_TRUE(pump_until([&] { return view.shows_end(">>> pri"); }));
    EXPECT_EQ(view.text(), "Hit any key:  0 \n>>> pri");
    view.select_all();
    view.copy_selection();
    EXPECT_EQ(clipboard(), "Hit any key:  0 \n>>> pri");
    EXPECT_EQ(view.find_all("3").size(), 0u);
    EXPECT_EQ(view.find_all("key:  0").size(), 1u);
    EXPECT_EQ(accessible_text(0, -1), "Hit any key:  0 \n>>> pri");
}

// A lone ESC shows once the device has been quiet a while; the rest of a sequence that comes
// after that is text.
TEST_F(View, ALoneEscShowsOnceTheDeviceIsQuiet) {
    view.append_text("ab\x1b");
    EXPECT_EQ(view.text(), "ab");
    ASSERT_TRUE(pump_until([&] { return view.text() == "ab\x1b"; }));
    view.append_text("[31mc");
    EXPECT_EQ(view.text(), "ab\x1b[31mc");
}

gchar* attribute(AtkAttributeSet* set, AtkTextAttribute name) {
    for (GSList* l = set; l; l = l->next) {
        auto* a = static_cast<AtkAttribute*>(l->data);
        if (g_strcmp0(a->name, atk_text_attribute_get_name(name)) == 0)
            return a->value;
    }
    return nullptr;
}

// A screen reader can ask what a run looks like, and so say that a line is red.
TEST_F(View, TheAccessibleTextTellsEachRunsLooks) {
    show("ok \x1b[1;31merr\x1b[0m \x1b[3;4;9;42mx\x1b[0m\n");
    const Theme theme = view.theme();
    auto colour = [](Rgb c) {
        return std::to_string(c.r * 257) + "," + std::to_string(c.g * 257) + "," +
               std::to_string(c.b * 257);
    };
    const struct {
        int offset, start, end;
        Rgb fg, bg;
        const char *weight, *style, *underline, *strikethrough;
    } cases[] = {
        {1, 0, 3, theme.fg, theme.bg, "400", "normal", "none", "false"},
        {4, 3, 6, table_color(1, theme), theme.bg, "700", "normal", "none", "false"},
        {7, 7, 8, theme.fg, table_color(2, theme), "400", "italic", "single", "true"},
        {8, 8, 9, theme.fg, theme.bg, "400", "normal", "none", "false"}, // the line break
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        gint start = -1, end = -1;
        AtkAttributeSet* set = atk_text_get_run_attributes(accessible(), c.offset, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_STREQ(attribute(set, ATK_TEXT_ATTR_FG_COLOR), colour(c.fg).c_str());
        EXPECT_STREQ(attribute(set, ATK_TEXT_ATTR_BG_COLOR), colour(c.bg).c_str());
        EXPECT_STREQ(attribute(set, ATK_TEXT_ATTR_WEIGHT), c.weight);
        EXPECT_STREQ(attribute(set, ATK_TEXT_ATTR_STYLE), c.style);
        EXPECT_STREQ(attribute(set, ATK_TEXT_ATTR_UNDERLINE), c.underline);
        EXPECT_STREQ(attribute(set, ATK_TEXT_ATTR_STRIKETHROUGH), c.strikethrough);
        atk_attribute_set_free(set);
    }
    AtkAttributeSet* defaults = atk_text_get_default_attributes(accessible());
    EXPECT_STREQ(attribute(defaults, ATK_TEXT_ATTR_FG_COLOR), colour(theme.fg).c_str());
    atk_attribute_set_free(defaults);

    // Screen readers hear of an edit as the end of the line changing.
    using Changes = std::vector<std::tuple<char, int, int>>;
    Changes changes;
    auto on_insert = +[](AtkText*, gint offset, gint length, gpointer data) {
        static_cast<Changes*>(data)->emplace_back('+', offset, length);
    };
    auto on_delete = +[](AtkText*, gint offset, gint length, gpointer data) {
        static_cast<Changes*>(data)->emplace_back('-', offset, length);
    };
    g_signal_connect(accessible(), "text-changed::insert", G_CALLBACK(on_insert), &changes);
    g_signal_connect(accessible(), "text-changed::delete", G_CALLBACK(on_delete), &changes);
    show("abcd");
    view.append_text("\b\bX");
    ASSERT_TRUE(pump_until([&] { return view.shows_end("abXd"); }));
    g_signal_handlers_disconnect_by_data(accessible(), &changes);
    EXPECT_EQ(changes, (Changes{{'+', 9, 4}, {'-', 11, 2}, {'+', 11, 2}}));
}

// The times are not part of the text: copying, finding and screen readers skip them, and the
// mouse selects the text beside them.
TEST_F(View, TheTimesShowButAreNotPartOfTheText) {
    show("first line\nsecond\n");
    const Picture without(view);
    view.set_show_time(true);
    ASSERT_TRUE(pump_until([&] { return view.shows_end("second\n"); }));
    const Picture with(view);
    const Theme theme = view.theme();
    const auto ink = [&](Rgb c) { return c != theme.bg; };
    const int time_cells = ConsoleDrawing::time_cells - 1;
    EXPECT_GT(with.count(0, time_cells, 0, ink), 0) << "a time at the left";
    EXPECT_GT(with.count(0, time_cells, 1, ink), 0);
    EXPECT_EQ(with.count(0, time_cells, 2, ink), 0) << "none for the line nothing came for yet";
    EXPECT_EQ(with.count(0, time_cells, 0, [&](Rgb c) { return c == theme.fg; }), 0)
        << "in a faint colour";
    EXPECT_EQ(with.count_in_text(10, 0, ink), without.count(0, 10, 0, ink)) << "the text beside";

    EXPECT_EQ(view.text(), "first line\nsecond\n");
    view.select_all();
    view.copy_selection();
    EXPECT_EQ(clipboard(), "first line\nsecond\n");
    EXPECT_EQ(accessible_text(0, -1), "first line\nsecond\n");
    const std::string now = Glib::DateTime::create_now_local().format("%H:%M").raw();
    EXPECT_TRUE(view.find_all(now).empty());
    EXPECT_TRUE(view.find_all(":").empty());

    const int text_column = ConsoleDrawing::time_cells;
    mouse(GDK_BUTTON_PRESS, text_column, 0);
    mouse(GDK_MOTION_NOTIFY, text_column + 5, 0);
    mouse(GDK_BUTTON_RELEASE, text_column + 5, 0);
    EXPECT_EQ(view.selected_text(), "first");

    // Saved, each line has its time in front.
    const std::string saved = view.text_to_save();
    const auto stamp = [](std::string_view s) {
        return s.size() > 26 && s[0] == '[' && s[5] == '-' && s[11] == ' ' && s[14] == ':' &&
               s[20] == '.' && s[24] == ']' && s[25] == ' ';
    };
    ASSERT_TRUE(stamp(saved)) << saved;
    EXPECT_EQ(saved.substr(26, 11), "first line\n");
    ASSERT_TRUE(stamp(std::string_view(saved).substr(37))) << saved;
    EXPECT_EQ(saved.substr(37 + 26), "second\n");
    view.set_show_time(false);
    EXPECT_EQ(view.text_to_save(), "first line\nsecond\n");

    // Cleared, the view has no line with a time; the next has its own once its first byte comes.
    view.set_show_time(true);
    view.clear();
    ASSERT_TRUE(pump_until([&] { return view.shows_end(""); }));
    EXPECT_EQ(Picture(view).count(0, time_cells, 0, ink), 0) << "cleared";
    show("third\n");
    EXPECT_GT(Picture(view).count(0, time_cells, 0, ink), 0);
}

// "Show Bytes in Hex" shows the whole scrollback as the dump of its bytes and back: each row of
// the dump a row of the view, with the line's time when the times show, and copying, finding,
// saving and screen readers given the dump as it shows.
TEST_F(View, TheHexDumpShowsEveryRowWithItsTimeAndIsTheTextThatIsCopiedFoundAndSaved) {
    window.resize(1200, 300);
    ASSERT_TRUE(pump_until([&] {
        return view.canvas().get_allocated_width() >
               (ConsoleDrawing::time_cells + 70) * view.cell_width();
    }));
    const std::string sent = "one\r\n" + std::string("0123456789abcdefghijklmnopqrstuvwxyzABC\n");
    show(sent);
    view.set_show_time(true);
    view.set_show_hex(true);
    const std::string dump = "6f 6e 65 0d 0a                                    one..\n"
                             "30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
                             "67 68 69 6a 6b 6c 6d 6e  6f 70 71 72 73 74 75 76  ghijklmnopqrstuv\n"
                             "77 78 79 7a 41 42 43 0a                           wxyzABC.\n";
    ASSERT_TRUE(pump_until([&] { return view.shows_end("wxyzABC.\n"); }));
    EXPECT_EQ(view.text(), dump);
    EXPECT_EQ(view.lines().row_count(), 5u) << "four rows and the empty line being written";

    const Picture picture(view);
    const Theme theme = view.theme();
    const auto ink = [&](Rgb c) { return c != theme.bg; };
    for (int row = 0; row < 4; ++row) {
        EXPECT_GT(picture.count(0, ConsoleDrawing::time_cells - 1, row, ink), 0)
            << "a time on row " << row;
        EXPECT_GT(picture.count_in_text(2, row, ink), 0) << "the row's first byte on row " << row;
    }

    view.select_all();
    view.copy_selection();
    EXPECT_EQ(clipboard(), dump);
    EXPECT_EQ(accessible_text(0, -1), dump);
    // Screen readers read it a row at a time.
    for (std::size_t at = 0, row = 0; at < dump.size(); at = dump.find('\n', at) + 1, ++row) {
        gint start = 0, end = 0;
        gchar* line = atk_text_get_string_at_offset(accessible(), static_cast<gint>(at + 3),
                                                    ATK_TEXT_GRANULARITY_LINE, &start, &end);
        const std::size_t length = dump.find('\n', at) + 1 - at;
        EXPECT_EQ(std::string(line), dump.substr(at, length)) << "row " << row;
        EXPECT_EQ(start, static_cast<gint>(at));
        g_free(line);
    }
    const auto crlf = view.find_all("0D 0a");
    ASSERT_EQ(crlf.size(), 1u);
    EXPECT_EQ(crlf[0].from.byte, 9u);
    EXPECT_EQ(view.find_all("abcdef").size(), 1u) << "the characters beside the hex";
    EXPECT_EQ(view.find_all("6e 65").size(), 1u);

    // Saved, each row has the time in front.
    const std::string saved = view.text_to_save();
    auto split = [](const std::string& text) {
        std::vector<std::string> rows;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            rows.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return rows;
    };
    const std::vector<std::string> rows = split(saved);
    const std::vector<std::string> shown = split(dump);
    ASSERT_EQ(rows.size(), shown.size()) << saved;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& r = rows[i];
        ASSERT_GT(r.size(), 26u);
        EXPECT_TRUE(r[0] == '[' && r[14] == ':' && r[24] == ']' && r[25] == ' ') << r;
        EXPECT_EQ(r.substr(26), shown[i]);
    }

    // Show Control Codes keeps its state under the dump, and applies again after it.
    view.set_show_control_codes(true);
    EXPECT_EQ(view.text(), dump);
    EXPECT_TRUE(view.shows_control_codes());
    view.set_show_hex(false);
    EXPECT_EQ(view.text(), sent);
    view.set_show_control_codes(false);
    view.set_show_hex(true);
    EXPECT_EQ(view.text(), dump);
    view.set_show_hex(false);
    EXPECT_EQ(view.text(), sent);
    EXPECT_EQ(view.text_to_save().find("30 31"), std::string::npos);
}

// Narrower than a row of the dump, a row wraps within itself, and the next row starts afresh.
TEST_F(View, ANarrowViewWrapsEachRowOfTheDumpOnItsOwn) {
    view.set_show_hex(true);
    show(std::string(20, 'x') + "\n");
    const int columns = view.lines().columns();
    ASSERT_LT(columns, 66);
    const auto rows = view.lines().rows(0, 100);
    ASSERT_EQ(rows.size(), (66 + columns - 1) / columns + (52 + columns - 1) / columns + 1u);
    EXPECT_TRUE(rows[0].head);
    EXPECT_FALSE(rows[1].head);
    EXPECT_EQ(view.lines().line_text(0).substr(rows[(66 + columns - 1) / columns].begin, 8),
              "78 78 78");
}

} // namespace
} // namespace vantle
