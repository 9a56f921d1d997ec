// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/shell_core.hpp"

#include <algorithm>
#include <utility>

namespace vantle::sim {

namespace {

// Plays a shell that edits its line: feed() passes each byte to consume(), a state machine that
// sorts text, control bytes and escape sequences. An edit changes m_line and m_cursor and also
// writes the echo that makes the terminal show the same, so both sides must change together.
// m_cursor counts bytes, while the echo counts characters, one column each. Output gathers in
// m_output until take_output() empties it.
constexpr std::uint8_t esc = 0x1b;

// In UTF-8 the bytes after a character's first have 10 as their top two bits, 0x80 to 0xBF.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of a UTF-8 character that starts with `lead`.
std::size_t char_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The characters of `text`: the columns they take on the line.
std::size_t columns(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

// Steps back over continuation bytes to the character's first byte, and stays at 0. In "Aé", three
// bytes long, 3 leads to 1.
std::size_t char_before(const std::string& text, std::size_t at) {
    while (at > 0 && continuation(text[--at])) {
    }
    return at;
}

std::size_t char_after(const std::string& text, std::size_t at) {
    if (at < text.size())
        for (++at; at < text.size() && continuation(text[at]);)
            ++at;
    return at;
}

} // namespace

ShellCore::ShellCore(std::string greeting, std::function<void(const Event&)> on_event)
    : m_greeting(std::move(greeting)), m_on_event(std::move(on_event)) {}

void ShellCore::greet() {
    // A host that opens the line starts a fresh terminal, with the modes off: asked for again.
    std::string text = m_greeting + "\x1b[?1h\x1b[?2004h" + std::string(prompt) + m_line;
    // The whole line was printed, so backspaces bring the terminal's cursor back to m_cursor.
    text.append(columns(std::string_view(m_line).substr(m_cursor)), '\b');
    // Goes ahead of output not yet taken, so that the greeting is read first.
    m_output.insert(m_output.begin(), text.begin(), text.end());
}

void ShellCore::feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes)
        consume(byte);
}

void ShellCore::write_text(std::string_view text) {
    write(text);
}

std::vector<std::uint8_t> ShellCore::take_output() {
    return std::exchange(m_output, {});
}

void ShellCore::note(Event event) {
    record(std::move(event));
}

void ShellCore::record(Event event) {
    m_events.push_back(std::move(event));
    if (m_on_event)
        m_on_event(m_events.back());
}

void ShellCore::write(std::string_view text) {
    m_output.insert(m_output.end(), text.begin(), text.end());
}

void ShellCore::consume(std::uint8_t byte) {
    // Read and cleared in one step, so the flag lasts for one byte only.
    const bool after_cr = std::exchange(m_after_cr, false);
    switch (m_input) {
    case Input::escape:
        // ESC before any byte other than [ or O is dropped together with that byte.
        m_input = byte == '[' ? Input::csi : byte == 'O' ? Input::ss3 : Input::text;
        m_parameters.clear();
        return;
    case Input::ss3:
        m_input = Input::text;
        // Application cursor keys send ESC O A for Up, which ends in the same call as ESC [ A,
        // with no parameters.
        sequence(static_cast<char>(byte));
        return;
    case Input::csi:
        // A byte in this range ends the sequence and those before it are its parameters: ESC [ 3 ~
        // gives "3" and '~'.
        if (byte >= 0x40 && byte <= 0x7E) {
            m_input = Input::text;
            sequence(static_cast<char>(byte));
        } else {
            m_parameters += static_cast<char>(byte);
        }
        return;
    case Input::text:
        break;
    }
    if (byte == esc) {
        m_partial_char.clear();
        m_input = Input::escape;
        return;
    }
    if (byte == '\n' && after_cr)
        return;
    if (byte >= 0x80) {
        if (!continuation(static_cast<char>(byte)))
            m_partial_char.clear();
        m_partial_char += static_cast<char>(byte);
        // Inserted only when whole: the three bytes E2 82 AC enter the line at the third, so no
        // part of a character is echoed.
        if (m_partial_char.size() == char_length(static_cast<unsigned char>(m_partial_char[0])))
            insert(std::exchange(m_partial_char, {}));
        return;
    }
    m_partial_char.clear();
    if (byte < 0x20 || byte == 0x7F) {
        control(byte);
        return;
    }
    insert(std::string(1, static_cast<char>(byte)));
}

void ShellCore::control(std::uint8_t byte) {
    switch (byte) {
    case '\r':
    case '\n':
        if (m_pasting) {
            insert(" ");
            return;
        }
        m_after_cr = byte == '\r';
        enter();
        return;
    case '\b':
    case 0x7F:
        rub_out();
        return;
    case '\t':
        if (m_pasting)
            insert(" ");
        else
            complete();
        return;
    case 0x03: // Ctrl+C: the line is dropped
        write("^C\r\n" + std::string(prompt));
        m_line.clear();
        m_cursor = 0;
        m_walk = m_history.size();
        // Otherwise a paste whose end never came would keep turning Enter into a blank.
        m_pasting = false;
        return;
    default:
        return; // the others stand for nothing here
    }
}

void ShellCore::sequence(char final) {
    if (m_parameters == "200" && final == '~') {
        m_pasting = true;
        return;
    }
    if (m_parameters == "201" && final == '~') {
        m_pasting = false;
        return;
    }
    // A modifier (ESC [ 1 ; 5 A) moves as the key alone does.
    const std::string key = m_parameters.substr(0, m_parameters.find(';'));
    switch (final) {
    case 'A':
    case 'B': {
        if (m_history.empty())
            return;
        const bool older = final == 'A';
        // Saved only on the first step away from the typed line, so that walking back down
        // restores it.
        if (m_walk == m_history.size() && older)
            m_typing = m_line;
        // With two entries m_walk starts at 2; Up shows entry 1, then 0, then does nothing. Down
        // from 1 reaches 2, the size, and shows the typed line again.
        if (older && m_walk > 0)
            replace_line(m_history[--m_walk]);
        else if (!older && m_walk < m_history.size())
            replace_line(++m_walk == m_history.size() ? m_typing : m_history[m_walk]);
        return;
    }
    case 'C':
        move_to(char_after(m_line, m_cursor));
        return;
    case 'D':
        move_to(char_before(m_line, m_cursor));
        return;
    case 'H':
        move_to(0);
        return;
    case 'F':
        move_to(m_line.size());
        return;
    case '~':
        if (key == "1" || key == "7")
            move_to(0);
        else if (key == "4" || key == "8")
            move_to(m_line.size());
        else if (key == "3")
            delete_at_cursor();
        return;
    default:
        return; // F-keys and the rest: nothing
    }
}

void ShellCore::insert(std::string_view text) {
    m_line.insert(m_cursor, text);
    m_cursor += text.size();
    // What follows the cursor is written again, and the cursor goes back over it.
    const std::string_view rest = std::string_view(m_line).substr(m_cursor);
    write(text);
    write(rest);
    write(std::string(columns(rest), '\b'));
}

void ShellCore::rub_out() {
    if (m_cursor == 0)
        return;
    const std::size_t from = char_before(m_line, m_cursor);
    m_line.erase(from, m_cursor - from);
    m_cursor = from;
    const std::string_view rest = std::string_view(m_line).substr(m_cursor);
    if (rest.empty()) {
        write("\b \b");
        return;
    }
    // Rubbing out b in abc writes a backspace, c, a blank over the old c and two backspaces, which
    // leaves the cursor after a.
    write("\b");
    write(rest);
    write(" ");
    write(std::string(columns(rest) + 1, '\b'));
}

void ShellCore::delete_at_cursor() {
    if (m_cursor == m_line.size())
        return;
    // The cursor stays where it is, so the echo needs no backspace first as in rub_out().
    m_line.erase(m_cursor, char_after(m_line, m_cursor) - m_cursor);
    const std::string_view rest = std::string_view(m_line).substr(m_cursor);
    write(rest);
    write(" ");
    write(std::string(columns(rest) + 1, '\b'));
}

// `place` is a byte offset within the line. Moving right writes the characters passed over once
// more, which carries the terminal's cursor along without changing the text.
void ShellCore::move_to(std::size_t place) {
    if (place < m_cursor)
        write(std::string(columns(std::string_view(m_line).substr(place, m_cursor - place)), '\b'));
    else
        write(std::string_view(m_line).substr(m_cursor, place - m_cursor));
    m_cursor = place;
}

void ShellCore::replace_line(const std::string& line) {
    // Back to the line's start, then the new text over the old; the erase at the end clears what a
    // longer old line leaves.
    write(std::string(columns(std::string_view(m_line).substr(0, m_cursor)), '\b'));
    write(line);
    write("\x1b[K");
    m_line = line;
    m_cursor = line.size();
}

void ShellCore::complete() {
    // Only the first word is completed, and only with the cursor at its end.
    if (m_cursor != m_line.size() || m_line.find(' ') != std::string::npos)
        return;
    std::vector<std::string_view> matches;
    for (const std::string_view command : commands)
        if (command.starts_with(m_line))
            matches.push_back(command);
    if (matches.size() == 1) {
        // Only the missing part is added: "v" gets "ersion" and a blank, and that blank keeps a
        // further Tab from completing.
        insert(std::string(matches.front().substr(m_line.size())) + " ");
        return;
    }
    // An empty line matches every command, but rings the bell instead of listing them.
    if (matches.empty() || m_line.empty()) {
        write("\a");
        return;
    }
    // Several: they are listed, and the line comes again.
    std::string list = "\r\n";
    for (const std::string_view match : matches)
        list += std::string(match) + "  ";
    write(list + "\r\n" + std::string(prompt) + m_line);
}

void ShellCore::enter() {
    const std::string line = std::exchange(m_line, {});
    m_cursor = 0;
    write("\r\n");
    // Empty lines and repeats of the last entry are left out of the history.
    if (!line.empty() && (m_history.empty() || m_history.back() != line))
        m_history.push_back(line);
    m_walk = m_history.size();
    m_typing.clear();
    run(line);
    write(prompt);
}

void ShellCore::run(const std::string& line) {
    Event ran;
    ran.kind = Event::Kind::shell_line;
    ran.text = line;
    record(std::move(ran));
    const std::size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    // Split at the first blank only, so echo keeps further blanks. A line that starts with a blank
    // has an empty command and prints nothing.
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (command.empty())
        return;
    if (command == "echo") {
        write(rest + "\r\n");
    } else if (command == "help") {
        std::string text = "commands:";
        for (const std::string_view c : commands)
            text += " " + std::string(c);
        write(text + "\r\n");
    } else if (command == "history") {
        // enter() stores the line before running it, so this command is itself the last entry
        // listed.
        for (std::size_t i = 0; i < m_history.size(); ++i)
            write("  " + std::to_string(i + 1) + "  " + m_history[i] + "\r\n");
    } else if (command == "version") {
        write("vantle-sim shell 1.0\r\n");
    } else {
        write(command + ": command not found\r\n");
    }
}

} // namespace vantle::sim
