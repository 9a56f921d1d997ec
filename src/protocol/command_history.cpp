// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_history.hpp"

namespace vantle {

// Keeps a bounded list of sent commands with a cursor for walking it, and converts commands to and
// from the one-per-line file form. The cursor ranges from 0 to the list's size, where the size
// means no walk is under way, so whatever changes the list puts the cursor back there.
void CommandHistory::assign(std::vector<std::string> entries) {
    if (entries.size() > max_entries)
        entries.erase(entries.begin(), entries.end() - max_entries);
    m_entries = std::move(entries);
    m_position = m_entries.size();
}

bool CommandHistory::add(std::string_view command) {
    // Done before the early return, so sending a repeated or empty command ends the walk too.
    m_position = m_entries.size();
    if (command.empty() || (!m_entries.empty() && m_entries.back() == command))
        return false;
    if (m_entries.size() == max_entries)
        m_entries.erase(m_entries.begin());
    m_entries.emplace_back(command);
    m_position = m_entries.size();
    return true;
}

std::optional<std::string> CommandHistory::older(std::string_view typing) {
    if (m_position == 0)
        return std::nullopt;
    // Saved only on the first step; later the entry may show a recalled command, which must not
    // replace the unsent text.
    if (m_position == m_entries.size())
        m_typing = typing;
    return m_entries[--m_position];
}

std::optional<std::string> CommandHistory::newer() {
    if (m_position >= m_entries.size())
        return std::nullopt;
    // With three entries and the cursor at 1, this gives entry 2, then the saved text, then
    // nothing.
    return ++m_position == m_entries.size() ? m_typing : m_entries[m_position];
}

std::string encode_history_entry(std::string_view command) {
    std::string out;
    out.reserve(command.size() + 1);
    for (const char c : command) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::string> decode_history(std::string_view contents) {
    std::vector<std::string> entries;
    std::string entry;
    bool open = false; // a line has begun
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const char c = contents[i];
        if (c == '\n') {
            if (open) // a blank line holds no command
                entries.push_back(std::move(entry));
            // The string was possibly moved from, so it is cleared before reuse.
            entry.clear();
            open = false;
            continue;
        }
        open = true;
        // A backslash that ends the contents has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == contents.size()) {
            entry += c;
            continue;
        }
        const char next = contents[++i];
        entry += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    if (open)
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace vantle
