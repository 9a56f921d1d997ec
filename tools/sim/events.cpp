// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/events.hpp"

#include <cstdio>

namespace vantle::sim {

// Turns recorded events into single log lines: describe() starts with the kind's name, adds the
// fields that kind uses and passes the event's strings through printable(), so control bytes from
// the line cannot break the log line. The functions keep no state.
std::string_view to_string(Event::Kind kind) {
    using K = Event::Kind;
    switch (kind) {
    case K::command_ok:
        return "command ok";
    case K::command_bad:
        return "command bad";
    case K::transfer_started:
        return "transfer started";
    case K::request:
        return "request";
    case K::raw_sent:
        return "raw sent";
    case K::frame_ok:
        return "frame ok";
    case K::frame_bad:
        return "frame bad";
    case K::transfer_ended:
        return "transfer ended";
    case K::script_exhausted:
        return "script exhausted";
    case K::file_saved:
        return "file saved";
    case K::save_failed:
        return "save failed";
    case K::opened:
        return "opened";
    case K::hangup:
        return "hang-up";
    case K::io_error:
        return "i/o error";
    case K::shell_line:
        return "shell line";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, byte 0xC3 would be negative and print as FFFFFFC3; the unsigned
        // copy gives \xC3.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (u >= 0x20 && u < 0x7F)
            out += c;
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

std::string describe(const Event& event) {
    using K = Event::Kind;
    std::string line(to_string(event.kind));
    // These two kinds end without a colon, and a detail would not be shown.
    if (event.kind == K::opened || event.kind == K::hangup)
        return line;
    line += ": ";
    switch (event.kind) {
    case K::transfer_started:
        // For this kind `block` holds the file size, as in "transfer started: a.bin, 1000 bytes".
        line += printable(event.text) + ", " + std::to_string(event.block) + " bytes";
        break;
    case K::request:
    case K::frame_ok:
    case K::frame_bad:
        line += "block " + std::to_string(event.block);
        if (event.kind == K::request)
            line += " \"" + printable(event.text) + "\"";
        else
            line += ", " + std::to_string(event.bytes.size()) + " frame bytes";
        break;
    default:
        line += '"' + printable(event.text) + '"';
        break;
    }
    if (!event.detail.empty())
        line += " (" + printable(event.detail) + ")";
    return line;
}

} // namespace vantle::sim
