// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::sim {

// What the device saw and did, in order. Tests read these instead of parsing the device's
// output; the program logs them.
struct Event {
    enum class Kind {
        command_ok,       // text: the line's text; bytes: the whole frame
        command_bad,      // text: the line's text; detail: why; bytes: the whole frame
        transfer_started, // text: NAME; block: SIZE
        request,          // block: the block now awaited; text: the bytes written; detail:
                          // "again" when a bad frame is asked for once more
        raw_sent,         // text: the bytes of a raw step that awaits no frame
        frame_ok,         // block: the block; bytes: the whole frame
        frame_bad,        // block: the block awaited; detail: every fault; bytes: the frame
        transfer_ended,   // text: "ack", "can" or "abandoned"; detail: NAME, or why
        script_exhausted, // the script ran out without "ack" or "can"; the transfer stays on
        file_saved,       // text: the path written
        save_failed,      // text: the path or NAME; detail: why
        opened,           // a host has opened the line (Device only)
        hangup,           // no host descriptor is open on the line (Device only)
        io_error,         // detail: the failing call and its error (Device only)
        shell_line,       // text: a line the shell ran, as it stood when Enter came
    };
    Kind kind = Kind::command_ok;
    std::string text;
    std::int64_t block = 0;
    std::vector<std::uint8_t> bytes;
    std::string detail;
};

std::string_view to_string(Event::Kind kind);

// Bytes as readable text: printable ASCII as is, the rest as \r, \n, \t or \xHH.
std::string printable(std::string_view bytes);

// One line for a log, without a line end.
std::string describe(const Event& event);

} // namespace vantle::sim
