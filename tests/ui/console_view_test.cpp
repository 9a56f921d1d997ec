/*
 * Tests the console's text store, ConsoleLines, by itself and then the widget that shows it. The
 * store tests append text cut at chosen places and have expect_rows_cover() rebuild the lines from
 * their wrapped rows. The widget tests share the View fixture, which maps a real window, feeds it
 * text, hands made-up GDK events to the canvas and reads back the selection, clipboard, accessible
 * text or scroll position. The last ones compare drawn pixels instead.
 */
#include "support/pump.hpp"
#include "ui/console_view.hpp"

#include <atk/atk.h>
#include <gtest/gtest.h>

namespace vantle {
namespace {

using test::pump_until;

// Texts with every kind of line break, tabs, wide and combining characters, controls and runs
// far longer than a row.
const std::vector<std::string> texts = {
    "abc\r\ndef\rghi\n\njkl\r",
    "tab\there\tand\tthere\n\t\tx",
    "wide \u65e5\u672c\u8a9e and combining e\u0301 \u00e9\n",
    std::string(20, 'D') + "DEADBEEF" + std::string(30, 'x'),
    "caf\u00e9 \u00ff\x01\x1b[0m\x7f\u0085\u2028end",
};

// Each character boundary of `s`.
std::vector<std::size_t> boundaries(const std::string& s) {
    // A UTF-8 continuation byte has 10 as its top bits, so masking it with 0xC0 gives 0x80. For
    // "é", bytes C3 A9, the result is 0 and 2; the end of the text is a boundary too.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            out.push_back(i);
    return out;
}

// The rows put every line back together, none wider than the columns (unless one character is).
void expect_rows_cover(const ConsoleLines& lines) {
    const auto rows = lines.rows(0, lines.row_count() + 5);
    ASSERT_EQ(rows.size(), lines.row_count());
    std::map<std::uint64_t, std::string> rebuilt;
    for (const ConsoleLines::Row& row : rows) {
        const std::string_view text = lines.line_text(row.line);
        ASSERT_LE(row.begin, row.end);
        // A line's first row finds an empty string here, so it must begin at 0; a gap or overlap
        // between rows shows up as a wrong begin.
        EXPECT_EQ(rebuilt[row.line].size(), row.begin) << "row starts where the last ended";
        rebuilt[row.line] += text.substr(row.begin, row.end - row.begin);
        // The cells used so far go into cell_width(), since a tab's width depends on where it
        // starts. A lone character may exceed the row, as a two-cell one does with one column.
        int cells = 0, chars = 0;
        for (const char* p = text.data() + row.begin; p < text.data() + row.end;
             p = g_utf8_next_char(p), ++chars)
            cells += ConsoleLines::cell_width(g_utf8_get_char(p), cells);
        EXPECT_TRUE(cells <= lines.columns() || chars == 1) << cells << " cells in a row";
        EXPECT_EQ(lines.row_of({row.line, row.begin}), &row - rows.data());
    }
    // Starts at first_line(), which need not be 0 once old lines have been dropped. A line no row
    // covered counts as empty here, so lost text fails.
    for (std::uint64_t n = lines.first_line(); n < lines.first_line() + lines.line_count(); ++n)
        EXPECT_EQ(rebuilt[n], lines.line_text(n));
}

TEST(ConsoleLines, KeepsTheTextAndWrapsItWhereverItIsCut) {
    for (const std::string& text : texts)
        for (int columns : {1, 3, 8, 80}) {
            SCOPED_TRACE(text + " in " + std::to_string(columns) + " columns");
            // The first and last cuts append an empty piece. In the first text one cut falls
            // between \r and \n, and the text must still come back whole.
            for (std::size_t cut : boundaries(text)) {
                ConsoleLines lines;
                lines.set_columns(columns);
                lines.append(text.substr(0, cut));
                lines.append(text.substr(cut));
                ASSERT_EQ(lines.text(), text) << "cut at " << cut;
                EXPECT_EQ(lines.char_count(), g_utf8_strlen(text.data(), -1));
                expect_rows_cover(lines);
            }
            ConsoleLines one_by_one;
            one_by_one.set_columns(columns);
            const auto b = boundaries(text);
            for (std::size_t i = 0; i + 1 < b.size(); ++i)
                one_by_one.append(text.substr(b[i], b[i + 1] - b[i]));
            EXPECT_EQ(one_by_one.text(), text);
            expect_rows_cover(one_by_one);
            one_by_one.set_columns(columns + 5); // a wider window wraps it afresh
            expect_rows_cover(one_by_one);
        }
}

TEST(ConsoleLines, OffsetsCountCharacters) {
    ConsoleLines lines;
    // Characters of one to three bytes and a \r\n pair: byte and character counts differ, and one
    // offset falls inside the pair.
    lines.append(texts[2] + texts[0]);
    const std::string all = lines.text();
    for (std::size_t offset = 0; offset <= lines.char_count(); ++offset) {
        const TextPos pos = lines.pos_at_offset(offset);
        EXPECT_EQ(lines.offset_of(pos), offset);
        const std::string before = lines.text(lines.begin(), pos);
        EXPECT_EQ(g_utf8_strlen(before.data(), static_cast<gssize>(before.size())),
                  static_cast<glong>(offset));
    }
}

TEST(ConsoleLines, DropsTheOldestPastTheLimits) {
    ConsoleLines lines;
    lines.set_limits({.max_lines = 3, .max_chars = 1000});
    lines.set_columns(4);
    // Four line breaks make four finished lines, one too many, so "one" goes; it took a single row
    // of four columns, hence one dropped row.
    lines.append("one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(lines.text(), "two\nthree\nfour\nfive"); // three whole lines and the one arriving
    EXPECT_EQ(lines.take_dropped_rows(), 1u);
    expect_rows_cover(lines);

    // One line longer than the scrollback keeps its newest characters.
    lines.set_limits({.max_lines = 3, .max_chars = 10});
    // The limit counts characters, not bytes: of the 22 on this line the last ten stay, though
    // they take eleven bytes.
    lines.append("\n\u00e9" + std::string(20, 'z') + "\u00e9");
    EXPECT_EQ(lines.text(), std::string(9, 'z') + "\u00e9");
    expect_rows_cover(lines);

    // Rows of wide characters and tabs: whole rows go, the rest keeps its wrapping.
    std::string mixed;
    for (int i = 0; i < 50; ++i)
        mixed += i % 3 ? "\u65e5" : "a\t";
    lines.set_limits({.max_lines = 3, .max_chars = 40});
    for (std::size_t cut : boundaries(mixed))
        if (cut % 3 == 0) {
            lines.clear();
            lines.append(mixed.substr(0, cut));
            lines.append(mixed.substr(cut));
            // Whole rows go until at most 40 of the 67 characters are left. A row of four columns
            // holds at most four of these, so the last one dropped goes no more than three below
            // the limit: 37 to 40 stay.
            EXPECT_LE(lines.char_count(), 40u);
            EXPECT_GT(lines.char_count(), 36u);
            EXPECT_TRUE(mixed.ends_with(lines.text()));
            expect_rows_cover(lines);
        }
}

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

// Shows `text` alone and gives the pixels of the first `cells` cells of its first row.
std::vector<std::uint8_t> rendered(ConsoleView& view, const std::string& text, int cells = 4) {
    view.clear();
    view.append_text(text);
    EXPECT_TRUE(pump_until([&] { return view.shows_end(text); }));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 400, 200);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(view.canvas().gobj(), cr->cobj());
    surface->flush();
    const int cell = static_cast<int>(view.cell_width() * cells);
    std::vector<std::uint8_t> out;
    // ARGB32 takes four bytes a pixel. Pixel rows lie a stride apart, which can be more than their
    // pixels need. The cells asked for must fit in the surface's 400 pixels.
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

} // namespace
} // namespace vantle
