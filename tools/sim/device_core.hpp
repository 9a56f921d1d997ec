// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/core.hpp"
#include "sim/events.hpp"
#include "sim/script.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::sim {

struct Options {
    // Written each time a host opens the line (DeviceCore: by greet()), exactly as given (no line
    // end is added).
    std::string greeting = "Vantle simulator ready\r\n";
    // Where a file is written when its transfer ends with "ack"; empty keeps it in memory only.
    std::filesystem::path receive_dir = ".";
    // Empty: request blocks 0 .. SIZE/512 in order, then "ack".
    std::vector<Step> script;
    // How many times a bad frame's block is asked for again before the device writes "can".
    int retries = 1;
    // How the Device's line carries bytes, like a real one: `baud` paces both ways to baud/10
    // bytes a second (0: as fast as the pty takes them); `split` cuts what the device writes into
    // random pieces of 1 to 16 bytes, most following at once and now and then one after a pause
    // of up to 20 ms. The pieces and pauses follow from `seed`, so a failing run can be repeated.
    unsigned baud = 0;
    bool split = false;
    std::uint64_t seed = 1;
    // How long the Device waits, after a host has opened the line, for the host to discard its
    // input before it greets all the same (see Device).
    std::chrono::milliseconds settle{100};
    // Called for every event as it is recorded. Device: on the device thread with its lock held,
    // so it must not call back into the Device.
    std::function<void(const Event&)> on_event;
    // A board's shell on the line (ShellCore) instead of the device: the greeting, then its
    // prompt; no commands, no transfers.
    bool shell = false;
};

// The device's side of the line, without threads or descriptors: bytes from the host go in
// through feed(), the bytes the device writes come out of take_output(), and what happened is
// recorded as events.
//
// Host to device there are two kinds of input, and nothing on the wire tells them apart but
// their first byte: while a block frame is awaited, a first byte of 0x43 ('C') starts a frame and
// any other byte starts a command line. A command line typed during a transfer whose text begins
// with 'C' is therefore taken for a frame; outside a transfer 'C' is ordinary text. A frame is as
// long as its header says (up to 65535 data bytes), so a wrong length is reported after the
// bytes it announced have come.
//
// Replies go out before any comment on them ("send 0\r\n" before "bad frame ..."), so a host
// that joins everything of one read into one line still finds the reply at its start.
class DeviceCore final : public Core {
public:
    static constexpr std::uint8_t frame_marker = 0x43;
    static constexpr std::size_t block_size = 512;
    // A line longer than this is reported and dropped up to its line feed.
    static constexpr std::size_t max_line = 4096;

    explicit DeviceCore(Options options);

    // The device prints its greeting, as when a host has just opened the line: ahead of
    // everything not yet taken.
    void greet() override;
    void feed(std::span<const std::uint8_t> bytes) override;
    // The device prints something of its own.
    void write_text(std::string_view text) override;
    // Everything the device has written since the last call.
    std::vector<std::uint8_t> take_output() override;
    bool has_output() const { return !m_output.empty(); }
    // Adds an event from outside the parser (the Device's line events).
    void note(Event event) override;

    const std::vector<Event>& events() const override { return m_events; }
    // The bytes of the last transfer that ended with "ack", SIZE long (blocks never received are
    // zero).
    const std::vector<std::uint8_t>& received_file() const override { return m_received; }
    bool transfer_active() const { return m_transfer.has_value(); }
    // The block whose frame the device waits for, if any.
    std::optional<std::int64_t> awaited_block() const;

private:
    struct Transfer {
        std::string name;
        std::int64_t size = 0;
        std::vector<std::uint8_t> image;
        std::size_t next_step = 0;
        std::optional<std::int64_t> awaited;
        int attempts = 0;
        bool exhausted = false;
    };
    enum class Input { text, checksum_low, checksum_high, frame };

    void consume(std::uint8_t byte);
    void line_done();
    void frame_done();
    void start_transfer(std::string name, std::int64_t size);
    void run_steps();
    std::optional<Step> step_at(std::size_t index) const;
    void end_transfer(std::string how, std::string detail);
    void save(const std::string& name);
    void write(std::string_view text);
    void record(Event event);

    Options m_options;
    std::vector<std::uint8_t> m_output;
    std::vector<Event> m_events;
    std::vector<std::uint8_t> m_received;
    std::optional<Transfer> m_transfer;

    Input m_input = Input::text;
    std::vector<std::uint8_t> m_raw; // the line or frame being received, as it came
    std::size_t m_text_length = 0;
    std::size_t m_frame_length = 0; // known once the frame's header is in
    bool m_overflow = false;
};

} // namespace vantle::sim
