// SPDX-License-Identifier: GPL-3.0-or-later
// "Show What Is Sent" through the real window over a pseudo-terminal: a command line, a text line
// and keys typed into the device show where they fall among the device's text, whatever the
// device's bytes were cut into around them, and the device gets what it always got; the record
// has nothing of them, Save Text and copying give them as they show; the item is kept in the
// settings file, off at first.
#include "protocol/command_line.hpp"
#include "support/file_contents.hpp"
#include "support/keyboard_fixture.hpp"
#include "support/line_state.hpp"
#include "support/scratch_dir.hpp"
#include "text/console_text.hpp"

#include <cctype>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::file_contents;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

class ShowSent : public test::KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        port().signal_bytes().connect(
            [this](std::span<const std::uint8_t> bytes) { arrived += bytes.size(); });
        window().activate("show-sent");
        ASSERT_TRUE(window().console().shows_sent());
    }

    // The device writes `text`, and the console has read it.
    void device_writes(const std::string& text) {
        const std::size_t expected = arrived + text.size();
        a.device_writes(text);
        ASSERT_TRUE(pump_until([&] { return arrived == expected; }));
    }

    const ConsoleLines& lines() { return window().console().lines(); }

    std::size_t arrived = 0; // bytes the console has read
};

// One way of sending, done through the window: what it sends, and what the device gets of it.
struct Way {
    const char* name;
    std::function<void()> send;
    std::vector<std::string> shown; // what the console is told it sent, in order
    std::string wire;               // what the device reads
};

// The device prints a prompt with looks, a sequence and a character cut anywhere around what is
// sent; the window shows what a console that was told the same shows, in every way of showing.
TEST_F(ShowSent, EachWayOfSendingShowsWhereItFellAmongTheDevicesBytes) {
    const std::string device = "=> \x1b[1;32mok\x1b[0m caf\xc3\xa9\r\nnext\r\n";
    const Way ways[] = {
        {"device command",
         [&] { enter("help"); },
         {"help\n"},
         [] {
             const Bytes frame = command_line_frame("help");
             return std::string(frame.begin(), frame.end());
         }()},
        {"text + CR",
         [&] {
             window().sending().send_as_box().set_active_id("cr");
             enter("boot");
         },
         {"boot\r"},
         "boot\r"},
        {"keys: Ctrl+C and Up",
         [&] {
             keys.press(XK_c, {XK_Control_L});
             keys.press(XK_Up);
         },
         {"\x03", "\x1b[A"},
         "\x03\x1b[A"},
    };
    for (const Way& way : ways) {
        const bool typing = std::string(way.name).starts_with("keys");
        if (typing) {
            window().sending().send_as_box().set_active_id("command");
            keys.press(XK_d, {XK_Control_L, XK_Shift_L});
            ASSERT_TRUE(pump_until([&] { return window().console().canvas().has_focus(); }));
        }
        for (std::size_t at = 0; at <= device.size(); ++at) {
            SCOPED_TRACE(std::string(way.name) + ", after the device's byte " + std::to_string(at));
            window().console().clear();
            device_writes(device.substr(0, at));
            way.send();
            const Bytes wire = received_by(a, way.wire.size());
            ASSERT_EQ(std::string(wire.begin(), wire.end()), way.wire) << "on the wire as ever";
            device_writes(device.substr(at));

            // What the console shows, against a console told the same with nothing between.
            auto told = [&](bool quiet_before, bool quiet_after) {
                ConsoleText text;
                text.feed(bytes_of(device.substr(0, at)), 0);
                if (quiet_before)
                    text.flush();
                for (const std::string& sent : way.shown)
                    text.show_sent(bytes_of(sent), 0);
                if (quiet_after)
                    text.flush();
                text.feed(bytes_of(device.substr(at)), 0);
                return test::state_of(text.lines());
            };
            const std::vector<test::LineState> shown = test::state_of(lines());
            // A device quiet a while with a sequence unfinished (a slow machine) shows it as it
            // stood; without that, what was sent changed nothing of the device's.
            bool quiet = false;
            for (const test::LineState& l : shown)
                quiet = quiet || !l.quiet.empty();
            if (!quiet)
                EXPECT_EQ(shown, told(false, false));
            else
                EXPECT_TRUE(shown == told(true, false) || shown == told(false, true));
        }
    }
    // In the hex dump and as control codes too, the lines are those a console told the same
    // shows.
    for (const char* item : {"show-hex", "show-control-codes"}) {
        window().activate(item);
        ConsoleText text;
        text.set_mode(window().console().shows_hex() ? ShowMode::hex : ShowMode::control_codes);
        text.feed(bytes_of(device.substr(0, device.size())), 0);
        text.show_sent(bytes_of("\x03"), 0);
        text.show_sent(bytes_of("\x1b[A"), 0);
        EXPECT_EQ(test::state_of(lines()), test::state_of(text.lines())) << item;
        window().activate(item);
    }
    EXPECT_TRUE(messages().empty());
}

// What was sent is no text of the device's: the record, raw or as text, has none of it; but Save
// Text and copying give the text as it shows.
TEST_F(ShowSent, TheRecordHasNoneOfItSaveTextAndCopyGiveItAsShown) {
    const fs::path raw = dir / "raw.bin";
    const fs::path text = dir / "text.log";
    ASSERT_TRUE(record().start_recording(raw.string(), RecordFormat::raw));
    device_writes("=> ");
    window().sending().send_as_box().set_active_id("crlf");
    enter("printenv");
    EXPECT_EQ(received_by(a, 10), bytes_of("printenv\r\n"));
    device_writes("printenv\r\nbootdelay=3\r\n=> ");
    window().sending().send_as_box().set_active_id("command");
    enter("x");
    EXPECT_EQ(received_by(a, 4).size(), 4u);
    record().stop_recording();
    EXPECT_EQ(file_contents(raw), "=> printenv\r\nbootdelay=3\r\n=> ");

    window().console().clear();
    ASSERT_TRUE(record().start_recording(text.string(), RecordFormat::text));
    device_writes("=> ");
    window().sending().send_as_box().set_active_id("cr");
    enter("ver");
    EXPECT_EQ(received_by(a, 4), bytes_of("ver\r"));
    device_writes("ver\r\nU-Boot 2024.01\r\n");
    record().stop_recording();
    // Each line after its time, "[2026-12-18 14:05:09.123] ".
    std::string untimed;
    std::istringstream record_lines(file_contents(text));
    for (std::string line; std::getline(record_lines, line);) {
        const std::string form = "[0000-00-00 00:00:00.000] ";
        ASSERT_GE(line.size(), form.size()) << line;
        for (std::size_t i = 0; i < form.size(); ++i)
            EXPECT_TRUE(form[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                       : line[i] == form[i])
                << line;
        untimed += line.substr(form.size()) + "\n";
    }
    EXPECT_EQ(untimed, "=> ver\nU-Boot 2024.01\n");

    const std::string shown = "=> ver\nver\r\nU-Boot 2024.01\r\n";
    EXPECT_EQ(console_text(), shown);
    app->save_text().save((dir / "saved.txt").string());
    EXPECT_EQ(file_contents(dir / "saved.txt"), shown);
    window().console().select_all();
    EXPECT_EQ(window().console().selected_text(), shown);
    window().console().copy_selection();
    // (The clipboard ends its lines with LFs, as text on it does.)
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "=> ver\nver\nU-Boot 2024.01\n");
    EXPECT_TRUE(messages().empty());
}

// Off, what is sent shows nowhere; a line end sent shows as the line's end, a paste as typed
// line by line, and Escapes in Text as the bytes they stand for.
TEST_F(ShowSent, OffNothingShowsOnEveryLineEndALineEnds) {
    window().activate("show-sent");
    ASSERT_FALSE(window().console().shows_sent());
    enter("quiet");
    received_by(a, 8);
    EXPECT_EQ(console_text(), "");

    window().activate("show-sent");
    window().sending().send_as_box().set_active_id("lf");
    window().activate("escapes-in-text");
    enter("a\\tb\\x01\\r\nsecond");
    EXPECT_EQ(received_by(a, 13), bytes_of("a\tb\x01\r\nsecond\n"));
    EXPECT_EQ(console_text(), "a\tb\x01\nsecond\n");
    const std::string_view first = lines().line_text(lines().first_line());
    ASSERT_EQ(lines().line_runs(lines().first_line()).size(), 1u);
    EXPECT_TRUE(lines().line_runs(lines().first_line())[0].attrs.has(Attributes::sent));
    EXPECT_EQ(lines().line_runs(lines().first_line())[0].length, first.size());
}

// Kept in the settings file like the other items of the view, off at first.
class ShowSentSetting : public test::ScratchDir {};

TEST_F(ShowSentSetting, IsKeptAcrossRunsOffAtFirst) {
    const std::string path = (dir / "settings.ini").string();
    {
        ConsoleApp app{PortTable{}};
        app.settings().open(path);
        EXPECT_FALSE(app.window().console().shows_sent());
        app.window().activate("show-sent");
        EXPECT_NE(file_contents(path).find("ShowWhatIsSent=true"), std::string::npos)
            << file_contents(path);
    }
    ConsoleApp app{PortTable{}};
    app.settings().open(path);
    EXPECT_TRUE(app.window().console().shows_sent());
    bool on = false;
    app.window().get_action_group("win")->get_action_state("show-sent", on);
    EXPECT_TRUE(on) << "the menu shows it";
}

} // namespace
} // namespace vantle
