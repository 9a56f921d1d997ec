// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device's bytes on their way into the scrollback: decoded (UTF-8 where valid, Latin-1
// otherwise, zero bytes dropped), read by the terminal, and written into the lines with what
// arrived for each, shown in one of the ways of ShowMode.
//
// The terminal reads every byte in every way of showing, so that the line ends, the looks in
// force at each line's start and the line being written are always its own: showing another way
// only makes every kept line again from what arrived for it. The bytes of a line are told to the
// scrollback before the terminal reads them, and a piece is fed to the terminal up to each CR or
// LF at a time, so that the line a CR or LF ends owns every byte up to it. Text with no escape,
// backspace or stray byte goes through whole.
//
// "Carriage return returns to line start" applies from the moment it changes: the lines already
// made keep their ends, and a CR inside a line, shown again, is one that moved.

#include "protocol/text_decoder.hpp"
#include "text/console_lines.hpp"
#include "text/line_render.hpp"
#include "text/terminal.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

class ConsoleText {
public:
    const ConsoleLines& lines() const { return m_lines; }
    void set_limits(const ConsoleLines::Limits& limits) { m_lines.set_limits(limits); }
    void set_columns(int columns) { m_lines.set_columns(columns); }
    std::uint64_t take_dropped_rows() { return m_lines.take_dropped_rows(); }
    std::size_t take_cut_bytes() { return m_lines.take_cut_bytes(); }
    std::uint64_t take_changed_from() { return m_lines.take_changed_from(); }

    // The device's bytes, which arrived at `time_ms` (milliseconds since the epoch).
    void feed(std::span<const std::uint8_t> bytes, std::int64_t time_ms);
    // Bytes the console sent, at `time_ms`, shown where they fall among the device's
    // (sent_text.hpp): at the end of the line being written, and then a new line for each line
    // end they hold. They are not the device's text: the terminal reads on as if they had not
    // come, what it waits for (a sequence, a character's first bytes) included, and the text
    // read has nothing of them.
    void show_sent(std::span<const std::uint8_t> bytes, std::int64_t time_ms);
    // Whether something waits to be finished: a character's first bytes, a sequence.
    bool holding() const { return m_decoder.holding() || m_terminal.holding(); }
    // The device has been quiet a while: what waits shows as it stands.
    void flush();
    // Text from a new stream (a port opened): the terminal starts afresh, in the default looks,
    // and an unfinished last line ends (shown with an LF; nothing of the device's ended it).
    // What is shown stays.
    void restart();
    void clear();

    // Shows every kept line the other way, and what comes from now on.
    void set_mode(ShowMode mode);
    ShowMode mode() const { return m_mode; }
    void set_carriage_return_moves(bool on) { m_terminal.set_carriage_return_moves(on); }
    bool carriage_return_moves() const { return m_terminal.carriage_return_moves(); }

    // What the last feed or flush brought, as the terminal reads it but for the sequences it
    // read: the text, with its controls and line ends as they came.
    const std::string& text_read() const { return m_text_read; }
    // The modes the device has set for what it is sent (device_modes.hpp), since the stream
    // started.
    const DeviceModes& device_modes() const { return m_terminal.device_modes(); }

private:
    void arriving(std::int64_t time_ms);

    // What the terminal tells while the lines show every character: line ends alone.
    class ControlCodes : public TextLineSink {
    public:
        explicit ControlCodes(ConsoleLines& lines) : m_lines(lines) {}
        void append(std::string_view, const Attributes&) override {}
        void replace_tail(std::size_t, std::string_view, std::span<const AttrRun>) override {}
        void end_line(std::string_view breaks) override;
        void join_break() override;
        char held = 0; // the CR or LF the piece fed ends with, not yet in the text

    private:
        ConsoleLines& m_lines;
    };

    // What the terminal tells while the lines show their bytes' dump: line ends alone, each
    // shown as a row break after the dump of its bytes.
    class Dump : public TextLineSink {
    public:
        explicit Dump(ConsoleLines& lines) : m_lines(lines) {}
        void append(std::string_view, const Attributes&) override {}
        void replace_tail(std::size_t, std::string_view, std::span<const AttrRun>) override {}
        void end_line(std::string_view breaks) override { m_lines.end_line("\n", breaks); }
        void join_break() override { m_lines.join_break(); }

    private:
        ConsoleLines& m_lines;
    };

    // Plain text as the terminal writes it, in no looks: every character shows as it came.
    class NoLooks : public TextLineSink {
    public:
        explicit NoLooks(ConsoleLines& lines) : m_lines(lines) {}
        void append(std::string_view utf8, const Attributes&) override {
            m_lines.append(utf8, Attributes{});
        }
        void replace_tail(std::size_t, std::string_view, std::span<const AttrRun>) override {}
        void end_line(std::string_view breaks) override { m_lines.end_line(breaks); }
        void join_break() override { m_lines.join_break(); }

    private:
        ConsoleLines& m_lines;
    };

    // A piece of a read: it ends after a CR or LF, or at the read's end, and holds bytes of
    // these kinds.
    struct Piece {
        std::size_t size;
        std::uint8_t kinds;
    };
    static std::uint8_t cut_at_line_ends(std::string_view bytes, std::vector<Piece>& pieces);
    void feed_piece(std::string_view bytes, std::uint8_t found, std::string_view text);
    void read_control_codes(std::string_view bytes);
    void release_scratch();

    ConsoleLines m_lines;
    TextDecoder m_decoder;
    Terminal m_terminal;
    ControlCodes m_control_codes{m_lines};
    NoLooks m_no_looks{m_lines};
    Dump m_dump{m_lines};
    ShowMode m_mode = ShowMode::terminal;
    // The line being written is the empty one that a line end sent began.
    bool m_after_sent_line_end = false;
    std::int64_t m_time = 0; // of the bytes being fed
    std::string m_decoded;
    std::vector<Piece> m_pieces;
    std::string m_sent; // the text of a piece sent
    std::string m_text_read;
    LineRenderer m_renderer;
    ShownLine m_shown;
};

} // namespace vantle
