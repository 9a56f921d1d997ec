// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/record_text.hpp"
#include "protocol/text_decoder.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace vantle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A literal converted to string_view ends at its first zero byte, which is why the rows with zeros
// or raw bytes list them one by one instead.
Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

struct Case {
    const char* name;
    Bytes sent;
    std::string recorded; // "T" stands for the time of each line
};

// A line gets its stamp with its first character, so the zero byte after the last newline in "zero
// bytes dropped" must not start another line. In "noise" the bytes E2 82 begin a three-byte
// sequence that 0x41 breaks off, so each of them becomes a Latin-1 character of its own.
const Case cases[] = {
    {"lines", bytes_of("one\ntwo\n"), "T one\nT two\n"},
    {"a cr stays in its line", bytes_of("10%\r20%\n"), "T 10%\r20%\n"},
    {"empty lines", bytes_of("\n\n\n"), "T \nT \nT \n"},
    {"unfinished line", bytes_of("x\ny"), "T x\nT y"},
    {"utf8 and latin1", {'c', 0xC3, 0xA9, ' ', 0xE9, '\n'}, "T c\u00e9 \u00e9\n"},
    {"zero bytes dropped", {'a', 0, 'b', 0, '\n', 0}, "T ab\n"},
    {"noise", {0xFF, 0x80, 0xE2, 0x82, 0x41}, "T \u00ff\u0080\u00e2\u0082A"},
};

// Every capital T is replaced, so the recorded text of a row must not contain one itself.
std::string with_stamp(const std::string& pattern, const std::string& stamp) {
    std::string out;
    for (const char c : pattern)
        out += c == 'T' ? stamp : std::string(1, c);
    return out;
}

// The console's decoder and the record together, as the console feeds them.
struct Recorder {
    // Both members keep state between reads: the decoder an unfinished sequence, the record
    // whether a line is open. A new exchange needs a new Recorder.
    TextDecoder decoder;
    RecordText record;
    std::string feed(std::span<const std::uint8_t> bytes, std::string_view stamp) {
        return record.feed(decoder.decode(bytes), stamp);
    }
    // Bytes the decoder still holds back come out here and go through the record like any other
    // text, so they too can open a line and get its stamp.
    std::string flush(std::string_view stamp) { return record.feed(decoder.flush(), stamp); }
};

// Whole, byte by byte, and cut at every point: the record is the same.
TEST(RecordText, CutAnywhereRecordsTheSame) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string want = with_stamp(c.recorded, "[t]");
        // The cut runs from 0 up to and including the size, so an empty first or second read is
        // covered as well.
        for (std::size_t cut = 0; cut <= c.sent.size(); ++cut) {
            Recorder r;
            std::string got = r.feed(std::span(c.sent).first(cut), "[t]");
            got += r.feed(std::span(c.sent).subspan(cut), "[t]");
            got += r.flush("[t]");
            EXPECT_EQ(got, want) << "cut at " << cut;
        }
        Recorder r;
        std::string got;
        // Each read is a span over a single byte, which splits every multi-byte character at all
        // its places.
        for (const std::uint8_t b : c.sent)
            got += r.feed(std::span(&b, 1), "[t]");
        EXPECT_EQ(got + r.flush("[t]"), want) << "byte by byte";
    }
}

// The record is fed directly, without a decoder. "ne" continues a line opened at [1] and gets no
// stamp. "second\n" closes its line, so the next stamp waits for the third call, whose newline
// makes an empty line at [3] before "third" opens another.
TEST(RecordText, EachLineHasTheTimeOfItsFirstByte) {
    RecordText record;
    std::string got = record.feed("first li", "[1]");
    got += record.feed("ne\nsecond\n", "[2]");
    got += record.feed("\nthird", "[3]");
    EXPECT_EQ(got, "[1] first line\n[2] second\n[3] \n[3] third");
}

TEST(RecordText, StampsInLocalTime) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The argument counts milliseconds since the epoch; its last three digits, 123, are the
    // fraction.
    EXPECT_EQ(record_stamp(1797602709123), "[2026-12-18 14:05:09.123]");
    EXPECT_EQ(record_stamp(0), "[1970-01-01 00:00:00.000]");
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // In a POSIX TZ value the sign is what must be added to reach UTC, so CET-1 lies one hour
    // ahead and the same instant reads 15:05 instead of 14:05.
    EXPECT_EQ(record_stamp(1797602709123), "[2026-12-18 15:05:09.123]");
}

} // namespace
} // namespace vantle
