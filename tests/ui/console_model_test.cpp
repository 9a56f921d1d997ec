// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/console_model.hpp"

#include <gtest/gtest.h>
#include <string>

namespace vantle {
namespace {

// Lines of 1 to 3 rows of 20 columns, each with its number in front.
std::string numbered_lines(int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i)
        text += "line " + std::to_string(i) + " " +
                std::string(static_cast<std::size_t>(i % 50), '.') + "\n";
    return text;
}

std::string top_line(const ConsoleModel& model) {
    return std::string(model.lines().line_text(model.first_shown().line));
}

// Scrolled up, the screen stays on the text it shows, whatever goes from the front, however the
// width changes and in whichever order.
TEST(ConsoleModel, TheTopRowStaysOnItsText) {
    struct Step {
        int columns;   // 0: as it is
        int max_lines; // 0: as it is
        int new_lines;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"lines dropped", {{0, 250, 10}}},
        {"a new width", {{13, 0, 0}, {31, 0, 0}}},
        {"lines dropped, then a new width", {{0, 250, 10}, {13, 0, 0}}},
        {"a new width, then lines dropped", {{13, 0, 0}, {0, 250, 10}}},
        {"both between two looks", {{0, 200, 40}, {7, 150, 5}, {40, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleModel model;
        model.set_size(20, 10);
        model.append(numbered_lines(0, 300));
        ASSERT_TRUE(model.follows());
        model.scroll_to(static_cast<double>(model.lines().row_of({250, 0})));
        ASSERT_FALSE(model.follows());
        const std::string reading = top_line(model);
        ASSERT_EQ(reading.substr(0, 9), "line 250 ");
        int next = 300;
        for (const Step& step : c.steps) {
            if (step.max_lines)
                model.set_limits({.max_lines = step.max_lines, .max_chars = 1 << 20});
            model.append(numbered_lines(next, step.new_lines));
            next += step.new_lines;
            if (step.columns)
                model.set_size(step.columns, 10);
            EXPECT_EQ(top_line(model), reading);
            EXPECT_EQ(model.first_shown().byte, 0u) << "the top row starts its line";
            EXPECT_FALSE(model.follows());
        }
    }
}

TEST(ConsoleModel, FollowsTheEndOnlyFromTheBottomAndNotWhileHeld) {
    ConsoleModel model;
    model.set_size(20, 10);
    model.append(numbered_lines(0, 100));
    auto at_bottom = [&] {
        return model.top() + model.page() >= static_cast<double>(model.lines().row_count());
    };
    EXPECT_TRUE(at_bottom());
    model.hold(true);
    const double held_at = model.top();
    model.append(numbered_lines(100, 10));
    EXPECT_EQ(model.top(), held_at) << "held";
    model.hold(false);
    model.append(numbered_lines(110, 10));
    EXPECT_EQ(model.top(), held_at) << "released away from the bottom";
    model.scroll_by(1e9);
    EXPECT_TRUE(model.follows());
    model.append(numbered_lines(120, 10));
    EXPECT_TRUE(at_bottom());
    model.set_size(7, 4); // a new size at the bottom stays at the bottom
    EXPECT_TRUE(at_bottom());
}

// What the selection and the marks of a find point at goes with its text, or stays on what is left
// of it.
TEST(ConsoleModel, SelectionAndMarksShrinkWithTheText) {
    ConsoleModel model;
    model.set_size(10, 5);
    model.set_limits({.max_lines = 3, .max_chars = 1000});
    model.append("zero\none match\ntwo match\n");
    model.set_selection({1, 4}, {2, 3}); // "match\ntwo"
    model.set_matches({{{1, 4}, {1, 9}}, {{2, 4}, {2, 9}}});
    ASSERT_EQ(model.selected_text(), "match\ntwo");

    model.append("three\n"); // "zero" goes: all still there
    EXPECT_EQ(model.selected_text(), "match\ntwo");
    EXPECT_EQ(model.matches().size(), 2u);
    model.append("four\n"); // "one match" goes: the selection keeps what is left of it
    EXPECT_EQ(model.selected_text(), "two");
    ASSERT_EQ(model.matches().size(), 1u);
    EXPECT_EQ(model.lines().text(model.matches()[0].from, model.matches()[0].to), "match");

    // A line alone longer than the scrollback loses rows from its front: what stays stays put.
    model.clear();
    model.set_limits({.max_lines = 3, .max_chars = 25});
    model.append("0123456789abcdefghij");
    model.set_selection({model.lines().first_line(), 12}, {model.lines().first_line(), 15});
    ASSERT_EQ(model.selected_text(), "cde");
    model.append("ABCDEFGHIJ"); // 30 characters: the first row of 10 goes
    EXPECT_EQ(model.lines().text(), "abcdefghijABCDEFGHIJ");
    EXPECT_EQ(model.selected_text(), "cde");
}

TEST(ConsoleModel, WordsLinesAndRowsAway) {
    ConsoleModel model;
    model.set_size(8, 5);
    model.append("hello big world\nsecond\r\nthird line here");
    const auto text = [&](TextRange r) { return model.lines().text(r.from, r.to); };
    EXPECT_EQ(text(model.word_at({0, 7})), "big");
    EXPECT_EQ(text(model.word_at({0, 0})), "hello");
    EXPECT_EQ(text(model.line_at({1, 3})), "second\r\n");
    EXPECT_EQ(text(model.line_at({2, 20})), "third line here");
    // "hello bi" / "g world" / "second" / "third li" / "ne here"
    EXPECT_EQ(model.rows_away({0, 2}, 1), (TextPos{0, 10}));
    EXPECT_EQ(model.rows_away({0, 10}, 2), (TextPos{2, 2}));
    EXPECT_EQ(model.rows_away({2, 2}, -3), (TextPos{0, 2}));
    EXPECT_EQ(model.rows_away({0, 2}, -1), model.lines().begin());
    EXPECT_EQ(model.rows_away({2, 9}, 1), model.lines().end());
    EXPECT_EQ(model.rows_away({2, 14}, -1), (TextPos{2, 6}));
    EXPECT_EQ(model.rows_away({0, 15}, 1), (TextPos{1, 6})) << "no further than the row's end";
}

// Shown the other way, scrolled up, the screen stays on the line at its top; at the bottom it
// still follows. The selection and the marks go: the text under them is another now.
TEST(ConsoleModel, ShowingTheOtherWayKeepsTheLineAtTheTop) {
    ConsoleModel model;
    model.set_size(20, 10);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\x1b[0m " +
                std::string(static_cast<std::size_t>(i % 30), '.') + "\r\n";
    model.append(text);
    model.scroll_to(static_cast<double>(model.lines().row_of({200, 0})));
    model.set_selection({200, 0}, {201, 3});
    model.set_matches({{{200, 0}, {200, 4}}});
    ASSERT_EQ(top_line(model).substr(0, 9), "line 200 ");
    model.set_mode(ShowMode::control_codes);
    EXPECT_EQ(top_line(model).substr(0, 15), "\x1b[1;30mline 200");
    EXPECT_EQ(model.first_shown(), (TextPos{200, 0}));
    EXPECT_FALSE(model.has_selection());
    EXPECT_TRUE(model.matches().empty());
    model.set_mode(ShowMode::terminal);
    EXPECT_EQ(top_line(model).substr(0, 9), "line 200 ");

    model.scroll_to(1e9);
    ASSERT_TRUE(model.follows());
    model.set_mode(ShowMode::control_codes);
    EXPECT_TRUE(model.follows());
    EXPECT_EQ(model.top(), static_cast<double>(model.lines().row_count()) - model.page());
}

} // namespace
} // namespace vantle
