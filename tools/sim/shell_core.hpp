// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A board's shell on the line (vantle-sim --shell), for trying the console's keys against a
// peer that edits its line as real shells do. It reads keys raw and echoes them; Backspace and
// DEL rub out with "\b \b"; Left, Right, Home, End and Delete move and edit within the line; Up
// and Down walk its own history; Tab completes its few commands; Ctrl+C prints ^C and a new
// prompt; a line ending in CR, LF or CR LF is run. At each greeting it asks for application
// cursor keys (CSI ? 1 h) and bracketed paste (CSI ? 2004 h), which a terminal forgets at a
// reset; it reads the arrows either way. A bracketed paste is put into the line as text, its
// line breaks as blanks, so that nothing pasted runs before Enter.
//
// Redrawing stays within the line, with BS and erase to the end of the line (CSI K), so a
// scrollback that never moves up a line shows it right.

#include "sim/core.hpp"

#include <functional>
#include <string>

namespace vantle::sim {

class ShellCore final : public Core {
public:
    static constexpr std::string_view prompt = "vantle> ";
    // The commands it knows, which Tab completes.
    static constexpr std::string_view commands[] = {"echo", "help", "history", "version"};

    // `greeting` comes first at each greeting, exactly as given; `on_event` hears each event as it
    // is recorded.
    explicit ShellCore(std::string greeting, std::function<void(const Event&)> on_event = {});

    void greet() override;
    void feed(std::span<const std::uint8_t> bytes) override;
    void write_text(std::string_view text) override;
    std::vector<std::uint8_t> take_output() override;
    void note(Event event) override;
    const std::vector<Event>& events() const override { return m_events; }
    const std::vector<std::uint8_t>& received_file() const override { return m_no_file; }

private:
    enum class Input { text, escape, csi, ss3 };

    void consume(std::uint8_t byte);
    void control(std::uint8_t byte);
    void sequence(char final);
    void enter();
    void run(const std::string& line);
    void insert(std::string_view text);
    void rub_out();
    void delete_at_cursor();
    void move_to(std::size_t place);
    // Shows `line` in place of the one on the screen, the cursor at its end.
    void replace_line(const std::string& line);
    void complete();
    void write(std::string_view text);
    void record(Event event);

    std::string m_greeting;
    std::function<void(const Event&)> m_on_event;
    std::vector<std::uint8_t> m_output;
    std::vector<Event> m_events;
    std::vector<std::uint8_t> m_no_file;
    std::string m_line;
    std::size_t m_cursor = 0;
    std::vector<std::string> m_history;
    std::size_t m_walk = 0; // the history entry shown; its size() while not walking
    std::string m_typing;   // what was typed before the walk began
    Input m_input = Input::text;
    std::string m_parameters;   // of the sequence being read
    bool m_after_cr = false;    // an LF straight after a CR ends no line again
    bool m_pasting = false;     // between ESC [ 200 ~ and ESC [ 201 ~
    std::string m_partial_char; // the first bytes of a UTF-8 character
};

} // namespace vantle::sim
