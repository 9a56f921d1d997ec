// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The host's side of a file transfer is bookkeeping: it announces the file with a command line
// "rcv NAME SIZE", then counts the device's block requests to show progress. The device drives
// the transfer and may ask for any block again; only a request that differs from the one before
// it counts, so re-requests of one block do not advance the bar but going back to an earlier
// block does.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantle {

// size / 512 + 1: every file ends with a short block, an empty one when the size is a whole
// number of blocks, and the device asks for that one too. Clamped to the int32 range for sizes
// no announcement allows.
std::int32_t total_blocks_for(std::int64_t file_size);

struct TransferProgress {
    std::int32_t total_blocks = 0;
    std::int32_t last_block = -1;
    std::int32_t blocks_done = 0;

    static TransferProgress start(std::int64_t file_size);

    void count_request(std::int32_t block);
    // Not clamped: a device that goes back and forth can push these past 100 % / 1.
    int pct() const;
    double fraction() const;
    std::string pct_text() const; // "33 pct"
};

// The text after the last '/', the whole path when it has none.
std::string_view base_name(std::string_view path);

enum class AnnounceProblem { none, too_large, control_character, too_long };

// Whether a file can be announced: the device reads the size as a signed 32-bit number and the
// line as plain text that fits one command line. Other bytes (UTF-8 or not) go out unchanged.
AnnounceProblem check_announcement(std::string_view base_name, std::int64_t size);

// "rcv " + name + " " + size in decimal.
std::string announcement_text(std::string_view base_name, std::int64_t size);

} // namespace vantle
