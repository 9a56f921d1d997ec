// SPDX-License-Identifier: GPL-3.0-or-later
#include "host.hpp"
#include "sim/checksum.hpp"
#include "sim/device_core.hpp"
#include "support/scratch_dir.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace vantle::sim {
namespace {

using namespace host;
using Kind = Event::Kind;

// Drives DeviceCore in memory: bytes go in through feed, and take_output, events, received_file
// and the receive folder show what came of them. The first tests send single command lines. The
// Transfer tests announce a file with "rcv name size" and answer the device's "send N" requests
// with frames until it says "ack" or "can", often through Transfer::serve. Since take_output
// drains what has gathered, the place where a test calls it decides what later checks and serve
// still see. A script in Options replaces the default order of requests.
std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

std::size_t count(const DeviceCore& device, Kind kind) {
    const auto& events = device.events();
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; }));
}

// With no greeting, the first take_output holds only the answer to what the test fed.
// Transfer::options sets the receive folder again for tests that look at saved files.
Options quiet_options() {
    Options options;
    options.greeting.clear();
    options.receive_dir.clear();
    return options;
}

// The second case pins the sign: 0xFF is widened as a signed byte, which gives 0xFF7F where
// unsigned widening would give 0x037E.
TEST(CommandChecksum, MatchesWorkedValues) {
    const struct {
        Bytes text;
        std::uint16_t sum;
    } cases[] = {
        {{0x61, 0x62, 0x63}, 0x0246},
        {{0xFF, 0x41}, 0xFF7F},
        {{}, 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command_checksum(c.text), c.sum) << printable(text_of(c.text));
}

// frame is the text, a newline and the two checksum bytes, low byte first, so 46 02 stands for
// 0x0246. name becomes part of the test's name and must hold only letters, digits and underscores.
struct LineCase {
    const char* name;
    Bytes frame;
    std::string output;
    Kind kind;
    std::string text;
};

const LineCase line_cases[] = {
    {"abc", {0x61, 0x62, 0x63, 0x0A, 0x46, 0x02}, "abc\r\n", Kind::command_ok, "abc"},
    {"abc_off_by_one",
     {0x61, 0x62, 0x63, 0x0A, 0x46, 0x03},
     "bad checksum: abc (expected 0x0246, got 0x0346)\r\n",
     Kind::command_bad,
     "abc"},
    {"checksum_big_endian",
     {0x61, 0x62, 0x63, 0x0A, 0x02, 0x46},
     "bad checksum: abc (expected 0x0246, got 0x4602)\r\n",
     Kind::command_bad,
     "abc"},
    {"empty", {0x0A, 0x00, 0x00}, "\r\n", Kind::command_ok, ""},
    {"high_byte_sign_extended",
     {0xFF, 0x41, 0x0A, 0x7F, 0xFF},
     "\xFF"
     "A\r\n",
     Kind::command_ok,
     "\xFF"
     "A"},
    // The sum a host gets when it adds 0xFF as an unsigned byte.
    {"high_byte_unsigned",
     {0xFF, 0x41, 0x0A, 0x7E, 0x03},
     "bad checksum: \xFF"
     "A (expected 0xFF7F, got 0x037E)\r\n",
     Kind::command_bad,
     "\xFF"
     "A"},
    {"marker_outside_transfer_is_text", line_frame("Cx"), "Cx\r\n", Kind::command_ok, "Cx"},
    {"announcement_without_size", line_frame("rcv notes.txt"), "rcv notes.txt\r\n",
     Kind::command_ok, "rcv notes.txt"},
    {"announcement_negative_size", line_frame("rcv a -5"), "rcv a -5\r\n", Kind::command_ok,
     "rcv a -5"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<LineCase> {};

// Runs each frame through two fresh devices, so the result may not depend on how the bytes are cut
// up, not even between the newline and the checksum.
TEST_P(CommandLine, WholeAndByteByByte) {
    const LineCase& c = GetParam();
    for (const bool by_byte : {false, true}) {
        SCOPED_TRACE(by_byte ? "byte by byte" : "in one piece");
        DeviceCore device(quiet_options());
        if (by_byte)
            for (const std::uint8_t b : c.frame)
                device.feed(std::span(&b, 1));
        else
            device.feed(c.frame);
        EXPECT_EQ(text_of(device.take_output()), c.output);
        // Must stop the test on failure, because back() on an empty list is undefined.
        ASSERT_EQ(device.events().size(), 1u);
        const Event& e = device.events().back();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.text, c.text);
        // The event keeps the frame as received, with its newline and checksum, while text holds
        // the line alone.
        EXPECT_EQ(e.bytes, c.frame);
        // Matters for the malformed "rcv" lines: without a valid size they are echoed as plain
        // text and start no transfer.
        EXPECT_FALSE(device.transfer_active());
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CommandLine, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineLimits, OverlongLineIsDroppedAndTheNextOneParsed) {
    DeviceCore device(quiet_options());
    Bytes input(DeviceCore::max_line + 100, 'x');
    // The newline and two checksum bytes of the overlong line. They must be consumed with it, or
    // 0x12 0x34 would become the start of the next line and "ok" would fail its checksum.
    for (const std::uint8_t b : {0x0A, 0x12, 0x34})
        input.push_back(b);
    const Bytes next = line_frame("ok");
    std::copy(next.begin(), next.end(), std::back_inserter(input));
    device.feed(input);
    EXPECT_EQ(text_of(device.take_output()), "line too long\r\nok\r\n");
    ASSERT_EQ(device.events().size(), 2u);
    EXPECT_EQ(device.events()[0].kind, Kind::command_bad);
    EXPECT_EQ(device.events()[1].kind, Kind::command_ok);
}

// The scratch folder is the receive folder.
class Transfer : public test::ScratchDir {
protected:
    // An empty script leaves the device to its default order: each block once, ascending, then
    // "ack".
    Options options(std::vector<Step> script = {}) const {
        Options o = quiet_options();
        o.receive_dir = dir;
        o.script = std::move(script);
        return o;
    }
    // A missing file fails the test here but still returns empty bytes, so a caller expecting an
    // empty file relies on this check to tell the two apart.
    Bytes saved(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        EXPECT_TRUE(in) << name << " not saved";
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    struct Served {
        std::vector<std::int64_t> requests;
        std::string end; // "ack", "can", or empty when the device fell silent
    };
    // Plays the host: answers every "send N" with reply(N) until "ack" or "can".
    static Served serve(DeviceCore& device, const std::function<Bytes(std::int64_t)>& reply) {
        Served served;
        // Output taken from the device but not yet split into lines; a partial line waits here for
        // its rest.
        std::string pending;
        for (;;) {
            const auto line = next_line(pending);
            if (!line) {
                const Bytes out = device.take_output();
                // The device does its work inside feed, so no full line and no new output means it
                // will send nothing more. The result then has an empty end.
                if (out.empty())
                    return served;
                pending += text_of(out);
                continue;
            }
            if (*line == "ack" || *line == "can") {
                served.end = *line;
                return served;
            }
            if (line->starts_with("send ")) {
                // Skips the five characters of "send ". The number is signed because a script may
                // ask for block -1.
                const std::int64_t n = std::stoll(line->substr(5));
                served.requests.push_back(n);
                // Whatever the reply triggers is picked up once pending runs out of lines. Lines
                // that are neither requests nor an end, such as echoes, are passed over.
                device.feed(reply(n));
            }
        }
    }
    // Answers honestly from file. The lambda may hold a reference because it is used only during
    // this call.
    static Served serve(DeviceCore& device, const Bytes& file) {
        return serve(device, [&file](std::int64_t n) { return answer(file, n); });
    }
};

TEST_F(Transfer, WorkedEmptyFileFrameIsAccepted) {
    DeviceCore device(options());
    device.feed(line_frame("rcv empty 0"));
    EXPECT_EQ(text_of(device.take_output()), "send 0\r\n");
    // The marker 'C', two bytes of block number, two of length, no data, then the CRC-32
    // 0x2144DF1C, low byte first. The CRC is taken over the four zero bytes after the marker.
    device.feed(Bytes{0x43, 0x00, 0x00, 0x00, 0x00, 0x1C, 0xDF, 0x44, 0x21});
    EXPECT_EQ(text_of(device.take_output()), "ack\r\n");
    EXPECT_EQ(count(device, Kind::frame_ok), 1u);
    EXPECT_EQ(count(device, Kind::frame_bad), 0u);
    EXPECT_FALSE(device.transfer_active());
    EXPECT_TRUE(saved("empty").empty());
}

struct SizeCase {
    std::size_t size;
    const char* name;
};

// Uses WithParamInterface because Transfer already brings in the GoogleTest base class, which
// TestWithParam would add a second time.
class DefaultOrder : public Transfer, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DefaultOrder, RequestsEveryBlockOnceThenAcks) {
    const SizeCase& c = GetParam();
    const Bytes file = file_of(c.size);
    DeviceCore device(options());
    // One of the names is "two blocks", so the device must take the size from after the last space
    // and keep the earlier one in the name.
    device.feed(line_frame("rcv " + std::string(c.name) + " " + std::to_string(c.size)));
    const Served served = serve(device, file);

    std::vector<std::int64_t> want;
    // The bound is inclusive: 1300 bytes give blocks 0 to 2, and 1024 also give 0 to 2, the last
    // one empty.
    for (std::int64_t n = 0; n <= static_cast<std::int64_t>(c.size / 512); ++n)
        want.push_back(n);
    EXPECT_EQ(served.requests, want);
    EXPECT_EQ(served.end, "ack");
    EXPECT_EQ(count(device, Kind::frame_bad), 0u);
    EXPECT_EQ(device.received_file(), file);
    EXPECT_EQ(saved(c.name), file);
}

// Tests are named by size because "two blocks" and "notes.txt" hold characters that a test name
// may not contain.
INSTANTIATE_TEST_SUITE_P(Sizes, DefaultOrder,
                         ::testing::Values(SizeCase{0, "empty"}, SizeCase{1, "one"},
                                           SizeCase{511, "short"}, SizeCase{512, "block"},
                                           SizeCase{1024, "two blocks"},
                                           SizeCase{1300, "notes.txt"}),
                         [](const auto& info) { return std::to_string(info.param.size); });

// A 1300-byte file has blocks 0 to 2, so -1, 70000 and 3 lie outside it. Their frames must still
// be accepted and leave the assembled file unchanged, and repeated blocks must do no harm.
TEST_F(Transfer, ScriptRepeatsGoesBackAndAsksOutOfRange) {
    const std::vector<std::int64_t> blocks{0, 0, 1, 0, -1, 70000, 3, 2};
    std::vector<Step> script;
    for (const std::int64_t n : blocks)
        script.push_back(Step::request(n));
    script.push_back(Step::ack());
    const Bytes file = file_of(1300);
    DeviceCore device(options(script));
    device.feed(line_frame("rcv notes.txt 1300"));
    const Served served = serve(device, file);
    EXPECT_EQ(served.requests, blocks);
    EXPECT_EQ(served.end, "ack");
    EXPECT_EQ(count(device, Kind::frame_ok), blocks.size());
    EXPECT_EQ(count(device, Kind::frame_bad), 0u);
    EXPECT_EQ(device.received_file(), file);
}

// fault is only a part of the expected message. The CRC cases give just "crc ", so the checksum
// values need not be spelled out.
struct FaultCase {
    const char* name;
    std::function<Bytes(const Bytes& file)> frame; // the wrong answer to "send 0"
    std::string fault;
};

// Works on its own copy and changes only the lowest bit of one byte; index must lie within the
// frame.
Bytes with_byte_flipped(Bytes frame, std::size_t index) {
    frame[index] ^= 0x01;
    return frame;
}

// Each entry breaks one rule. Data starts at offset 5, after the marker, block number and length,
// so in a full frame 5 + 100 hits the data and 5 + 512 the first CRC byte.
const FaultCase fault_cases[] = {
    {"wrong_block", [](const Bytes& f) { return block_frame(1, std::span(f).first(512)); },
     "block bits 0x0001, want 0x0000"},
    {"over_512", [](const Bytes& f) { return block_frame(0, std::span(f).first(513)); },
     "length 513 over 512"},
    {"short", [](const Bytes& f) { return block_frame(0, std::span(f).first(511)); },
     "length 511, want 512"},
    {"crc_flipped", [](const Bytes& f) { return with_byte_flipped(answer(f, 0), 5 + 512); },
     "crc "},
    {"data_flipped", [](const Bytes& f) { return with_byte_flipped(answer(f, 0), 5 + 100); },
     "crc "},
    {"crc_big_endian",
     [](const Bytes& f) {
         Bytes frame = answer(f, 0);
         // The CRC value stays right and only its byte order is wrong.
         std::reverse(frame.end() - 4, frame.end());
         return frame;
     },
     "crc "},
    {"crc_over_marker",
     [](const Bytes& f) {
         Bytes frame = answer(f, 0);
         const std::size_t body = frame.size() - 4;
         // Starts at byte 0 and so includes the marker, which the real CRC leaves out. The result
         // is stored low byte first, so the coverage is the only thing wrong.
         const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), frame.data(), static_cast<uInt>(body));
         for (std::size_t i = 0; i < 4; ++i)
             frame[body + i] = static_cast<std::uint8_t>(crc >> (8 * i));
         return frame;
     },
     "crc "},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class BadFrame : public Transfer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BadFrame, IsReportedAndAskedForAgain) {
    const FaultCase& c = GetParam();
    const Bytes file = file_of(1300);
    DeviceCore device(options());
    device.feed(line_frame("rcv notes.txt 1300"));
    EXPECT_EQ(text_of(device.take_output()), "send 0\r\n");
    device.feed(c.frame(file));

    const std::string out = text_of(device.take_output());
    // The repeated request goes out first and the report follows it, so a host reading in order
    // sees "send 0" before the explanation.
    EXPECT_TRUE(out.starts_with("send 0\r\nbad frame 0: ")) << printable(out);
    EXPECT_NE(out.find(c.fault), std::string::npos) << printable(out);
    ASSERT_EQ(count(device, Kind::frame_bad), 1u);
    EXPECT_EQ(device.awaited_block(), 0);

    // The good frame afterwards completes the transfer as if nothing had happened.
    device.feed(answer(file, 0));
    // The repeated "send 0" was already drained above, so serve starts with the device's next
    // request, block 1.
    const Served served = serve(device, file);
    EXPECT_EQ(served.requests, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(served.end, "ack");
    EXPECT_EQ(device.received_file(), file);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadFrame, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One bad frame earns a repeat, and a second one for the same block ends the transfer with "can".
TEST_F(Transfer, SecondBadFrameCancels) {
    const Bytes file = file_of(1300);
    DeviceCore device(options());
    device.feed(line_frame("rcv notes.txt 1300"));
    const Bytes bad = with_byte_flipped(answer(file, 0), 9);
    device.feed(bad);
    // Discards the answer to the first bad frame so that out begins with the reaction to the
    // second.
    device.take_output();
    device.feed(bad);
    const std::string out = text_of(device.take_output());
    EXPECT_TRUE(out.starts_with("can\r\nbad frame 0: ")) << printable(out);
    EXPECT_FALSE(device.transfer_active());
    EXPECT_EQ(device.events().back().kind, Kind::transfer_ended);
    EXPECT_EQ(device.events().back().text, "can");
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.txt"));
    // No frame is awaited any more: 'C' is text again.
    device.feed(line_frame("C"));
    EXPECT_EQ(text_of(device.take_output()), "C\r\n");
}

// Block 0 has arrived intact when the script cancels, yet neither the folder nor received_file may
// keep any of it.
TEST_F(Transfer, CanScriptDropsTheFile) {
    DeviceCore device(options({Step::request(0), Step::can()}));
    device.feed(line_frame("rcv notes.txt 1300"));
    const Served served = serve(device, file_of(1300));
    EXPECT_EQ(served.requests, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(served.end, "can");
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.txt"));
    EXPECT_TRUE(device.received_file().empty());
}

// The plain raw step waits for no frame, so both raw texts leave in one output, with no line end
// added after "ack". That "ack" is only text and does not end the transfer: the device still
// awaits block 3.
TEST_F(Transfer, RawStepsGoOutExactlyAndAwaitTheNamedFrame) {
    const Bytes file = file_of(2000);
    DeviceCore device(
        options({Step::raw("hello\r\n"), Step::raw_request("send 3\nack", 3), Step::ack()}));
    device.feed(line_frame("rcv f 2000"));
    EXPECT_EQ(text_of(device.take_output()), "hello\r\nsend 3\nack");
    EXPECT_EQ(device.awaited_block(), 3);
    device.feed(answer(file, 3));
    EXPECT_EQ(text_of(device.take_output()), "ack\r\n");
    // Only block 3 was requested. It starts at 3 * 512 = 1536 and holds the last 464 bytes; the
    // blocks never asked for stay zero.
    Bytes want(2000, 0);
    std::copy(file.begin() + 1536, file.end(), want.begin() + 1536);
    EXPECT_EQ(device.received_file(), want);
}

// The 10 bytes are complete after block 0, but under a script only a scripted end finishes the
// transfer. The device then stays active while awaiting no frame.
TEST_F(Transfer, ScriptWithoutEndLeavesTheTransferOn) {
    DeviceCore device(options({Step::request(0)}));
    device.feed(line_frame("rcv f 10"));
    device.take_output();
    device.feed(answer(file_of(10), 0));
    EXPECT_TRUE(device.take_output().empty());
    EXPECT_EQ(device.events().back().kind, Kind::script_exhausted);
    EXPECT_TRUE(device.transfer_active());
    EXPECT_FALSE(device.awaited_block());
}

TEST_F(Transfer, CommandLinesDuringATransfer) {
    DeviceCore device(options());
    device.feed(line_frame("rcv f 1300"));
    EXPECT_EQ(text_of(device.take_output()), "send 0\r\n");
    // A command line sent while a frame is awaited is echoed as usual and leaves the awaited block
    // alone.
    device.feed(line_frame("ls"));
    EXPECT_EQ(text_of(device.take_output()), "ls\r\n");
    EXPECT_EQ(device.awaited_block(), 0);

    // A new announcement abandons the transfer on and starts over.
    const Bytes file = file_of(10);
    device.feed(line_frame("rcv g 10"));
    const Served served = serve(device, file);
    EXPECT_EQ(served.requests, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(served.end, "ack");
    EXPECT_EQ(device.received_file(), file);
    EXPECT_EQ(count(device, Kind::transfer_started), 2u);
    const auto& events = device.events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Event& e) {
        return e.kind == Kind::transfer_ended && e.text == "abandoned";
    }));
}

// The transfer itself succeeds and received_file holds the data; only the saving is refused.
// "sub/x" is refused as well, although it points below the folder.
TEST_F(Transfer, NamesThatLeaveTheFolderAreNotSaved) {
    for (const std::string name : {"..", "../escape", "sub/x"}) {
        SCOPED_TRACE(name);
        DeviceCore device(options());
        device.feed(line_frame("rcv " + name + " 3"));
        EXPECT_EQ(serve(device, bytes("abc")).end, "ack");
        EXPECT_EQ(device.received_file(), bytes("abc"));
        // The failure is noted just ahead of the last event, hence index 1 from the end.
        EXPECT_EQ(device.events().rbegin()[1].kind, Kind::save_failed);
    }
    // "../escape" would have landed in the parent folder, so the check of dir alone could not
    // notice it.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escape"));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

} // namespace
} // namespace vantle::sim
