// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::sim {

// One step of the device's side of a transfer. A script of steps replaces the default order
// (blocks 0 .. SIZE/512, then "ack") so tests can make the device ask for blocks again, go back,
// ask beyond the end, or word its replies in ways the console must still understand.
struct Step {
    enum class Kind {
        request, // writes "send N\r\n" and waits for the frame of block N
        raw,     // writes `text` exactly; waits for the frame of `block` if `expects_frame`
        ack,     // writes "ack\r\n", ends the transfer and keeps the file
        can,     // writes "can\r\n", ends the transfer and drops the file
    };
    Kind kind = Kind::request;
    std::int64_t block = 0;
    std::string text;
    bool expects_frame = false;

    static Step request(std::int64_t block) { return {Kind::request, block, {}, true}; }
    static Step raw(std::string text) { return {Kind::raw, 0, std::move(text), false}; }
    static Step raw_request(std::string text, std::int64_t block) {
        return {Kind::raw, block, std::move(text), true};
    }
    static Step ack() { return {Kind::ack, 0, {}, false}; }
    static Step can() { return {Kind::can, 0, {}, false}; }

    bool operator==(const Step&) const = default;
};

// Reads a script from its command-line form, steps separated by commas:
//   N             request block N (decimal, may be negative)
//   ack, can      end the transfer
//   raw:TEXT      write TEXT exactly
//   raw@N:TEXT    write TEXT exactly, then wait for the frame of block N
// TEXT takes the escapes \n \r \t \\ \, and \xHH. Spaces around a step are ignored, but not
// inside TEXT. Returns nothing and sets `error` when the form is wrong.
std::optional<std::vector<Step>> parse_script(std::string_view form, std::string& error);

} // namespace vantle::sim
