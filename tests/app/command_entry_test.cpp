// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/history_file.hpp"
#include "protocol/command_line.hpp"
#include "support/console_fixture.hpp"
#include "support/keys.hpp"

#include <X11/extensions/XTest.h>
#include <filesystem>
#include <fstream>
#include <gdk/gdkx.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::press_key;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::string>;

Bytes frames(const Entries& lines) {
    Bytes out;
    for (const std::string& line : lines) {
        const Bytes frame = command_line_frame(line);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

class CommandEntry : public test::ConsoleFixture {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantle-entry-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        history_path = (dir / "vantle-console" / "history").string();
        ConsoleFixture::SetUp();
        history().open_history(history_path);
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        fs::remove_all(dir);
    }

    Gtk::Entry& entry() { return window().command_entry(); }
    // A key pressed while the focus is in the entry, delivered to the window as X would.
    void key(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
        press_key(window(), keyval, mods);
    }
    Entries saved() {
        std::error_code error;
        return load_history(history_path, error);
    }
    // What the device received, once `count` bytes are there or it goes quiet.
    Bytes device_received(std::size_t count) { return a.device_reads(count, 2s); }

    fs::path dir;
    std::string history_path;
};

TEST_F(CommandEntry, UpAndDownWalkTheCommandsSent) {
    // Five commands leave three entries: the empty one is not kept, and the second "second"
    // repeats the one right before it. A repeat further back is kept, as a, b, a, b in the paste
    // test shows.
    for (const char* command : {"first", "second", "second", "", "third"})
        enter(command);
    enter(std::string(300, 'x')); // refused: not kept
    ASSERT_EQ(messages().size(), 1u);
    dismiss_messages();
    entry().set_text("half-typed");
    entry().set_position(-1);

    struct Step {
        guint key;
        const char* shown;
    };
    // From the draft, three Ups reach the oldest entry and a fourth stays there. Two Downs return
    // to "third", the next restores the draft and one more changes nothing.
    const Step steps[] = {
        {GDK_KEY_Up, "third"},        {GDK_KEY_Up, "second"},       {GDK_KEY_Up, "first"},
        {GDK_KEY_Up, "first"},        {GDK_KEY_Down, "second"},     {GDK_KEY_Down, "third"},
        {GDK_KEY_Down, "half-typed"}, {GDK_KEY_Down, "half-typed"},
    };
    for (const Step& step : steps) {
        key(step.key);
        EXPECT_EQ(entry().get_text(), step.shown);
        EXPECT_EQ(window().get_focus(), &entry()) << "the arrow key moved the focus";
    }
    // Arrow keys also move the choice within a group of radio buttons, so a key that escaped the
    // entry could have switched the port.
    EXPECT_TRUE(button_a().get_active());
    EXPECT_EQ(saved(), (Entries{"first", "second", "third"}));

    // A recalled command goes out as it is.
    key(GDK_KEY_Up);
    key(GDK_KEY_Up);
    // Throws away the frames of the commands entered above, so that what is read next comes from
    // the recalled one alone.
    a.device_drain(50ms);
    entry().activate();
    EXPECT_EQ(device_received(frames({"second"}).size()), frames({"second"}));
}

TEST_F(CommandEntry, TheHistoryLastsAcrossRunsAndConsolesAtOnce) {
    enter("from the first run");
    // Another console runs beside this one, with the same history file.
    {
        ConsoleApp other({{"A", b.slave_path}});
        other.history().open_history(history_path);
        other.window().port_button(0).set_active(true);
        for (int i = 0; i < 3; ++i) {
            enter("here " + std::to_string(i));
            other.window().command_entry().set_text("there " + std::to_string(i));
            other.window().command_entry().activate();
        }
    }
    const Entries all = {
        "from the first run", "here 0", "there 0", "here 1", "there 1", "here 2", "there 2"};
    EXPECT_EQ(saved(), all);

    // The next run starts with all of them, newest first under Up.
    make_console({{"A", a.slave_path}});
    history().open_history(history_path);
    EXPECT_EQ(history().commands().entries(), all);
    window().show();
    ASSERT_TRUE(pump_until([&] { return window().get_mapped(); }));
    window().set_focus(window().command_entry());
    press_key(window(), GDK_KEY_Up);
    EXPECT_EQ(window().command_entry().get_text(), "there 2");
}

TEST_F(CommandEntry, AnUnwritableHistoryStaysInMemory) {
    fs::remove_all(dir);
    { std::ofstream(dir.string()) << "a file where the folder should be"; }
    testing::internal::CaptureStderr();
    enter("one");
    enter("two");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(messages().size(), 1u); // in the bar too, once
    key(GDK_KEY_Up);
    EXPECT_EQ(entry().get_text(), "two");
    fs::remove(dir);
}

// Pasted text: the real clipboard into the real entry, as a user pastes.
TEST_F(CommandEntry, PastedLinesGoOutOneCommandLineEach) {
    struct Case {
        const char* name;
        std::string pasted;
        Entries sent; // empty: refused
        const char* said;
    };
    // One byte over the 253 allowed. The limit counts per line: the last case pastes 255 bytes in
    // all and still goes out.
    const std::string too_long(254, 'y');
    const Case cases[] = {
        {"three lines", "line1\nline2\nline3", {"line1", "line2", "line3"}, nullptr},
        {"cr lf and a final break", "a\r\nb\r\n", {"a", "b"}, nullptr},
        {"an empty line inside", "a\n\nb", {"a", "", "b"}, nullptr},
        {"one too long", "ok\n" + too_long + "\nok too", {}, "line 2 of 3 has 254"},
        {"longest allowed", "x\n" + std::string(253, 'z'), {"x", std::string(253, 'z')}, nullptr},
    };
    auto clipboard = Gtk::Clipboard::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry().set_text("");
        clipboard->set_text(c.pasted);
        entry().paste_clipboard();
        // (GTK may turn a pasted CR LF into LF.)
        ASSERT_TRUE(pump_until([&] { return !entry().get_text().empty(); }));
        const Glib::ustring in_entry = entry().get_text();
        entry().activate();
        // One bad line refuses the whole paste: "ok" would fit by itself, yet the device must
        // receive nothing and the entry keeps its text.
        if (c.sent.empty()) {
            EXPECT_EQ(entry().get_text(), in_entry);
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_NE(messages()[0].find(c.said), std::string::npos) << messages()[0];
            EXPECT_TRUE(a.device_drain(100ms).empty());
            dismiss_messages();
            continue;
        }
        EXPECT_EQ(entry().get_text(), "");
        EXPECT_EQ(device_received(frames(c.sent).size()), frames(c.sent));
        EXPECT_TRUE(messages().empty());
    }
    // Every line sent is in the history; empty ones and refused pastes are not.
    EXPECT_EQ(saved(),
              (Entries{"line1", "line2", "line3", "a", "b", "a", "b", "x", std::string(253, 'z')}));
}

// A paste that the entry cannot hold whole is refused, with a message, and the line keeps what
// it had, the selection it was to replace too; one that fits goes in whole and out whole. The
// real clipboard, pasted as the menu does and as Ctrl+V does.
TEST_F(CommandEntry, APasteTooLongForTheLineIsRefusedWhole) {
    // Lines of 99 characters and their breaks, `chars` characters in all.
    auto lines_of = [](std::size_t chars) {
        std::string text;
        for (std::size_t i = 0; text.size() < chars; ++i)
            text += (text.size() % 100 == 99) ? '\n' : static_cast<char>('a' + (i / 100) % 26);
        return text;
    };
    // The same of "é", two bytes each.
    auto two_byte_lines_of = [](std::size_t bytes) {
        std::string text;
        std::string line;
        for (int i = 0; i < 49; ++i)
            line += "\u00e9";
        line += '\n';
        while (text.size() + line.size() <= bytes)
            text += line;
        while (text.size() + 2 <= bytes)
            text += "\u00e9";
        if (text.size() < bytes)
            text += 'x';
        return text;
    };
    struct Case {
        const char* name;
        bool with_keys;
        int selected_from; // -1: nothing selected, the cursor at the end
        std::string pasted;
        bool fits;
    };
    const Case cases[] = {
        {"700 lines of 100", false, -1, lines_of(70000), false},
        {"700 lines of 100 over a selection", true, 1, lines_of(70000), false},
        {"one byte too many", true, -1, lines_of(65533), false},
        {"just room for it", false, -1, lines_of(65532), true},
        {"room made by the selection it replaces", true, 0, lines_of(65534), true},
        {"one byte too many, in two-byte characters", false, -1, two_byte_lines_of(65533), false},
        {"just room for it, in two-byte characters", true, -1, two_byte_lines_of(65532), true},
    };
    auto clipboard = Gtk::Clipboard::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry().set_text("ab");
        if (c.selected_from >= 0)
            entry().select_region(c.selected_from, -1);
        else
            entry().set_position(-1);
        clipboard->set_text(c.pasted);
        if (c.with_keys)
            key(GDK_KEY_v, GDK_CONTROL_MASK);
        else
            entry().paste_clipboard();
        const std::string held =
            std::string("ab").substr(0, c.selected_from < 0 ? 2 : c.selected_from);
        if (!c.fits) {
            ASSERT_TRUE(pump_until([&] { return !messages().empty(); }));
            EXPECT_EQ(entry().get_text(), "ab");
            ASSERT_EQ(messages().size(), 1u);
            for (const char* part :
                 {"too long for the command line", "at most 65,534 bytes", "\"Send\""})
                EXPECT_NE(messages()[0].find(part), std::string::npos) << messages()[0];
            const std::string wanted = std::to_string(held.size() + c.pasted.size());
            EXPECT_NE(messages()[0].find(wanted.substr(0, 2) + "," + wanted.substr(2)),
                      std::string::npos)
                << messages()[0];
            dismiss_messages();
            entry().activate();
            EXPECT_EQ(device_received(frames({"ab"}).size()), frames({"ab"}));
            continue;
        }
        const std::string whole = held + c.pasted;
        ASSERT_TRUE(pump_until([&] { return entry().get_text().bytes() == whole.size(); }))
            << entry().get_text().bytes() << " of " << whole.size() << " bytes";
        EXPECT_EQ(entry().get_text(), whole);
        EXPECT_TRUE(messages().empty());
        entry().activate();
        Entries sent;
        for (std::size_t at = 0; at <= whole.size();) {
            const std::size_t end = std::min(whole.find('\n', at), whole.size());
            sent.push_back(whole.substr(at, end - at));
            at = end + 1;
        }
        // More than the pty holds: the rest waits in the console until the device reads.
        Bytes received;
        EXPECT_TRUE(pump_until([&] {
            const Bytes more = a.device_reads(SIZE_MAX, 0ms);
            received.insert(received.end(), more.begin(), more.end());
            return received.size() >= frames(sent).size();
        }));
        EXPECT_TRUE(received == frames(sent)) << received.size() << " of " << frames(sent).size()
                                              << " bytes, " << sent.size() << " lines";
        EXPECT_EQ(entry().get_text(), "");
    }
}

// GTK would cut a paste at a zero byte and the rest would be lost: such a paste is refused whole,
// with the keys, the menu and the middle button alike, and the line keeps what it had. A zero byte
// that only ends what is offered cuts nothing. The middle button pastes where it is pressed.
TEST_F(CommandEntry, APasteWithAZeroByteInItIsRefusedWhole) {
    // Presses the middle button over the gap before the entry's character `at`, through X.
    auto middle_click_before = [&](int at) {
        int ox = 0, oy = 0;
        entry().get_window()->get_origin(ox, oy);
        const Gtk::Allocation box = entry().get_allocation();
        int lx = 0, ly = 0;
        entry().get_layout_offsets(lx, ly);
        const Glib::ustring text = entry().get_text();
        const int index = entry().text_index_to_layout_index(
            static_cast<int>(g_utf8_offset_to_pointer(text.data(), at) - text.data()));
        const Pango::Rectangle cell = entry().get_layout()->index_to_pos(index);
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        XTestFakeMotionEvent(display, -1, ox + box.get_x() + lx + cell.get_x() / PANGO_SCALE + 1,
                             oy + box.get_y() + ly + 4, CurrentTime);
        XTestFakeButtonEvent(display, 2, True, CurrentTime);
        XTestFakeButtonEvent(display, 2, False, CurrentTime);
        XFlush(display);
    };
    // Offers `bytes` as UTF-8 text, as a program other than a GTK one may: zero bytes and all.
    auto offer = [](GdkAtom selection, const std::string& bytes) {
        Gtk::Clipboard::get(selection)->set(
            {Gtk::TargetEntry("UTF8_STRING")},
            [bytes](Gtk::SelectionData& data, guint) {
                data.set("UTF8_STRING", 8, reinterpret_cast<const guint8*>(bytes.data()),
                         static_cast<int>(bytes.size()));
            },
            [] {});
    };
    struct Case {
        const char* name;
        const char* how; // "keys", "menu" or "middle"
        std::string pasted;
        const char* shown; // empty: refused
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"a zero byte inside, Ctrl+V", "keys", "ok\0rm -rf\n"s, ""},
        {"a zero byte inside, the menu's Paste", "menu", "\0tail"s, ""},
        {"a zero byte inside, the middle button", "middle", "one\ntwo\0three"s, ""},
        {"a zero byte at the very end", "keys", "end\0"s, "abend"},
        {"no zero byte, the middle button before b", "middle", "XY", "aXYb"},
    };
    window().present();
    ASSERT_TRUE(pump_until([&] { return window().has_toplevel_focus(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry().set_text("ab");
        entry().set_position(-1);
        if (c.how == std::string("middle")) {
            offer(GDK_SELECTION_PRIMARY, c.pasted);
            middle_click_before(1);
        } else {
            offer(GDK_SELECTION_CLIPBOARD, c.pasted);
            if (c.how == std::string("keys"))
                key(GDK_KEY_v, GDK_CONTROL_MASK);
            else
                entry().paste_clipboard();
        }
        if (*c.shown == '\0') {
            ASSERT_TRUE(pump_until([&] { return !messages().empty(); }));
            EXPECT_EQ(entry().get_text(), "ab");
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_NE(messages()[0].find("zero byte"), std::string::npos) << messages()[0];
            dismiss_messages();
            continue;
        }
        EXPECT_TRUE(pump_until([&] { return entry().get_text() == c.shown; }))
            << entry().get_text();
        EXPECT_TRUE(messages().empty());
    }
    // Nothing of a refused paste went out, nor into the history.
    EXPECT_TRUE(a.device_drain(50ms).empty());
    EXPECT_TRUE(saved().empty());
}

} // namespace
} // namespace vantle
