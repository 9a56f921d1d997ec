// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device_core.hpp"

#include "link/fd_io.hpp"
#include "link/unique_fd.hpp"
#include "sim/checksum.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <utility>
#include <zlib.h>

namespace vantle::sim {

namespace {

// Parses the host's bytes one at a time into command lines or block frames, and answers into an
// output buffer that the caller empties. A good announcement opens a transfer, whose steps run
// until one waits for a frame; a good frame stores its data and sets the steps going again, a bad
// one repeats the request until the retries are used up. The parser state and the transfer outlive
// each feed() call, so input may be cut anywhere. Each outcome is recorded as an event. There is
// no locking here: calls must not overlap.
constexpr std::size_t frame_header = 5; // marker, block bits 0..15, length
constexpr std::size_t frame_crc = 4;
constexpr std::int64_t max_size = 0x7FFFFFFF; // the host announces sizes as a signed 32-bit count

std::string hex16(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

std::string hex32(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

struct Announcement {
    std::string name;
    std::int64_t size = 0;
};

// "rcv NAME SIZE": the name runs to the last blank, so it may hold blanks itself.
std::optional<Announcement> parse_announcement(std::string_view text) {
    // "rcv my file 1000" gives the name "my file" and size 1000. "rcv 1000" has no second blank,
    // so it is no announcement and is echoed like any other command.
    if (!text.starts_with("rcv "))
        return std::nullopt;
    text.remove_prefix(4);
    const std::size_t blank = text.rfind(' ');
    if (blank == std::string_view::npos || blank == 0)
        return std::nullopt;
    const std::string_view digits = text.substr(blank + 1);
    std::int64_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // from_chars takes a minus sign, so "-0" has to be refused by its first character. It also
    // stops quietly at the first non-digit, hence the comparison with the end: a carriage return
    // after the size makes the line an ordinary command.
    if (digits.empty() || digits.front() == '-' || ec != std::errc() ||
        end != digits.data() + digits.size() || size > max_size)
        return std::nullopt;
    return Announcement{std::string(text.substr(0, blank)), size};
}

// The data length a correct frame of block n carries for a file of `size` bytes.
std::size_t expected_length(std::int64_t size, std::int64_t n) {
    constexpr auto block = static_cast<std::int64_t>(DeviceCore::block_size);
    // For 1000 bytes, block 0 carries 512, block 1 carries 488 and later ones nothing. For 1024
    // bytes, block 2 passes this test and still gets 0 from the subtraction. Checking n first
    // keeps the product in range and the result from going negative.
    if (n < 0 || n > size / block)
        return 0;
    return static_cast<std::size_t>(std::min(block, size - n * block));
}

std::uint32_t read_le32(const std::uint8_t* p) {
    // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would
    // not fit once shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

DeviceCore::DeviceCore(Options options) : m_options(std::move(options)) {}

void DeviceCore::greet() {
    m_output.insert(m_output.begin(), m_options.greeting.begin(), m_options.greeting.end());
}

void DeviceCore::feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes)
        consume(byte);
}

void DeviceCore::write_text(std::string_view text) {
    write(text);
}

std::vector<std::uint8_t> DeviceCore::take_output() {
    // Leaves the buffer empty, so each byte is handed out once.
    return std::exchange(m_output, {});
}

void DeviceCore::note(Event event) {
    record(std::move(event));
}

std::optional<std::int64_t> DeviceCore::awaited_block() const {
    return m_transfer ? m_transfer->awaited : std::nullopt;
}

void DeviceCore::consume(std::uint8_t byte) {
    switch (m_input) {
    case Input::text:
        // Whether a frame or a line begins is settled on the first byte alone, so a 'C' further
        // into a line stays text.
        if (m_raw.empty() && !m_overflow && byte == frame_marker && awaited_block()) {
            m_raw.push_back(byte);
            m_input = Input::frame;
        } else if (byte == '\n') {
            // This is the index of the line feed in m_raw; line_done() finds the text before it
            // and the two checksum bytes after it.
            m_text_length = m_raw.size();
            m_raw.push_back(byte);
            m_input = Input::checksum_low;
        } else if (m_raw.size() < max_line) {
            // Exactly 4096 bytes of text fit; the next one sets the overflow flag, and what
            // follows is dropped until the line feed.
            m_raw.push_back(byte);
        } else {
            m_overflow = true;
        }
        return;
    case Input::checksum_low:
        // The checksum bytes are taken whatever their value, so one that equals a line feed or the
        // frame marker does not start anything new.
        m_raw.push_back(byte);
        m_input = Input::checksum_high;
        return;
    case Input::checksum_high:
        m_raw.push_back(byte);
        m_input = Input::text;
        line_done();
        return;
    case Input::frame:
        m_raw.push_back(byte);
        // The length is known from the fifth byte on, low byte first: 0x00 0x02 means 512 data
        // bytes and a frame of 5 + 512 + 4 = 521. A frame without data still has 9 bytes.
        if (m_raw.size() == frame_header)
            m_frame_length = frame_header + (m_raw[3] | m_raw[4] << 8) + frame_crc;
        if (m_raw.size() > frame_header && m_raw.size() == m_frame_length) {
            m_input = Input::text;
            frame_done();
        }
        return;
    }
}

void DeviceCore::line_done() {
    std::vector<std::uint8_t> raw = std::exchange(m_raw, {});
    const bool overflow = std::exchange(m_overflow, false);
    const std::span<const std::uint8_t> text(raw.data(), m_text_length);
    std::string line(text.begin(), text.end());
    // Comes before the checksum test, since the dropped bytes are missing from the text and the
    // sum could not be checked. The event holds the 4096 bytes that were kept.
    if (overflow) {
        write("line too long\r\n");
        record({Event::Kind::command_bad, std::move(line), 0, std::move(raw),
                "longer than " + std::to_string(max_line) + " bytes"});
        return;
    }
    const unsigned got = raw[m_text_length + 1] | raw[m_text_length + 2] << 8;
    const unsigned want = command_checksum(text);
    if (got != want) {
        const std::string detail = "expected " + hex16(want) + ", got " + hex16(got);
        write("bad checksum: " + line + " (" + detail + ")\r\n");
        record({Event::Kind::command_bad, std::move(line), 0, std::move(raw), detail});
        return;
    }
    auto announcement = parse_announcement(line);
    // The line is copied into the event, not moved, because the echo below still needs it.
    record({Event::Kind::command_ok, line, 0, std::move(raw), {}});
    // The announcement is not echoed: its echo and the first request would reach the host in
    // one read, and a reply line that starts with the echo is no request.
    if (announcement)
        start_transfer(std::move(announcement->name), announcement->size);
    else
        write(line + "\r\n");
}

void DeviceCore::frame_done() {
    std::vector<std::uint8_t> raw = std::exchange(m_raw, {});
    // Both dereferences hold because consume() enters frame input only while a block is awaited,
    // and nothing changes the transfer until the frame is complete.
    Transfer& t = *m_transfer;
    const std::int64_t n = *t.awaited;
    const unsigned header_block = raw[1] | raw[2] << 8;
    const std::size_t length = raw[3] | raw[4] << 8;
    const std::uint32_t crc_sent = read_le32(raw.data() + frame_header + length);
    // The CRC runs over block bits, length and data, leaving out the marker: 516 bytes for a full
    // block.
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), raw.data() + 1, static_cast<uInt>(4 + length)));
    const std::size_t want_length = expected_length(t.size, n);

    std::string faults;
    const auto fault = [&faults](const std::string& what) {
        faults += faults.empty() ? what : ", " + what;
    };
    // The header holds the block number's bits 0..15 only, two's complement for a negative one.
    if (header_block != static_cast<std::uint16_t>(n))
        fault("block bits " + hex16(header_block) + ", want " + hex16(static_cast<unsigned>(n)));
    if (length > block_size)
        fault("length " + std::to_string(length) + " over " + std::to_string(block_size));
    else if (length != want_length)
        fault("length " + std::to_string(length) + ", want " + std::to_string(want_length));
    if (crc != crc_sent)
        fault("crc " + hex32(crc_sent) + ", want " + hex32(crc));

    if (faults.empty()) {
        // Data here implies a block number of 0 or more, as a negative block has an expected
        // length of 0; the cast below relies on that. Blocks may come in any order: the image
        // grows to the furthest one, with zeros in the gaps.
        if (length > 0) {
            const auto offset = static_cast<std::size_t>(n) * block_size;
            if (t.image.size() < offset + length)
                t.image.resize(offset + length);
            std::copy_n(raw.begin() + frame_header, length, t.image.begin() + offset);
        }
        record({Event::Kind::frame_ok, {}, n, std::move(raw), {}});
        // Clearing the awaited block lets run_steps() go on, and resetting the attempts gives the
        // next request its full number of retries. The step may end the transfer, after which `t`
        // must not be used.
        t.awaited.reset();
        t.attempts = 0;
        ++t.next_step;
        run_steps();
        return;
    }
    record({Event::Kind::frame_bad, {}, n, std::move(raw), faults});
    const std::string comment = "bad frame " + std::to_string(n) + ": " + faults + "\r\n";
    // With retries = 1 the first bad frame is asked for again and the second ends the transfer.
    // The awaited block and the step stay as they are, so the repeat asks for the same block, in
    // the "send" form even if a raw step asked first.
    if (t.attempts < m_options.retries) {
        ++t.attempts;
        const std::string request = "send " + std::to_string(n) + "\r\n";
        write(request + comment);
        record({Event::Kind::request, request, n, {}, "again"});
        return;
    }
    write("can\r\n" + comment);
    end_transfer("can", "gave up on block " + std::to_string(n));
}

void DeviceCore::start_transfer(std::string name, std::int64_t size) {
    // A new announcement can arrive while a frame is awaited, as it begins with 'r' and not with
    // the marker. The old transfer's end is recorded before the new one's start.
    if (m_transfer)
        end_transfer("abandoned", m_transfer->name);
    record({Event::Kind::transfer_started, name, size, {}, {}});
    m_transfer = Transfer{std::move(name), size, {}, 0, std::nullopt, 0, false};
    run_steps();
}

std::optional<Step> DeviceCore::step_at(std::size_t index) const {
    if (!m_options.script.empty()) {
        if (index < m_options.script.size())
            return m_options.script[index];
        return std::nullopt;
    }
    // 1000 bytes give requests for blocks 0 and 1, then "ack" at index 2. 1024 bytes give blocks
    // 0, 1 and 2, the last one empty, and a file of size 0 still asks for block 0.
    const auto last = static_cast<std::size_t>(m_transfer->size) / block_size;
    if (index <= last)
        return Step::request(static_cast<std::int64_t>(index));
    if (index == last + 1)
        return Step::ack();
    return std::nullopt;
}

void DeviceCore::run_steps() {
    // Stops when a frame is awaited, the transfer has ended or no step is left. In the last case
    // the transfer stays active with no block awaited, so the host's next input is read as command
    // lines.
    while (m_transfer && !m_transfer->awaited) {
        Transfer& t = *m_transfer;
        const std::optional<Step> step = step_at(t.next_step);
        if (!step) {
            if (!std::exchange(t.exhausted, true))
                record({Event::Kind::script_exhausted, {}, 0, {}, t.name});
            return;
        }
        switch (step->kind) {
        case Step::Kind::request: {
            const std::string request = "send " + std::to_string(step->block) + "\r\n";
            write(request);
            // next_step stays put while a frame is awaited; frame_done() advances it once the
            // frame is good.
            t.awaited = step->block;
            record({Event::Kind::request, request, step->block, {}, {}});
            break;
        }
        case Step::Kind::raw:
            write(step->text);
            if (step->expects_frame) {
                t.awaited = step->block;
                record({Event::Kind::request, step->text, step->block, {}, {}});
            } else {
                record({Event::Kind::raw_sent, step->text, 0, {}, {}});
                // No frame will come to advance this step, so it is done here; otherwise the loop
                // would send the same text without end.
                ++t.next_step;
            }
            break;
        case Step::Kind::ack: {
            write("ack\r\n");
            // Brings the image to the announced size: if a script acknowledges 1000 bytes after
            // block 0 alone, the last 488 are zero. m_received changes only here, so a transfer
            // that ends otherwise leaves the previous file in place.
            t.image.resize(static_cast<std::size_t>(t.size));
            m_received = std::move(t.image);
            const std::string name = t.name;
            save(name);
            end_transfer("ack", name);
            break;
        }
        case Step::Kind::can:
            write("can\r\n");
            end_transfer("can", t.name);
            break;
        }
    }
}

// The strings come by value because callers pass the transfer's own name, which reset() destroys.
// The transfer is gone before the event is recorded, so the callback already finds none active.
void DeviceCore::end_transfer(std::string how, std::string detail) {
    m_transfer.reset();
    record({Event::Kind::transfer_ended, std::move(how), 0, {}, std::move(detail)});
}

void DeviceCore::save(const std::string& name) {
    if (m_options.receive_dir.empty())
        return;
    // The name comes from the host: only a plain name stays inside the receive folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        record({Event::Kind::save_failed, name, 0, {}, "not a plain file name"});
        return;
    }
    const std::filesystem::path path = m_options.receive_dir / name;
    // An existing file is overwritten, but a symbolic link under that name makes the open fail and
    // is reported as save_failed. The "ack" is already in the output by then, so a failure here
    // does not alter the reply.
    const unique_fd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    std::error_code error;
    if (!fd)
        error.assign(errno, std::generic_category());
    else
        error = write_all(fd.get(), m_received);
    if (error)
        record({Event::Kind::save_failed, path.string(), 0, {}, error.message()});
    else
        record({Event::Kind::file_saved, path.string(), 0, {}, {}});
}

void DeviceCore::write(std::string_view text) {
    m_output.insert(m_output.end(), text.begin(), text.end());
}

void DeviceCore::record(Event event) {
    // Stored first, so the callback gets a reference into m_events; a later event may move the
    // storage and invalidate it.
    m_events.push_back(std::move(event));
    if (m_options.on_event)
        m_options.on_event(m_events.back());
}

} // namespace vantle::sim
