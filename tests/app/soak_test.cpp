// SPDX-License-Identifier: GPL-3.0-or-later
// A short soak: a few MiB sent through the console to the device simulator, which asks for the
// blocks in a random, hostile but lawful order over a line that cuts its replies anywhere
// (bench_soak_transfer runs the long version).
// VANTLE_SOAK_MIB sets the size, e.g. lower under a sanitizer.
#include "support/console_fixture.hpp"
#include "support/request_script.hpp"
#include "support/sim_transfer.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using test::RequestKind;

long soak_mib() {
    const char* text = std::getenv("VANTLE_SOAK_MIB");
    return text ? std::max(0L, std::strtol(text, nullptr, 10)) : 4;
}

// The script must be what the soak claims: the whole file in order among the detours, every kind
// of detour present, and "ack" last.
TEST(RequestScript, WalksTheWholeFileAmongDetoursOfEveryKind) {
    const std::int64_t size = 300 * 512 + 17; // blocks 0..300
    const test::RequestScript script = test::random_request_script(size, 7);
    ASSERT_FALSE(script.steps.empty());
    EXPECT_EQ(script.steps.back(), sim::Step::ack());
    EXPECT_EQ(script.requests(), script.steps.size() - 1);
    for (std::size_t k = 0; k < test::request_kinds; ++k)
        EXPECT_GT(script.count[k], 0u) << test::request_kind_names[k];
    EXPECT_EQ(script.count[static_cast<std::size_t>(RequestKind::in_order)], 301u);

    std::int64_t next = 0; // the next block of the in-order pass
    std::size_t beyond = 0, below = 0;
    for (const sim::Step& step : script.steps) {
        if (step.kind != sim::Step::Kind::request)
            continue;
        if (step.block == next)
            ++next;
        beyond += step.block > 300;
        below += step.block < 0;
    }
    EXPECT_EQ(next, 301) << "the in-order pass is incomplete";
    EXPECT_GE(beyond, script.count[static_cast<std::size_t>(RequestKind::past_end)]);
    EXPECT_GE(below, script.count[static_cast<std::size_t>(RequestKind::negative)]);
    EXPECT_EQ(test::random_request_script(size, 7).steps, script.steps) << "not repeatable";
}

class Soak : public test::ConsoleFixture {};

TEST_F(Soak, RandomRequestsLoseAndCorruptNothing) {
    const fs::path dir = fs::temp_directory_path() / ("vantle-soak-" + std::to_string(::getpid()));
    fs::create_directories(dir / "received");
    const std::size_t size = (static_cast<std::size_t>(soak_mib()) << 20) + 300;
    const test::Bytes content = test::random_file(size, 11);
    test::write_file(dir / "soak.bin", content);
    const test::RequestScript script =
        test::random_request_script(static_cast<std::int64_t>(size), 11);

    // The simulator pauses up to 20 ms inside a reply; on a loaded machine its thread can sleep
    // far longer than that, past the 50 ms after which an unfinished reply counts as complete. The
    // cuts are what is tested here, so the console waits longer; the quiet rule has its own tests.
    transfer().set_reply_quiet(std::chrono::milliseconds(500));
    button_a().set_active(true);
    ASSERT_TRUE(port().is_open());
    // The device's line cuts its replies anywhere, pausing now and then, as a serial line does.
    const test::DeviceReport r = test::send_through_console(
        transfer(), a, dir / "soak.bin", content, script.steps, dir / "received",
        std::chrono::seconds(300), {.split = true, .seed = 11});
    fs::remove_all(dir);

    EXPECT_EQ(r.ended, "ack");
    EXPECT_EQ(r.requests, script.requests()) << "the device asked again after a bad frame";
    EXPECT_EQ(r.frames_ok, script.requests());
    EXPECT_EQ(r.frames_bad, 0u) << r.first_fault;
    EXPECT_EQ(r.frames_wrong, 0u) << r.first_fault;
    EXPECT_EQ(r.line_faults, 0u) << r.first_fault;
    EXPECT_TRUE(r.saved_equal);
    EXPECT_FALSE(transfer().active());
    EXPECT_TRUE(console_text().empty()) << "replies are not console text";
}

} // namespace
} // namespace vantle
