// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands sent earlier, oldest first, and the walk through them that Up and Down make in the
// command entry, as in a shell: Up goes to older commands, Down back to newer ones, and Down past
// the newest brings back what was being typed before the walk began.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

class CommandHistory {
public:
    static constexpr std::size_t max_entries = 1000;

    // Replaces the history with `entries` (oldest first), keeping the newest max_entries.
    void assign(std::vector<std::string> entries);
    // Keeps a sent command unless it is empty or equal to the newest one; returns whether it was
    // kept. Ends any walk.
    bool add(std::string_view command);

    // Up: the next older command, or nothing at the oldest. `typing` is the entry's text; it is
    // kept when the walk begins.
    std::optional<std::string> older(std::string_view typing);
    // Down: the next newer command, then what was being typed; nothing when not walking.
    std::optional<std::string> newer();

    const std::vector<std::string>& entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
    std::size_t m_position = 0; // m_entries.size() while not walking
    std::string m_typing;
};

// The history file holds one command a line. Backslash, line feed and carriage return are written
// as \\, \n and \r, so any command comes back exactly as it was sent.
std::string encode_history_entry(std::string_view command);
// Every entry of a file's contents, oldest first; blank lines are skipped. An unfinished last line
// (a write cut short) still counts.
std::vector<std::string> decode_history(std::string_view contents);

} // namespace vantle
