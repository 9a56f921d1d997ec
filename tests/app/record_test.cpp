// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.hpp"
#include "support/console_fixture.hpp"
#include "support/file_contents.hpp"
#include "support/keys.hpp"
#include "support/termios_check.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::press_key;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

using test::file_contents;

// The device's text: zero bytes, invalid UTF-8, a character split across writes, every kind of
// line end, and an unfinished last line.
const Bytes device_text = {'b', 'o', 'o',  't',  0x00, ' ',  0xFF, 0xFE, '\r', '\n', 'c',
                           'a', 'f', 0xC3, 0xA9, ' ',  0xE2, 0x82, 0xAC, '\r', 'l',  'a',
                           's', 't', '\n', '\n', 'p',  'a',  'r',  't',  0x80, 0x00};
// Its text record, times aside.
const char* const device_lines = "boot \u00ff\u00fe\ncaf\u00e9 \u20ac\nlast\n\npart\u0080";

// A text record with every line's time taken out, once each time is checked for its form.
std::string without_times(const std::string& record) {
    const std::string form = "[0000-00-00 00:00:00.000] "; // 0: any digit
    auto stamped = [&](const std::string& line) {
        // The form is 26 characters long; a shorter line must fail here, before the loop indexes
        // it.
        if (line.size() < form.size())
            return false;
        for (std::size_t i = 0; i < form.size(); ++i)
            if (form[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                               : line[i] != form[i])
                return false;
        return true;
    };
    std::string out;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(stamped(line)) << line;
        // A failed check does not end the loop, so the cut is limited to the line's length: substr
        // throws when it starts past the end.
        out += line.substr(std::min(line.size(), form.size())) + "\n";
    }
    // getline does not tell whether the last line was ended, and the loop ends each one. A record
    // of one stamped "part" with no line end becomes "part\n" here, then "part" again, so an
    // unfinished last line stays distinguishable.
    if (!record.empty() && record.back() != '\n')
        out.pop_back();
    return out;
}

class Record : public test::OpenConsoleFixture {
protected:
    void SetUp() override {
        OpenConsoleFixture::SetUp();
        // Counts what the console reads, after the console's own handler.
        port().signal_bytes().connect(
            [this](std::span<const std::uint8_t> bytes) { arrived += bytes.size(); });
    }

    // The device writes `bytes` in pieces of `piece` bytes, each taken by the console in a read
    // of its own.
    void device_writes_in_pieces(const Bytes& bytes, std::size_t piece) {
        // The 32 bytes of device_text in pieces of 5 make six writes of 5 and a last one of 2. A
        // piece of 0 would never advance. A failed wait leaves only this helper; the calling test
        // goes on.
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t end = std::min(bytes.size(), at + piece);
            const std::size_t expected = arrived + end - at;
            a.device_writes(Bytes(bytes.begin() + at, bytes.begin() + end));
            // Waiting for the count before the next write keeps two pieces from being merged into
            // one read.
            ASSERT_TRUE(pump_until([&] { return arrived == expected; }));
        }
    }

    // Ctrl+R, then the chooser's format and file, then its OK.
    void record_with_chooser(const std::string& name, const char* format) {
        window().set_focus(window().command_entry());
        press_key(window(), GDK_KEY_r, GDK_CONTROL_MASK);
        Gtk::FileChooserDialog* chooser = nullptr;
        ASSERT_TRUE(pump_until([&] {
            for (Gtk::Window* w : shown_dialogs())
                if (auto* c = dynamic_cast<Gtk::FileChooserDialog*>(w);
                    c && c->get_title() == "Record to File")
                    chooser = c;
            return chooser != nullptr;
        }));
        EXPECT_EQ(chooser->get_choice("format"), "text");
        chooser->set_choice("format", format);
        chooser->set_current_folder(dir.string());
        chooser->set_current_name(name);
        const std::string path = (dir / name).string();
        ASSERT_TRUE(pump_until([&] { return chooser->get_filename() == path; }));
        chooser->response(Gtk::RESPONSE_OK);
        ASSERT_TRUE(pump_until([&] { return record().recording(); }));
    }
    std::string status() { return window().status().get_text(); }

    std::size_t arrived = 0; // bytes the console has read
};

TEST_F(Record, KeepsEveryByteInBothFormatsAndAppends) {
    struct Case {
        const char* format;
        std::size_t piece; // bytes per read
    };
    const std::string shown_before = "boot \u00ff\u00fe\r\ncaf\u00e9 \u20ac\rlast\n\npart\u0080";
    for (const Case c :
         {Case{"raw", 1}, Case{"raw", 5}, Case{"text", 1}, Case{"text", 3}, Case{"text", 100}}) {
        SCOPED_TRACE(std::string(c.format) + " in pieces of " + std::to_string(c.piece));
        const std::string name = std::string("session-") + c.format + std::to_string(c.piece);
        const fs::path path = dir / name;
        window().console().clear();
        record_with_chooser(name, c.format);
        EXPECT_NE(status().find("Recording to " + name), std::string::npos) << status();
        device_writes_in_pieces(device_text, c.piece);
        ASSERT_TRUE(pump_until([&] { return console_text() == shown_before; })) << console_text();
        const bool raw = std::string(c.format) == "raw";
        const std::string want =
            raw ? std::string(device_text.begin(), device_text.end()) : std::string(device_lines);
        // Written as it arrives: the file has it while recording is still on.
        ASSERT_TRUE(pump_until([&] {
            const std::string got = file_contents(path);
            return raw ? got == want : without_times(got) == want;
        })) << file_contents(path);

        // Stopped: what comes now is not recorded; started again: added at the end.
        press_key(window(), GDK_KEY_r, GDK_CONTROL_MASK);
        EXPECT_FALSE(record().recording());
        EXPECT_EQ(status().find("Recording"), std::string::npos) << status();
        device_writes_in_pieces({'g', 'a', 'p', '\n'}, 4);
        ASSERT_TRUE(pump_until([&] { return console_text().ends_with("gap\n"); }));
        ASSERT_TRUE(
            record().start_recording(path.string(), raw ? RecordFormat::raw : RecordFormat::text));
        device_writes_in_pieces({'m', 'o', 'r', 'e', '\n'}, c.piece);
        const std::string appended = raw ? want + "more\n" : want + "\nmore\n";
        ASSERT_TRUE(pump_until([&] {
            const std::string got = file_contents(path);
            return raw ? got == appended : without_times(got) == appended;
        })) << file_contents(path);
        record().stop_recording();
    }
    EXPECT_TRUE(messages().empty());
}

// The text record leaves out the escape sequences the console reads and keeps everything else as
// it came, backspaces too: a line is written as it arrives, before its edits are done. The raw
// record has every byte.
TEST_F(Record, TheTextRecordLeavesTheSequencesOut) {
    const std::string sent = "\x1b[1;32mok\x1b[0m boot\r\ncount 3\b2\b1\r\n\x1b]0;title\a"
                             "x\x1b]0;ti\ny";
    const Bytes bytes(sent.begin(), sent.end());
    for (const char* format : {"text", "raw"})
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, sent.size()}) {
            SCOPED_TRACE(std::string(format) + " in pieces of " + std::to_string(piece));
            const std::string name = std::string("sequences-") + format + std::to_string(piece);
            window().console().clear();
            ASSERT_TRUE(
                record().start_recording((dir / name).string(), *record_format_named(format)));
            device_writes_in_pieces(bytes, piece);
            ASSERT_TRUE(pump_until([&] {
                return console_text() == "ok boot\r\ncount 1\r\nx\x1b]0;ti\ny";
            })) << console_text();
            const std::string want =
                std::string(format) == "raw" ? sent : "ok boot\ncount 3\b2\b1\nx\x1b]0;ti\ny";
            ASSERT_TRUE(pump_until([&] {
                const std::string got = file_contents(dir / name);
                return std::string(format) == "raw" ? got == want : without_times(got) == want;
            })) << file_contents(dir / name);
            record().stop_recording();
        }
}

// The text record ends its lines where the view does: with Carriage Return Returns to Line
// Start on, a progress line rewritten with CR is one line, its CRs in it.
TEST_F(Record, TheTextRecordHasTheViewsLineEnds) {
    const std::string sent = "10%\r20%\r100%\r\nnext\r";
    const Bytes bytes(sent.begin(), sent.end());
    for (const bool cr_moves : {false, true})
        for (const std::size_t piece : {std::size_t{1}, sent.size()}) {
            SCOPED_TRACE(std::string(cr_moves ? "CR moves" : "CR ends") + " in pieces of " +
                         std::to_string(piece));
            const std::string name =
                std::string("cr-") + (cr_moves ? "moves" : "ends") + std::to_string(piece);
            window().console().clear();
            window().console().set_carriage_return_moves(cr_moves);
            ASSERT_TRUE(record().start_recording((dir / name).string(), RecordFormat::text));
            device_writes_in_pieces(bytes, piece);
            device_writes_in_pieces({'m', 'o', 'r', 'e', '\n'}, 5);
            const std::string want =
                cr_moves ? "10%\r20%\r100%\nnext\rmore\n" : "10%\n20%\n100%\nnext\nmore\n";
            EXPECT_TRUE(pump_until([&] {
                return without_times(file_contents(dir / name)) == want;
            })) << file_contents(dir / name);
            record().stop_recording();
        }
    window().console().set_carriage_return_moves(false);
}

TEST_F(Record, ATransfersRepliesAreNotRecorded) {
    const fs::path path = dir / "session.raw";
    const fs::path file = dir / "small.bin";
    { std::ofstream(file) << "0123456789"; }
    ASSERT_TRUE(record().start_recording(path.string(), RecordFormat::raw));
    device_writes_in_pieces({'b', 'e', 'f', 'o', 'r', 'e', '\n'}, 7);
    transfer().on_file_chosen(file.string());
    ASSERT_TRUE(transfer().active());
    device_writes_in_pieces({'s', 'e', 'n', 'd', ' ', '0', '\n'}, 7);
    EXPECT_FALSE(a.device_reads(40, 2s).empty()); // the announcement and the block
    device_writes_in_pieces({'a', 'c', 'k', '\n'}, 4);
    ASSERT_TRUE(pump_until([&] { return !transfer().active(); }));
    device_writes_in_pieces({'a', 'f', 't', 'e', 'r', '\n'}, 6);
    ASSERT_TRUE(pump_until([&] { return console_text() == "before\nafter\n"; })) << console_text();
    EXPECT_EQ(file_contents(path), "before\nafter\n");
}

TEST_F(Record, AFailingRecordStopsAndSaysWhyOnce) {
    ASSERT_FALSE(
        record().start_recording((dir / "no such folder" / "x").string(), RecordFormat::raw));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("No such file or directory"), std::string::npos) << messages()[0];
    dismiss_messages();

    // A full disk.
    ASSERT_TRUE(record().start_recording("/dev/full", RecordFormat::text));
    EXPECT_NE(status().find("Recording to full"), std::string::npos) << status();
    device_writes_in_pieces({'o', 'n', 'e', '\n'}, 4);
    device_writes_in_pieces({'t', 'w', 'o', '\n'}, 4);
    ASSERT_TRUE(pump_until([&] { return console_text() == "one\ntwo\n"; }));
    EXPECT_FALSE(record().recording());
    EXPECT_EQ(status().find("Recording"), std::string::npos) << status();
    const auto said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("No space left on device"), std::string::npos) << said[0];
}

// The real program, recording from its start, killed outright: the file has every byte.
TEST_F(Record, EveryByteIsInTheFileEvenIfTheConsoleIsKilled) {
    port().close_port();
    const fs::path path = dir / "killed.raw";
    test::ChildProcess console(
        {VANTLE_CONSOLE_BINARY, "--record", path.string(), "--record-format=raw", a.slave_path});
    Bytes sent;
    for (int i = 0; i < 20000; ++i)
        sent.push_back(static_cast<std::uint8_t>(i * 7 % 256));
    // Only once the console has the port: what comes before that it discards, as it must.
    ASSERT_TRUE(pump_until([&] { return test::at_line_settings(a.slave.get()); }, 20s));
    a.device_writes(sent);
    ASSERT_TRUE(
        pump_until([&] { return fs::exists(path) && fs::file_size(path) >= sent.size(); }, 20s));
    console.end_with(SIGKILL);
    const std::string got = file_contents(path);
    EXPECT_TRUE(got == std::string(sent.begin(), sent.end())) << got.size() << " bytes";

    test::ChildProcess refused({VANTLE_CONSOLE_BINARY, "--record-format=hex", "--version"}, true);
    EXPECT_EQ(refused.finish(), 2);
    EXPECT_NE(refused.err().find("raw or text"), std::string::npos) << refused.err();
}

} // namespace
} // namespace vantle
