// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The terminal's reading of what the device prints: text, line ends, and the escape sequences
// that colour it and edit the line being written. It reads decoded text (valid UTF-8, whole
// characters in every piece) and tells a TextLineSink the lines that come of it.
//
// It understands SGR (colours and styles), BS, cursor left, right and to a column (CSI D, C, G),
// erasing in the line (CSI K), and the DEC private modes a device sets (CSI ? Pm h and l,
// device_modes.hpp). Every other sequence is read to its end and has no effect: the other CSI
// sequences, the strings (OSC, ended by BEL or ESC \, and DCS, SOS, PM and APC, ended by ESC \)
// and the ESC sequences.
//
// Sequences are read as the DEC state machine reads ECMA-48 (vt100.net's "A parser for DEC's
// ANSI-compatible video terminals"): a C0 control inside an ESC or CSI sequence is carried out as
// it would be outside, and the sequence goes on; CAN and SUB cancel a sequence and nothing of it
// shows; an ESC anywhere in a sequence or a string drops it and starts a new one, and ESC \ ends
// a string. Beyond that machine, what is not a sequence is never hidden: a sequence that breaks
// off shows as the characters that came, its ESC as the control character it is. It breaks off at
// its length limit, at a character of U+0080 and above in an ESC or CSI sequence, and at a C0
// control or a C1 code point in a string (but the BEL that ends an OSC), so that a string the
// device never ends does not swallow the lines after it. The 8-bit controls U+0080-U+009F are
// characters like any other, never controls.
//
// Its state lasts from one piece to the next, so a sequence cut anywhere does what it does whole.
// A sequence the device leaves open waits: the owner calls flush() once the line has been quiet
// a while, and what waited shows.
//
// LF, CR LF and a lone CR each end a line, a CR LF cut between two pieces too. With
// set_carriage_return_moves(true), a lone CR moves the cursor to the line's start instead; a CR
// at the end of a piece then waits for what follows it, which has no effect to be seen.

#include "protocol/device_modes.hpp"
#include "text/attributes.hpp"
#include "text/csi_params.hpp"
#include "text/text_line_editor.hpp"
#include "text/text_line_sink.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

class Terminal {
public:
    // Characters of an ESC or CSI sequence, ESC and final character included.
    static constexpr std::size_t max_sequence = 64;
    // Characters of a string (OSC and the like), which carry titles and links.
    static constexpr std::size_t max_string = 1024;

    void set_carriage_return_moves(bool on) { m_cr_moves = on; }
    bool carriage_return_moves() const { return m_cr_moves; }
    // Where the characters it reads go, but for the sequences it reads to their end: the text,
    // its controls, what breaks off, and each line end it makes as one LF (a CR that moves to
    // the line's start stays a CR, once it is known not to be part of a CR LF). Null: nowhere.
    void set_text_out(std::string* out) { m_text_out = out; }

    void feed(std::string_view utf8, TextLineSink& sink);
    // Whether the characters of an unfinished sequence wait for more.
    bool holding() const { return m_state != State::ground; }
    // Those characters, as they came (the controls carried out among them aside): fed to a
    // terminal in the ground state, they put it where this one is.
    std::string_view pending() const { return m_sequence; }
    // Whether what waits is a string, which a line end breaks off; an ESC or CSI sequence goes
    // on past it, and so does the ESC that ends a string.
    bool holding_string() const { return m_state == State::string; }
    // Shows what waits as the characters it is.
    void flush(TextLineSink& sink);
    // Text that is not the device's (what the console sent) has followed the line in the sink,
    // `text` and then a line end when `line_ended`: what the line holds can no longer be edited,
    // and the device's text goes on after it, on a line of its own after a line end. What waits
    // goes on waiting, and what is read goes on as if nothing had come between; but an LF that
    // would have joined a CR before it ends the line that the text is on.
    void interpose(std::string_view text, bool line_ended, TextLineSink& sink);
    // Back to the start of a stream: default attributes, an empty line, nothing waiting. The
    // sink is not told; its owner starts afresh too.
    void reset();
    // The looks in force from now on, as for a line shown again from its start.
    void set_attributes(const Attributes& attrs) { m_attrs = attrs; }
    // The cursor's column, for the same.
    void set_column(std::uint64_t column) { m_line.to_column(column); }
    // Whether text with no ESC, BS, CR or LF would now go at the end of the line as it is, with
    // no CR before it to decide.
    bool appends_plainly() const {
        return m_state == State::ground && m_cr == Cr::none && !m_line.editing();
    }

    const Attributes& attributes() const { return m_attrs; }
    // The modes the device has set since the start of the stream.
    const DeviceModes& device_modes() const { return m_modes; }
    // Whether anything has come since the last line ended, if only a sequence.
    bool line_started() const { return m_line_started; }
    // Whether an LF now would join the CR that ended the line before, as its CR LF.
    bool lf_joins() const { return m_cr == Cr::ended; }
    const TextLineEditor& line() const { return m_line; }

private:
    enum class State {
        ground,
        escape,
        escape_intermediate,
        csi_entry,
        csi_param,
        csi_intermediate,
        csi_ignore, // read to its end, with no effect
        string,
        string_escape, // an ESC in a string: ESC \ ends it, anything else starts anew
    };
    // What the last CR left to decide.
    enum class Cr {
        none,
        ended,       // it ended a line, which an LF straight after it joins
        waiting,     // it moves to the line's start unless an LF follows
        ended_apart, // it ended a line, and text not the device's came after it
    };

    // Each returns where the rest of the text starts.
    const char* ground(const char* p, const char* end, TextLineSink& sink);
    // A sequence read whole from its ESC at `p`: where the rest starts, or null when it is to be
    // read a character at a time.
    const char* whole_sequence(const char* p, const char* end);
    const char* in_sequence(const char* p, const char* end, TextLineSink& sink);
    const char* in_string(const char* p, const char* end, std::size_t n, TextLineSink& sink);

    // A C0 control other than ESC, CAN and SUB, in text or inside a sequence.
    void control(char c, TextLineSink& sink);
    void show(std::string_view utf8, TextLineSink& sink);
    void before_edit();
    void moved_to_line_start();
    void carriage_return(TextLineSink& sink);
    void line_feed(TextLineSink& sink);
    void end_line(std::string_view breaks, TextLineSink& sink);
    void start_sequence(TextLineSink& sink);
    // Adds a character to the sequence; false when it is then too long, and broke off.
    bool take(std::string_view c, TextLineSink& sink);
    void to_ground();
    void break_off(TextLineSink& sink);
    // Carries out a CSI sequence with these parameters, no intermediates among them.
    void finish_csi(std::string_view params, char final);
    // The same with its private marker (or 0) apart, and its parameters both as they came and
    // as parsed.
    void carry_out_csi(char marker, std::string_view text, CsiParams& params, char final);

    TextLineEditor m_line;
    Attributes m_attrs;
    DeviceModes m_modes;
    bool m_cr_moves = false;
    Cr m_cr = Cr::none;
    bool m_line_started = false;

    State m_state = State::ground;
    std::string* m_text_out = nullptr;
    std::string m_sequence; // the characters so far, as they came, ESC first
    std::size_t m_sequence_chars = 0;
    std::string m_params; // of a CSI sequence: its parameters and intermediates
    std::string m_shown;  // a sequence broken off, as it is shown
    bool m_osc = false;   // the string ends at BEL too
};

} // namespace vantle
