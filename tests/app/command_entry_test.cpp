/*
 * Presses keys, pastes and activates the command entry, then compares what the device end of a pty
 * received, what the history file holds and which messages appeared. The fixture opens port A with
 * a history in a fresh temporary folder, so a test starts with no commands kept. Accepted commands
 * go out as frames and, unless empty or repeated, into the history that Up and Down walk. Tests
 * that build a further console share the history file through its path, not through memory.
 */
#include "link/history_file.hpp"
#include "protocol/command_line.hpp"
#include "support/console_fixture.hpp"
#include "support/keys.hpp"

#include <filesystem>
#include <fstream>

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
        // The vantle-console folder does not exist yet, so the tests that read the file back also
        // depend on the history code creating it.
        history_path = (dir / "vantle-console" / "history").string();
        ConsoleFixture::SetUp();
        open_history(state, history_path);
        button_a().set_active(true);
        ASSERT_TRUE(state.link.is_open());
    }
    // The console goes first, so that it is done with the history before the folder is deleted.
    // remove_all accepts a path that is already gone.
    void TearDown() override {
        ConsoleFixture::TearDown();
        fs::remove_all(dir);
    }

    Gtk::Entry& entry() { return window().command_entry(); }
    // A key pressed while the focus is in the entry, delivered to the window as X would.
    void key(guint keyval) { press_key(window(), keyval); }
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
    AppState other;
    build_main_window(other, {{"A", b.slave_path}});
    open_history(other, history_path);
    other.window->port_button(0).set_active(true);
    // Taking turns makes the order in the file matter: a console that rewrote it from its own
    // memory would lose the other's lines.
    for (int i = 0; i < 3; ++i) {
        enter("here " + std::to_string(i));
        other.window->command_entry().set_text("there " + std::to_string(i));
        other.window->command_entry().activate();
    }
    close_port(other);
    other.window.reset();
    const Entries all = {
        "from the first run", "here 0", "there 0", "here 1", "there 1", "here 2", "there 2"};
    EXPECT_EQ(saved(), all);

    // The next run starts with all of them, newest first under Up.
    close_port(state);
    state.window.reset();
    AppState next;
    build_main_window(next, {{"A", a.slave_path}});
    open_history(next, history_path);
    EXPECT_EQ(next.history.entries(), all);
    next.window->show();
    ASSERT_TRUE(pump_until([&] { return next.window->get_mapped(); }));
    next.window->set_focus(next.window->command_entry());
    press_key(*next.window, GDK_KEY_Up);
    EXPECT_EQ(next.window->command_entry().get_text(), "there 2");
    next.window.reset();
    // Gives the fixture a main window again, since TearDown still works on this state.
    build_main_window(state, {{"A", a.slave_path}, {"B", b.slave_path}});
}

TEST_F(CommandEntry, AnUnwritableHistoryStaysInMemory) {
    // A plain file in the folder's place makes the history path impossible to create whatever the
    // permissions, even for root.
    fs::remove_all(dir);
    { std::ofstream(dir.string()) << "a file where the folder should be"; }
    testing::internal::CaptureStderr();
    enter("one");
    enter("two");
    const std::string said = testing::internal::GetCapturedStderr();
    // Two commands could not be saved, yet one line is expected: the warning comes once, not per
    // command.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(messages().empty());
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

} // namespace
} // namespace vantle
