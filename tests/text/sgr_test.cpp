// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/sgr.hpp"

#include <gtest/gtest.h>
#include <string>

namespace vantle {
namespace {

// Wraps an Attributes value so that a table row can spell out a look by chaining calls. Each step
// changes a copy and returns it, which leaves shared starting points such as none and all_flags as
// they were for the rows that follow.
struct Look {
    Attributes a;
    Look fg(Color c) const {
        Look l = *this;
        l.a.fg = c;
        return l;
    }
    Look bg(Color c) const {
        Look l = *this;
        l.a.bg = c;
        return l;
    }
    Look on(Attributes::Flag f) const {
        Look l = *this;
        l.a.set(f, true);
        return l;
    }
};

// The look that a reset has to come back to: the rows for "0" and for no parameters compare with
// it. It is defined first because the constants below are built from it, and objects of one file
// are initialised in the order of their definitions.
const Look none;
const Look all_flags = none.on(Attributes::bold)
                           .on(Attributes::faint)
                           .on(Attributes::italic)
                           .on(Attributes::underline)
                           .on(Attributes::inverse)
                           .on(Attributes::crossed_out);
// The two colours differ, so a row that resets one of them also shows that the other is left
// alone: 39 must keep background 4, and 49 must keep foreground 1.
const Look coloured = none.fg(Color::palette(1)).bg(Color::palette(4));

// The opposite of Look::on, working on its own copy. Calls nest where one code clears two flags,
// as 22 does with bold and faint.
Look without(Look l, Attributes::Flag f) {
    l.a.set(f, false);
    return l;
}

struct SgrCase {
    std::string params; // between "ESC [" and "m"
    // A code that clears something has to start from a look that has it, and one with all flags
    // set shows that just the named flag goes.
    Look before;
    Look after;
};

// In 38;2;256;0;0;4 the 256 is no colour value, so the foreground stays, yet all five parameters
// are used up and the 4 left over underlines. In 38;9;1 the 9 names no colour form, takes nothing
// after it, and the 1 sets bold.
const SgrCase sgr_cases[] = {
    {"", all_flags.fg(Color::palette(1)), none},
    {"0", coloured.on(Attributes::bold), none},
    {"1", none, none.on(Attributes::bold)},
    {"2", none, none.on(Attributes::faint)},
    {"3", none, none.on(Attributes::italic)},
    {"4", none, none.on(Attributes::underline)},
    {"7", none, none.on(Attributes::inverse)},
    {"9", none, none.on(Attributes::crossed_out)},
    {"22", all_flags, without(without(all_flags, Attributes::bold), Attributes::faint)},
    {"23", all_flags, without(all_flags, Attributes::italic)},
    {"24", all_flags, without(all_flags, Attributes::underline)},
    {"27", all_flags, without(all_flags, Attributes::inverse)},
    {"29", all_flags, without(all_flags, Attributes::crossed_out)},
    {"30", coloured, coloured.fg(Color::palette(0))},
    {"37", none, none.fg(Color::palette(7))},
    {"90", none, none.fg(Color::palette(8))},
    {"97", none, none.fg(Color::palette(15))},
    {"40", coloured, coloured.bg(Color::palette(0))},
    {"47", none, none.bg(Color::palette(7))},
    {"100", none, none.bg(Color::palette(8))},
    {"107", none, none.bg(Color::palette(15))},
    {"39", coloured.on(Attributes::bold), none.bg(Color::palette(4)).on(Attributes::bold)},
    {"49", coloured, none.fg(Color::palette(1))},
    {"38;5;196", none, none.fg(Color::palette(196))},
    {"48;5;21", none, none.bg(Color::palette(21))},
    {"38;5;1;48;5;2", none, none.fg(Color::palette(1)).bg(Color::palette(2))},
    {"38;2;255;128;0", none, none.fg(Color::rgb(255, 128, 0))},
    {"48;2;1;2;3", none, none.bg(Color::rgb(1, 2, 3))},
    {"38:5:196", none, none.fg(Color::palette(196))},
    {"48:5:21", none, none.bg(Color::palette(21))},
    {"38:2:255:128:0", none, none.fg(Color::rgb(255, 128, 0))},
    {"38:2::255:128:0", none, none.fg(Color::rgb(255, 128, 0))},
    {"38:2:0:255:128:0", none, none.fg(Color::rgb(255, 128, 0))},
    {"48:2:1:2:3;1", none, none.bg(Color::rgb(1, 2, 3)).on(Attributes::bold)},
    // An empty parameter is 0.
    {";1", coloured, none.on(Attributes::bold)},
    {"1;;4", none, none.on(Attributes::underline)},
    {"31;", none, none},
    // Unknown codes are skipped, the rest applies.
    {"5;1", none, none.on(Attributes::bold)},
    {"1;21;53;8;6;3", none, none.on(Attributes::bold).on(Attributes::italic)},
    {"99999999999999;1", none, none.on(Attributes::bold)},
    {"1:2", none, none},
    // The arguments of a colour are never codes, whether or not they make a colour.
    {"38;5;256;1", none, none.on(Attributes::bold)},
    {"38;2;256;0;0;4", none, none.on(Attributes::underline)},
    {"58;5;1", none, none},
    {"58;2;1;2;3", none, none},
    {"58:2::1:2:3;1", none, none.on(Attributes::bold)},
    {"38;5", coloured, coloured},
    {"38;2;1;2", coloured, coloured},
    {"38", coloured, coloured},
    {"38;9;1", none, none.on(Attributes::bold)},
    {"38:5", coloured, coloured},
    {"38:2:1:2", coloured, coloured},
    {"38:5:300", coloured, coloured},
    // Underline written with its style.
    {"4:3", none, none.on(Attributes::underline)},
    {"4:0", all_flags, without(all_flags, Attributes::underline)},
    {"31;1;4;7", none,
     none.fg(Color::palette(1))
         .on(Attributes::bold)
         .on(Attributes::underline)
         .on(Attributes::inverse)},
    {"1;22", none, none},
};

TEST(Sgr, Table) {
    for (const SgrCase& c : sgr_cases) {
        SCOPED_TRACE("ESC[" + c.params + "m");
        // apply_sgr changes the attributes in place, so each row works on its own copy.
        Attributes attrs = c.before.a;
        apply_sgr(c.params, attrs);
        EXPECT_EQ(attrs, c.after.a);
    }
}

TEST(Color, KeepsKindAndValue) {
    EXPECT_EQ(Color().kind(), Color::Kind::default_color);
    EXPECT_EQ(Color::palette(0).kind(), Color::Kind::palette);
    EXPECT_EQ(Color::palette(200).index(), 200);
    const Color c = Color::rgb(0, 0, 0);
    EXPECT_EQ(c.kind(), Color::Kind::rgb);
    const Color d = Color::rgb(1, 2, 3);
    // Each channel lands on its own decimal digit, 1 * 100 + 2 * 10 + 3 = 123, so swapped channels
    // fail: red and green exchanged would give 213.
    EXPECT_EQ(d.red() * 100 + d.green() * 10 + d.blue(), 123);
    // Black from the table, black as given and the default are three colours.
    EXPECT_NE(Color::palette(0), Color::rgb(0, 0, 0));
    EXPECT_NE(Color::palette(0), Color());
    EXPECT_NE(Color::rgb(0, 0, 0), Color());
}

} // namespace
} // namespace vantle
