// SPDX-License-Identifier: GPL-3.0-or-later
// The line editor on its own, under edits of every kind in a fixed random order: after each write
// and erase the cursor is "at the end" exactly when it stands right after the last cell, whatever
// the editor had looked at before; the runs cover the text, and the sink holds what the cells
// show.
#include "support/line_collector.hpp"
#include "text/text_line_editor.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vantle {
namespace {

std::uint64_t end_of(const TextLineEditor& line) {
    std::uint64_t end = line.first_column();
    for (const Cell& cell : line.cells())
        end += static_cast<std::uint64_t>(cell.width);
    return end;
}

// After a write or an erase; a move leaves the cursor "not at the end" even where it lands there.
void expect_consistent(const TextLineEditor& line, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(line.editing(), line.cursor() != end_of(line));
    EXPECT_TRUE(test::runs_cover(line.runs(), line.shown_text().size()));
}

// Once the edits are handed over.
void expect_shown(const TextLineEditor& line, const test::LineCollector& sink,
                  const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(sink.current.text, line.shown_text());
    EXPECT_EQ(sink.current.runs, line.runs());
    EXPECT_EQ(sink.current.text, test::render(line.cells()).text);
    EXPECT_TRUE(sink.broken_rules.empty());
}

TEST(TextLineEditor, AtTheEndExactlyWhereTheCursorIs) {
    // Each case: the text written, then edits that leave the cursor right after the last cell.
    struct Case {
        const char* name;
        void (*edit)(TextLineEditor&, test::LineCollector&);
    };
    static const Case cases[] = {
        {"erase to the end far along a line",
         [](TextLineEditor& line, test::LineCollector& sink) {
             line.write(std::string(100, 'a'), {}, sink);
             line.to_column(70);
             line.write("b", {}, sink);
             line.erase(TextLineEditor::Erase::to_end, {});
         }},
        {"erase to the end after a move back and forth",
         [](TextLineEditor& line, test::LineCollector& sink) {
             line.write(std::string(200, 'x') + "\xe6\x97\xa5", {}, sink);
             line.left(3);
             line.right(1);
             line.erase(TextLineEditor::Erase::to_end, {});
         }},
        {"a write up to the end",
         [](TextLineEditor& line, test::LineCollector& sink) {
             line.write("abc\xe4\xbd\xa0", {}, sink);
             line.to_column(1);
             line.write("xy\xe5\xa5\xbd", {}, sink);
         }},
        {"erase all of an empty line",
         [](TextLineEditor& line, test::LineCollector&) {
             line.erase(TextLineEditor::Erase::all, {});
         }},
    };
    for (const Case& c : cases) {
        TextLineEditor line;
        test::LineCollector sink;
        c.edit(line, sink);
        line.emit(sink);
        EXPECT_FALSE(line.editing()) << c.name;
        expect_consistent(line, c.name);
        expect_shown(line, sink, c.name);
    }
}

TEST(TextLineEditor, EditsInAnyOrderKeepTheLineWhole) {
    static const char* const texts[] = {
        "a",
        "hello",
        "0123456789",
        "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq",
        "\xc3\xa9t\xc3\xa9",
        "\xe6\x97\xa5\xe6\x9c\xac",
        "e\xcc\x81",
        "\xcc\x81",
        "\t",
        "x\ty",
        "\x01",
        " ",
    };
    Attributes red;
    red.fg = Color::palette(1);
    Attributes on_blue;
    on_blue.bg = Color::palette(4);
    const Attributes looks[] = {Attributes{}, red, on_blue};
    constexpr TextLineEditor::Erase erases[] = {
        TextLineEditor::Erase::to_end, TextLineEditor::Erase::to_start, TextLineEditor::Erase::all};
    // A fixed seed, so that a failure is found again.
    std::minstd_rand generator(2463534242u);
    const auto next = [&generator](std::size_t below) {
        return static_cast<std::uint32_t>(generator() % below);
    };
    for (int round = 0; round < 400; ++round) {
        TextLineEditor line;
        test::LineCollector sink;
        std::string done;
        for (int step = 0; step < 40; ++step) {
            const Attributes& attrs = looks[next(3)];
            bool moved = false;
            switch (next(6)) {
            case 0:
            case 1: {
                const char* text = texts[next(std::size(texts))];
                line.write(text, attrs, sink);
                done += std::string(" write ") + text;
                break;
            }
            case 2: {
                const std::uint32_t n = next(6);
                line.left(n);
                moved = true;
                done += " left " + std::to_string(n);
                break;
            }
            case 3: {
                const std::uint32_t n = next(4);
                line.right(n);
                moved = true;
                done += " right " + std::to_string(n);
                break;
            }
            case 4: {
                const std::uint32_t column = next(90);
                line.to_column(column);
                moved = true;
                done += " to " + std::to_string(column);
                break;
            }
            default: {
                const std::uint32_t mode = next(3);
                line.erase(erases[mode], attrs);
                done += " erase " + std::to_string(mode);
                break;
            }
            }
            if (!moved)
                expect_consistent(line, done);
            if (next(3) == 0) {
                line.emit(sink);
                expect_shown(line, sink, done);
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace vantle
