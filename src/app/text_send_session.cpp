// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_send_session.hpp"

#include "protocol/command_line.hpp"
#include "protocol/text_escapes.hpp"

#include <glib.h>

namespace vantle {

namespace {

// The number of characters before `offset` bytes of UTF-8 `text`, counted from 1: where a user
// finds it.
std::size_t column_of(std::string_view text, std::size_t offset) {
    // GLib steps over whole characters, so `offset` must fall on the start of one. In "aé\q" the
    // backslash is at byte 3, after two characters, which gives column 3.
    return static_cast<std::size_t>(g_utf8_pointer_to_offset(text.data(), text.data() + offset)) +
           1;
}

} // namespace

TextSendSession::TextSendSession(MainWindow& window, PortSession& port)
    : m_window(window), m_port(port) {}

// Checks and encodes all lines before any is sent, so a fault in the last one stops them all. On
// failure `lines` may already hold those before the fault, and the caller must drop them.
bool TextSendSession::prepare(const std::string& text, std::vector<Line>& lines) {
    const SendAs mode = m_window.sending().send_as();
    const bool escapes = m_window.sending().escapes_in_text();
    const std::vector<std::string_view> typed = split_command_lines(text);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // Starts as a copy of what was typed, which is what goes out when escapes are off; with
        // escapes on, unescape_text() puts its result here.
        std::string bytes(typed[i]);
        EscapeFault fault;
        if (escapes && !unescape_text(typed[i], bytes, fault)) {
            const std::string where = (typed.size() > 1 ? "Line " + std::to_string(i + 1) + " of " +
                                                              std::to_string(typed.size()) + " has"
                                                        : "The line has") +
                                      " \"" + std::string(fault.which) + "\" at character " +
                                      std::to_string(column_of(typed[i], fault.at)) + ".";
            m_window.messages().show(
                "A backslash that stands for nothing",
                where + " With Escapes in Text, \\r, \\n, \\t, \\\\ and \\xNN (two hex digits) "
                        "stand for their bytes; type \\\\ for a backslash itself. Nothing was "
                        "sent; your text is still in the line.");
            return false;
        }
        // Both forms are kept: the typed one to put back in the command line if the line is not
        // sent, the encoded one for the port. The encoding is settled here, so a later change of
        // mode leaves waiting lines as they are.
        lines.push_back({std::string(typed[i]), text_line(bytes, mode)});
    }
    return true;
}

void TextSendSession::on_text_entered() {
    Gtk::Entry& entry = m_window.command_entry();
    const std::string text = entry.get_text().raw();
    if (!m_port.is_open()) {
        m_window.messages().show("No port is open",
                                 "Choose the device's port first. Your text is still in the line.");
        return;
    }
    std::vector<Line> lines;
    if (!prepare(text, lines))
        return;
    // Emptied before sending, because a failed send puts the unsent lines back in the entry and
    // emptying it afterwards would wipe them out.
    entry.set_text("");
    const bool was_waiting = waiting();
    for (Line& line : lines)
        m_waiting.push_back(std::move(line));
    // Lines entered while others wait join their batch: with 1 sent and 2 waiting, 2 more make it
    // 1 of 5. Only an empty queue starts the count again.
    if (!was_waiting)
        m_sent_of_batch = 0;
    // A pause that is on goes on: these wait behind it.
    if (!m_pause.connected())
        send_waiting(Clock::now());
    if (waiting() != was_waiting)
        m_waiting_changed.emit();
}

// Keys go straight to the port, past the queue and its pause, so a key typed while lines wait is
// sent ahead of them.
void TextSendSession::on_keys_typed(const std::string& bytes) {
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!m_port.is_open()) {
        m_window.messages().show("No port is open",
                                 "Choose the device's port first: the keys you type go to it.");
        return;
    }
    const std::error_code error = m_port.send_typed(data);
    if (!error || !m_port.is_open())
        return; // a port that went away has been reported already
    m_window.messages().show("What was typed could not be sent", m_port.why_not_sent(error));
}

void TextSendSession::on_paste_refused() {
    m_window.messages().show("The pasted text holds a zero byte",
                             "A paste is cut at a zero byte (NUL), and the text after it would be "
                             "lost. Nothing was sent to the device.");
}

// Without a delay the loop sends the whole queue at once. With one it sends a single line and sets
// a timer that calls back here with the time at which it was due.
void TextSendSession::send_waiting(Clock::time_point due) {
    const bool some_sent = m_sent_of_batch > 0;
    while (!m_waiting.empty()) {
        const Line& line = m_waiting.front();
        // A line leaves the queue only after the port has taken it, so one that fails is still at
        // the front for failed() to put back.
        if (auto error = m_port.send_typed(line.bytes)) {
            failed(error, some_sent || m_sent_of_batch > 0);
            return;
        }
        m_line_sent.emit(line.typed);
        m_waiting.pop_front();
        ++m_sent_of_batch;
        if (m_delay <= Clock::duration::zero())
            continue;
        // From when the last pause was due, not from when its timer came: the pauses of a long
        // paste add up to what they should, however late the main loop is.
        due = std::max(due, Clock::now() - m_delay) + m_delay;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        // Set after the last line too, so that a line entered straight after it still keeps its
        // distance. With a delay of 100 ms, a timer due at 1000 that comes at 1030 makes the next
        // due at 1100, a wait of 70 ms; one that comes at 1250 makes it due at once, so no more
        // than one delay is caught up. A wait already past is raised to 0, as a negative one would
        // turn into a huge unsigned number.
        m_pause = Glib::signal_timeout().connect(
            [this, due] {
                m_pause.disconnect();
                const bool was_waiting = waiting();
                send_waiting(due);
                if (waiting() != was_waiting)
                    m_waiting_changed.emit();
                // Ends this timer; a further pause is a new one, made by send_waiting().
                return false;
            },
            static_cast<unsigned>(std::max<std::int64_t>(wait.count(), 0)));
        break;
    }
    show_progress();
}

// Does not emit m_waiting_changed: the callers of send_waiting() compare waiting() before and
// after, and do it.
void TextSendSession::failed(std::error_code error, bool some_sent) {
    m_pause.disconnect();
    const std::string back = restore_waiting();
    show_progress();
    if (!m_port.is_open())
        return; // a port that went away has been reported already
    m_window.messages().show("The text could not be sent",
                             m_port.why_not_sent(error) +
                                 (some_sent ? " The lines before it were sent." : "") + " " + back);
}

// Empties the queue into the command line and returns the sentence that says so, or nothing when
// no line waited. Stopping the pause, the progress note and the signal are left to the caller.
std::string TextSendSession::restore_waiting() {
    if (m_waiting.empty())
        return {};
    std::string text;
    for (const Line& line : m_waiting)
        text += (text.empty() ? "" : "\n") + line.typed;
    const std::size_t count = m_waiting.size();
    m_waiting.clear();
    Gtk::Entry& entry = m_window.command_entry();
    // What was typed since comes after them, as it was typed after them.
    if (const Glib::ustring typed = entry.get_text(); !typed.empty())
        text += "\n" + typed.raw();
    std::string said = (count == 1 ? "The line" : "The " + std::to_string(count) + " lines") +
                       " not yet sent " + (count == 1 ? "is" : "are") +
                       " back in the command line.";
    if (text.size() > PasteRefusal::buffer_bytes) {
        // More than the line holds (lines entered one after another while they waited): it
        // takes what fits, whole lines from the start.
        const std::size_t cut = text.rfind('\n', PasteRefusal::buffer_bytes);
        const std::size_t kept = cut == std::string::npos ? 0 : cut;
        said += " It holds at most " + std::to_string(PasteRefusal::buffer_bytes) + " bytes: the " +
                std::to_string(text.size() - kept) + " bytes at the end did not fit, and are lost.";
        text.resize(kept);
    }
    entry.set_text(text);
    entry.set_position(-1);
    return said;
}

void TextSendSession::stop() {
    if (!waiting())
        return;
    m_pause.disconnect();
    const std::string back = restore_waiting();
    show_progress();
    // Emitted once the queue is empty, so a listener that asks waiting() gets the new answer.
    m_waiting_changed.emit();
    m_window.messages().inform("Sending stopped", back);
}

// As stop(), but without a message: the sentence is returned with a space after it, to be put
// before other words. The pause ends even when no line waits, so the next line entered is not held
// up by it.
std::string TextSendSession::take_back() {
    m_pause.disconnect();
    const std::string back = restore_waiting();
    if (back.empty())
        return {};
    show_progress();
    m_waiting_changed.emit();
    return back + " ";
}

// The total is what was sent plus what waits: 2 sent and 3 waiting read "2 of 5 lines sent".
void TextSendSession::show_progress() {
    m_window.status().set_note("text-lines",
                               waiting() ? std::to_string(m_sent_of_batch) + " of " +
                                               std::to_string(m_sent_of_batch + m_waiting.size()) +
                                               " lines sent"
                                         : "");
}

} // namespace vantle
