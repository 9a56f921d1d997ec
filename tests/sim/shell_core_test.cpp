// SPDX-License-Identifier: GPL-3.0-or-later
// The shell of vantle-sim --shell, fed keys as a terminal sends them: whole, a byte at a time and
// cut at every place. What it writes is played on a one-line screen, so that what the user sees
// is checked, not only what the shell holds.
#include "sim/shell_core.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle::sim {
namespace {

// A screen of lines that never moves up, as the console's scrollback: printable text writes over
// what is under the cursor, BS moves left, ESC [ K erases to the end, CR LF starts a new line,
// BEL and the modes' sequences show nothing.
struct Screen {
    std::vector<std::vector<std::string>> lines{{}}; // each cell a whole UTF-8 character
    std::size_t column = 0;

    void play(const std::vector<std::uint8_t>& bytes) {
        const std::string text(bytes.begin(), bytes.end());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            std::vector<std::string>& line = lines.back();
            if (c == '\x1b') {
                std::size_t end = i + 2;
                while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E))
                    ++end;
                if (end < text.size() && text[end] == 'K')
                    line.resize(std::min(line.size(), column));
                i = end;
            } else if (c == '\b') {
                column -= column > 0;
            } else if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                lines.emplace_back();
                column = 0;
            } else if (c != '\a') {
                std::string cell(1, c);
                while (i + 1 < text.size() && (text[i + 1] & 0xC0) == 0x80)
                    cell += text[++i];
                if (column < line.size())
                    line[column] = cell;
                else
                    line.push_back(cell);
                ++column;
            }
        }
    }
    std::string last() const {
        std::string out;
        for (const std::string& cell : lines.back())
            out += cell;
        return out;
    }
};

struct Case {
    const char* name;
    std::string keys;
    std::string shown;  // the last line of the screen, blanks at its end left out
    std::size_t column; // where the cursor is on it
    std::vector<std::string> ran;
};

const std::string p(ShellCore::prompt);

const Case cases[] = {
    {"typed and run with CR", "help\r", p, p.size(), {"help"}},
    {"run with LF, and CR LF once", "a\nb\r\n", p, p.size(), {"a", "b"}},
    {"backspace and DEL rub out",
     "helpx\b\x7f"
     "p",
     p + "help",
     p.size() + 4,
     {}},
    {"left, then typed in the middle", "hep\x1b[Dl", p + "help", p.size() + 3, {}},
    {"left and DEL in the middle", "helpp\x1bOD\x7f", p + "help", p.size() + 3, {}},
    {"home, end and delete", "xhelp\x1b[H\x1b[3~\x1b[F!", p + "help!", p.size() + 5, {}},
    {"up recalls, down comes back",
     "one\rtwo\rthr\x1bOA\x1bOA\x1bOB\x1bOB",
     p + "thr",
     p.size() + 3,
     {"one", "two"}},
    {"a recalled line edited and run",
     "echo hi\r\x1b[A\x1b[Dx\r",
     p,
     p.size(),
     {"echo hi", "echo hxi"}},
    {"tab completes one command", "v\t", p + "version", p.size() + 8, {}},
    {"tab lists several, then completes", "h\ti\t", p + "history", p.size() + 8, {}},
    {"ctrl+c drops the line", "rm -rf\x03ls", p + "ls", p.size() + 2, {}},
    {"a bracketed paste waits for enter",
     "\x1b[200~one\rtwo\x1b[201~",
     p + "one two",
     p.size() + 7,
     {}},
    {"a modified arrow moves too", "ab\x1b[1;5Dx", p + "axb", p.size() + 2, {}},
    {"utf-8 rubbed out whole",
     "caf\xc3\xa9\x7f"
     "e",
     p + "cafe",
     p.size() + 4,
     {}},
    {"unknown keys do nothing",
     "a\x1b[15~\x1bOP\x02"
     "b",
     p + "ab",
     p.size() + 2,
     {}},
};

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

void check(const Case& c, const std::vector<std::vector<std::uint8_t>>& pieces) {
    ShellCore shell("ready\r\n");
    Screen screen;
    shell.greet();
    for (const auto& piece : pieces) {
        shell.feed(piece);
        screen.play(shell.take_output());
    }
    auto trimmed = [](std::string text) {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    };
    EXPECT_EQ(trimmed(screen.last()), trimmed(c.shown));
    EXPECT_EQ(screen.column, c.column);
    std::vector<std::string> ran;
    for (const Event& e : shell.events())
        if (e.kind == Event::Kind::shell_line)
            ran.push_back(e.text);
    EXPECT_EQ(ran, c.ran);
}

TEST(ShellCore, EditsItsLineAsAShellDoesWholeByteByByteAndCutEverywhere) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c, {bytes(c.keys)});
        std::vector<std::vector<std::uint8_t>> one_by_one;
        for (const char k : c.keys)
            one_by_one.push_back({static_cast<std::uint8_t>(k)});
        check(c, one_by_one);
        for (std::size_t cut = 1; cut < c.keys.size(); ++cut)
            check(c, {bytes(std::string_view(c.keys).substr(0, cut)),
                      bytes(std::string_view(c.keys).substr(cut))});
    }
}

TEST(ShellCore, GreetsWithItsModesAndAnswersItsCommands) {
    ShellCore shell("ready\r\n");
    shell.greet();
    const std::vector<std::uint8_t> greeting = shell.take_output();
    EXPECT_EQ(std::string(greeting.begin(), greeting.end()), "ready\r\n\x1b[?1h\x1b[?2004h" + p);
    shell.feed(bytes("echo a b\rversion\rnope\rhistory\r"));
    const std::vector<std::uint8_t> out = shell.take_output();
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "echo a b\r\na b\r\n" + p + "version\r\nvantle-sim shell 1.0\r\n" + p +
                  "nope\r\nnope: command not found\r\n" + p +
                  "history\r\n  1  echo a b\r\n  2  version\r\n  3  nope\r\n  4  history\r\n" + p);
    // A host that opens the line again finds the line being edited where it was.
    shell.feed(bytes("ab\x1b[D"));
    shell.take_output();
    shell.greet();
    const std::vector<std::uint8_t> again = shell.take_output();
    EXPECT_EQ(std::string(again.begin(), again.end()), "ready\r\n\x1b[?1h\x1b[?2004h" + p + "ab\b");
}

} // namespace
} // namespace vantle::sim
