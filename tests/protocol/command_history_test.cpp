// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_history.hpp"

#include <gtest/gtest.h>
#include <random>

namespace vantle {
namespace {

using Entries = std::vector<std::string>;

// Checks the list of sent commands, the walk through it with Up and Down, and its form in a file.
// Commands enter one at a time through add or all at once through assign; older and newer then
// move through them and return nothing when there is nowhere to go. Encoding and decoding must
// give back the same list, whatever bytes the commands hold.
TEST(CommandHistory, KeepsSentCommandsOnceAndOnlyTheNewest) {
    CommandHistory history;
    // The empty command is dropped, and so is the second b, which repeats the one just before it.
    // The later a and b stay: only neighbours count as repeats.
    for (const char* command : {"a", "", "b", "b", "a", "b"})
        history.add(command);
    EXPECT_EQ(history.entries(), (Entries{"a", "b", "a", "b"}));

    Entries many;
    for (int i = 0; i < 1500; ++i)
        many.push_back(std::to_string(i));
    history.assign(many);
    ASSERT_EQ(history.entries().size(), 1000u);
    // Of 0 to 1499 the newest 1000 stay, so the oldest kept is 1500 - 1000 = 500. One more add
    // pushes that out as well.
    EXPECT_EQ(history.entries().front(), "500");
    history.add("new");
    ASSERT_EQ(history.entries().size(), 1000u);
    EXPECT_EQ(history.entries().front(), "501");
    EXPECT_EQ(history.entries().back(), "new");
}

// Each step: 'u' for Up, 'd' for Down, and what the entry shows after it ("-" for unchanged).
TEST(CommandHistory, WalksLikeAShell) {
    struct Case {
        Entries entries;
        std::string typing;
        std::string keys;
        Entries shown;
    };
    // Down past the newest entry brings back what was being typed. In the fourth case that text is
    // empty, so the last step shows an empty string, which differs from "-", no change.
    const Case cases[] = {
        {{"a", "b", "c"}, "dr", "uuuu", {"c", "b", "a", "-"}},
        {{"a", "b", "c"}, "dr", "uudd", {"c", "b", "c", "dr"}},
        {{"a", "b", "c"}, "dr", "dud", {"-", "c", "dr"}},
        {{"a", "b"}, "", "uuudd", {"b", "a", "-", "b", ""}},
        {{}, "typed", "ud", {"-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        CommandHistory history;
        history.assign(c.entries);
        std::string entry = c.typing;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // older is given the text now in the entry, since newer takes no argument and must
            // still be able to return the typed text later.
            auto next = c.keys[i] == 'u' ? history.older(entry) : history.newer();
            EXPECT_EQ(next.value_or("-"), c.shown[i]) << "step " << i;
            if (next)
                entry = *next;
        }
    }
    // Sending ends the walk: Up starts again from the newest.
    CommandHistory history;
    history.assign({"a", "b"});
    history.older("");
    history.older("");
    // The walk stood at the oldest entry, a. Had it gone on, the next Up would find nothing;
    // instead the list is now a, b, a and Up gives its last entry.
    history.add("a");
    EXPECT_EQ(history.older("x").value_or("-"), "a");
    EXPECT_EQ(history.older("x").value_or("-"), "b");
}

TEST(CommandHistory, TheFileHoldsEveryCommandExactly) {
    const Entries tricky = {"plain",      "back\\slash", "\\n not a break", "tab\there",
                            "caf\u00e9",  "cr\rinside",  "lf\ninside",      "\\",
                            "trailing\\", " spaces "};
    std::string file;
    for (const std::string& e : tricky) {
        const std::string line = encode_history_entry(e);
        // Entries are separated by line breaks, so an encoded one must not contain any.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        file += line + "\n";
    }
    EXPECT_EQ(decode_history(file), tricky);

    // Every byte value, from a fixed seed.
    std::mt19937 rng(12);
    // Each entry gets 1 to 40 bytes and is never empty, because decoding skips blank lines and an
    // empty entry would be lost.
    Entries random(200);
    for (std::string& e : random)
        for (std::size_t n = 1 + rng() % 40; n > 0; --n)
            e.push_back(static_cast<char>(rng() % 256));
    file.clear();
    for (const std::string& e : random)
        file += encode_history_entry(e) + "\n";
    EXPECT_EQ(decode_history(file), random);

    // A cut-short last line and blank lines.
    EXPECT_EQ(decode_history("a\n\nb\nc"), (Entries{"a", "b", "c"}));
}

} // namespace
} // namespace vantle
