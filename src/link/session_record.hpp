// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The session record: everything the device sent, in a file, however long the session. Each
// batch goes to the file with one write(2) as it arrives, with no buffer of our own, so the file
// holds every byte the moment the console has it, even if the console is killed then. The file
// is only ever appended to.
//
// The record may also be a pipe or a FIFO (`--record /dev/stdout | grep …`). Its descriptor is
// non-blocking, so a reader that falls behind can never hold up the console: a write it cannot
// take now fails (RecordError::not_keeping_up, what it took written) and the caller stops the
// record, as after any failed write. A reader that has gone is the system's EPIPE, a write error
// like a full disk (the program ignores SIGPIPE).

#include "link/unique_fd.hpp"
#include "protocol/record_text.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vantle {

enum class RecordFormat {
    raw,  // the device's bytes exactly as received
    text, // one line per device line, with the time of its first byte (see RecordText)
};

// "raw" and "text"; nothing for any other name.
std::optional<RecordFormat> record_format_named(std::string_view name);
const char* record_format_name(RecordFormat format);

// Why a record is refused or stops, besides the system's own errors.
enum class RecordError {
    not_keeping_up = 1, // a pipe whose reader does not take the record as fast as it comes
    terminal,           // the file is a terminal: the record would be a device's input
};
const std::error_category& record_category();
std::error_code make_error_code(RecordError error);

class SessionRecord {
public:
    using Clock = std::chrono::system_clock;

    // Opens `path` for appending, creating it when missing; a record already open is closed first.
    // A terminal is refused (RecordError::terminal) before anything is written to it.
    std::error_code open(const std::string& path, RecordFormat format);
    // Closes the file. Nothing when none is open.
    std::error_code close();

    // Raw: bytes the device sent. Nothing in the text format.
    std::error_code write_bytes(std::span<const std::uint8_t> bytes);
    // Text: the device's text as the console decoded it, which came at `now`. Nothing in the raw
    // format.
    std::error_code write_text(std::string_view text, Clock::time_point now = Clock::now());

    bool is_open() const { return static_cast<bool>(m_fd); }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    RecordFormat format() const { return m_format; }

private:
    std::error_code put(std::string_view text);

    unique_fd m_fd;
    std::string m_path;
    RecordFormat m_format = RecordFormat::text;
    RecordText m_text;
};

} // namespace vantle

template <> struct std::is_error_code_enum<vantle::RecordError> : std::true_type {};
