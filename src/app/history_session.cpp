// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/history_session.hpp"

#include "app/byte_count.hpp"
#include "app/reason_sentence.hpp"
#include "link/history_file.hpp"
#include "link/own_files.hpp"
#include "protocol/command_line.hpp"

#include <iostream>

namespace vantle {

// Sends the text of the command entry to the port line by line and keeps what went out in a
// history that can be walked back into the entry. open_history() has to run before the commands
// that are to reach a file, since with an empty m_history_path remember() stops at the history in
// memory. With a path, remember() queues the line in m_unsaved, and m_saving appends the whole
// queue, at once or when another console's lock is gone. A failing file is reported once, and the
// history goes on in memory.
HistorySession::HistorySession(MainWindow& window, PortSession& port)
    : m_window(window), m_port(port) {}

// Done in the body, while m_unsaved and m_history_path, which the waiting attempt reads, still
// exist.
HistorySession::~HistorySession() {
    m_saving.try_last();
}

void HistorySession::say_history_failure(const std::string& what, std::error_code error) {
    if (m_history_failure_said)
        return;
    m_history_failure_said = true;
    std::cerr << "vantle-console: the command history could not be " << what << " "
              << m_history_path << ": " << error.message() << " (kept for this run only)\n";
    m_window.messages().show("The command history could not be " + what + " " + m_history_path,
                             reason_sentence(error) +
                                 " The commands sent are kept for this run only.");
}

void HistorySession::remember(std::string_view command) {
    // A command that add() turns down does not reach the file either.
    if (!m_history.add(command) || m_history_path.empty())
        return;
    m_unsaved.emplace_back(command);
    // While another console holds the lock, what is sent meanwhile joins the try that waits.
    m_saving.run(
        [this] {
            // Reads m_unsaved anew at each try, so three commands sent during one wait go out in a
            // single append.
            const std::error_code error =
                append_history(m_history_path, m_unsaved, CommandHistory::max_entries);
            if (!error)
                m_unsaved.clear();
            return error;
        },
        [this](std::error_code error) {
            if (!error)
                return;
            // Dropped, or the next command would take the failed ones along again; m_history still
            // has them.
            m_unsaved.clear();
            say_history_failure("saved to", error);
        });
}

void HistorySession::on_command_entered() {
    Gtk::Entry& entry = m_window.command_entry();
    // A copy that has to outlive the loops below: the views in lines point into it, and set_text()
    // changes the entry's own text.
    const Glib::ustring text = entry.get_text();
    const std::string_view raw = text.raw();
    const std::vector<std::string_view> lines = split_command_lines(raw);
    MessageCenter& messages = m_window.messages();
    const bool several = lines.size() > 1;
    const std::string kept = several ? " Nothing was sent; your lines are still in the entry."
                                     : " Your command is still in the line.";

    if (!m_port.is_open()) {
        messages.show("No port is open", "Choose the device's port first." + kept);
        return;
    }
    // Every length is checked before the first send, so a long third line stops the first two as
    // well and "Nothing was sent" holds.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() <= max_command_text)
            continue;
        const std::string which =
            several ? "line " + std::to_string(i + 1) + " of " + std::to_string(lines.size())
                    : "this one";
        messages.show(several ? "A command is too long" : "The command is too long",
                      "A command line holds at most " + std::to_string(max_command_text) +
                          " bytes; " + which + " has " + std::to_string(lines[i].size()) + "." +
                          kept);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // If "ab", "cd" and "ef" stand on three lines and "cd" fails, lines[1] begins 3 bytes into
        // raw, so the entry keeps "cd" and "ef".
        if (auto error = m_port.send_command_line(lines[i])) {
            // What went out is gone; what did not stays for the user to send again.
            entry.set_text(std::string(raw.substr(lines[i].data() - raw.data())));
            // A port that went away has been reported already.
            const std::string why = m_port.why_not_sent(error);
            if (m_port.is_open())
                messages.show("The command could not be sent",
                              why + (i > 0
                                         ? " The lines before it were sent; the rest are still in "
                                           "the entry."
                                         : kept));
            return;
        }
        // After the send, so a line that failed is not in the history; those before it are.
        remember(lines[i]);
    }
    entry.set_text("");
}

void HistorySession::on_paste_refused(PasteRefusal::Refused refused) {
    if (refused.why == PasteRefusal::Refused::Why::zero_byte) {
        m_window.messages().show(
            "The pasted text holds a zero byte",
            "The command line cannot hold a zero byte (NUL), and the text after it would be lost. "
            "Nothing was pasted, and the line keeps what it had.");
        return;
    }
    const std::size_t wanted = refused.wanted;
    m_window.messages().show(
        "The pasted text is too long for the command line",
        "The command line holds at most " + with_thousands(PasteRefusal::buffer_bytes) +
            " bytes of text; with the pasted text it would hold " + with_thousands(wanted) +
            ". Nothing was pasted, and the line keeps what it had. A long text can be sent as a "
            "file with \"Send\".");
}

void HistorySession::open_history(const std::string& path) {
    // Set before loading, because say_history_failure() names this path; both failing branches
    // clear it again, which turns saving off.
    m_history_path = path;
    if (leads_to_null_device(path)) {
        m_history_path.clear();
        std::cerr << "vantle-console: command history: " << path
                  << " leads to /dev/null, so no history is kept\n";
        return;
    }
    std::error_code error;
    m_history.assign(load_history(path, error));
    if (error) {
        say_history_failure("read from", error);
        // Not written either: what it holds is not to be cut down to this run's commands.
        m_history_path.clear();
    }
}

// With nothing further in that direction, next is empty and the entry keeps its text.
void HistorySession::on_history_key(bool older) {
    Gtk::Entry& entry = m_window.command_entry();
    const auto next = older ? m_history.older(entry.get_text().raw()) : m_history.newer();
    if (!next)
        return;
    entry.set_text(*next);
    // -1 puts the cursor behind the last character, ready for typing on.
    entry.set_position(-1);
}

} // namespace vantle
