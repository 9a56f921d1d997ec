// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the user types as text: keys typed into the device go out as they come, and the command
// line in a text mode ("Send as" other than a device command): Enter sends each of
// its lines as the line's bytes and the mode's ending, an empty line as the ending alone. With
// "Escapes in Text", \r, \n, \t, \\ and \xNN stand for their bytes; a line with any other
// backslash is refused before anything goes out.
//
// With a line delay (--line-delay), each line sent is followed by a pause of that length, on a
// timer of its own, for a boot loader that loses what comes faster than it reads; lines entered
// meanwhile wait their turn, and the window goes on. Lines that have not gone out when the port
// closes or goes, or when the user stops them, go back into the command line, so nothing typed is
// lost.

#include "app/port_session.hpp"
#include "protocol/send_as.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vantle {

class TextSendSession {
public:
    static constexpr unsigned max_line_delay_ms = 10000;

    TextSendSession(MainWindow& window, PortSession& port);
    TextSendSession(const TextSendSession&) = delete;
    TextSendSession& operator=(const TextSendSession&) = delete;

    void set_line_delay(unsigned ms) { m_delay = std::chrono::milliseconds(ms); }

    // Enter in the command line, in the text mode chosen now.
    void on_text_entered();
    // The bytes of a key, or a paste, typed into the device.
    void on_keys_typed(const std::string& bytes);
    // A paste into the device refused whole: a zero byte would have cut it.
    void on_paste_refused();
    // Whether lines wait for their turn.
    bool waiting() const { return !m_waiting.empty(); }
    // The waiting lines go back into the command line, and a message says so.
    void stop();
    // The port has closed or gone: the waiting lines go back into the command line. Returns a
    // sentence that says so, or nothing when none waited.
    std::string take_back();

    // Each line, as it was typed, once it has gone out: for the history.
    sigc::signal<void(const std::string&)>& signal_line_sent() { return m_line_sent; }
    // Lines began or stopped waiting.
    sigc::signal<void()>& signal_waiting_changed() { return m_waiting_changed; }

private:
    using Clock = std::chrono::steady_clock;
    struct Line {
        std::string typed;
        std::vector<std::uint8_t> bytes;
    };

    // The lines of `text`, ready to go; false after saying which line cannot go, and why.
    bool prepare(const std::string& text, std::vector<Line>& lines);
    // Sends what waits until a pause is due; a pause that ends at `due` was waited for.
    void send_waiting(Clock::time_point due);
    void failed(std::error_code error, bool some_sent);
    // Puts the waiting lines back in front of what the command line holds; returns the sentence
    // that says so, or nothing when none waited.
    std::string restore_waiting();
    void show_progress();

    MainWindow& m_window;
    PortSession& m_port;
    Clock::duration m_delay{};
    std::deque<Line> m_waiting;
    std::size_t m_sent_of_batch = 0; // lines sent since the waiting began
    ScopedConnection m_pause;
    sigc::signal<void(const std::string&)> m_line_sent;
    sigc::signal<void()> m_waiting_changed;
};

} // namespace vantle
