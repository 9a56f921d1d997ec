// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/console_lines.hpp"

#include "text/sent_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <glib.h>
#include <utility>

namespace vantle {

// Holds a console's scrollback in three parallel stores that share one line index: m_ring for the
// shown text and its looks, m_rows for the wrapping into rows, m_arrivals for the device's bytes.
// The last line is the one being written; end_line closes it and start_new_line then adds an empty
// one to all three, while trim takes lines from the front of all three. Row updates for the
// written line may be put off, so settle_rows has to run before m_rows is read or the last line
// becomes another. Callers use line numbers that count on from first_line(), turned into store
// indexes by index().
LineShape ConsoleLines::shape(std::size_t i) const {
    const LineRing::Line& l = m_ring[i];
    return {.text = shown(i).substr(0, l.text_size()),
            .chars = l.text_chars(),
            .ascii = l.ascii,
            .uniform = l.uniform,
            .dump = l.dump,
            .whole_rows = !l.dump || m_arrivals.sent(i).empty()};
}

// Carries out the row update that rows_changed_from put off. The pending change names no line and
// is applied to last(), so it must be settled before a line is added or removed at the end. It is
// const so that readers such as rows() and offset_of() can settle first.
void ConsoleLines::settle_rows() const {
    if (!m_rows_stale)
        return;
    m_rows_stale = false;
    m_rows.changed(last(), m_rows_from);
}

// Several changes before the next settling become one, from the lowest start: with 40 pending, a
// change from 12 leaves 12, and a later one from 30 still leaves 12.
void ConsoleLines::rows_changed_from(std::size_t from) {
    m_rows_from = m_rows_stale ? std::min(m_rows_from, from) : from;
    m_rows_stale = true;
}

void ConsoleLines::start_new_line() {
    settle_rows();
    m_ring.push_back();
    m_rows.push_back();
    m_arrivals.push_back();
}

void ConsoleLines::set_limits(const Limits& limits) {
    m_ring.set_limits(limits);
    trim();
}

// The pending row change is settled while the lines still exist, and the rows are counted before
// m_rows is emptied, so that take_dropped_rows() reports those that went.
void ConsoleLines::clear() {
    settle_rows();
    m_ring.clear();
    m_dropped_rows += m_rows.row_count();
    m_rows.clear();
    m_arrivals.clear();
    m_cut_bytes = 0;
}

TextPos ConsoleLines::end() const {
    return {first_line() + last(), m_ring.last().size()};
}

std::string_view ConsoleLines::line_text(std::uint64_t number) const {
    const std::size_t i = index(number);
    return shown(i).substr(0, m_ring[i].text_size());
}

std::string_view ConsoleLines::line_breaks(std::uint64_t number) const {
    const std::size_t i = index(number);
    return shown(i).substr(m_ring[i].text_size());
}

std::string_view ConsoleLines::raw(std::uint64_t number) const {
    const std::size_t i = index(number);
    return m_arrivals.bytes(i, shown(i));
}

// The line being written has no line break yet, so its body is all that has arrived for it.
std::size_t ConsoleLines::raw_body_end(std::uint64_t number) const {
    const std::size_t i = index(number);
    return i == last() ? raw(number).size() : m_arrivals.body_end(i);
}

// Splits plain text at CR, LF and CR LF: "ab\r\ncd" appends "ab", ends the line with both bytes,
// then appends "cd" to the new line. Trimming waits until all of it is in.
void ConsoleLines::append(std::string_view utf8) {
    while (!utf8.empty()) {
        // CR LF split across two appends is still one line break.
        if (utf8.front() == '\n' && m_ring.last().bytes.size == 0 && m_ring.size() > 1) {
            const std::string_view done = shown(last() - 1);
            // A count of 1 tells a lone CR from a whole CR LF, whose LF must not be joined again;
            // it also means there is a last byte for back() to read.
            if (m_ring[last() - 1].breaks == 1 && done.back() == '\r') {
                join_break();
                utf8.remove_prefix(1);
                continue;
            }
        }
        const std::size_t cut = utf8.find_first_of("\r\n");
        append(utf8.substr(0, cut), Attributes{});
        if (cut == std::string_view::npos)
            break;
        // A CR that is the last byte here ends the line by itself; should the next append begin
        // with LF, the check above joins it.
        const bool crlf = utf8[cut] == '\r' && cut + 1 < utf8.size() && utf8[cut + 1] == '\n';
        end_line(utf8.substr(cut, crlf ? 2 : 1));
        utf8.remove_prefix(cut + (crlf ? 2 : 1));
    }
    trim();
}

void ConsoleLines::append(std::string_view utf8, const Attributes& attrs) {
    if (utf8.empty())
        return;
    const std::size_t i = last();
    m_arrivals.start(i);
    m_ring.append(utf8, attrs);
    const LineRing::Line& l = m_ring.last();
    // Plain one-look ASCII can be added to the row index by counting alone, the quick way for most
    // output. That needs an index that is up to date, so once a change is pending, or when the
    // count cannot be used, the update is put off instead.
    if (m_rows_stale ||
        !(l.ascii && l.uniform && !l.dump && m_rows.grew_by_counting(i, l.text_size())))
        rows_changed_from(RowIndex::grown);
}

void ConsoleLines::replace_tail(std::size_t drop, std::string_view utf8,
                                std::span<const AttrRun> runs) {
    const std::size_t i = last();
    m_arrivals.start(i);
    // What shows now is not what arrived: the bytes are kept apart from here on.
    m_arrivals.keep_apart(i, shown(i));
    // No more than the line's text can be replaced. With 10 bytes of text and a drop of 3, 7 are
    // kept and the rows are worked out again from byte 7.
    drop = std::min(drop, m_ring.last().text_size());
    const std::size_t kept = m_ring.last().text_size() - drop;
    m_ring.replace_back(drop, utf8, runs);
    rows_changed_from(kept);
}

// Closes the line being written and starts the next. `shown_breaks` goes into the text and
// `breaks` is what the device sent; they differ when the console itself ends the line. The bytes
// are set apart before the shown break is added, or that break would pass for one that arrived.
void ConsoleLines::end_line(std::string_view shown_breaks, std::string_view breaks,
                            bool cr_in_text) {
    settle_rows();
    const std::size_t i = last();
    m_arrivals.start(i);
    // No byte of the device's ended it: the break shown did not arrive.
    if (breaks.empty())
        m_arrivals.keep_apart(i, shown(i));
    // The same bytes in the same order, only the CR counts as line break now.
    const LineRing::Line& l = m_ring.last();
    // A CR already shown as a character moves from the text into the line break: "ab\r" becomes
    // "ab", and the break passed in brings the CR back. The rows are counted again from byte 2,
    // where it stood.
    if (cr_in_text && l.text_size() > 0 && m_ring.text(l).back() == '\r') {
        m_ring.drop_back(1);
        m_rows.changed(i, l.text_size());
    }
    // The ring takes the break first, since the calls on m_arrivals below are given the shown text
    // with its break included.
    m_ring.end(shown_breaks);
    m_arrivals.end(i, breaks, shown(i));
    if (l.dump) {
        // Ended, its dump is made from its bytes when asked for.
        m_arrivals.drop_written_dump();
        m_arrivals.bytes_changed(i);
    } else {
        m_arrivals.settle(i, shown(i));
    }
    start_new_line();
}

// Gives an LF that came after a line ended by CR to that line, so that the two bytes are one
// break. Whatever arrived between them goes along, and the line being written is left empty. With
// no line before it there is nothing to join.
void ConsoleLines::join_break() {
    settle_rows();
    if (m_ring.size() < 2)
        return;
    const std::size_t done = last() - 1, now = last();
    if (m_ring[done].dump) {
        // The LF shows in the dump of the line the CR ended, with whatever came before it.
        const std::size_t at = m_arrivals.bytes(done, shown(done)).size();
        m_ring.changed_before_end(m_ring[now].chars + m_ring[done].chars);
        m_arrivals.take(done, shown(done), now, shown(now));
        m_arrivals.drop_written_dump();
        m_ring.empty_last();
        m_rows.changed(now, 0);
        m_arrivals.join_lf(done);
        const std::size_t bytes = m_arrivals.bytes_apart(done);
        // dump_size leaves out the LF that follows an ended line's rows, hence the one more.
        m_ring.set_dump_chars(done, m_arrivals.dump_size(done) + 1, bytes);
        set_dump_runs(done);
        m_rows.changed(done, m_arrivals.dump_kept_before(done, at));
        return;
    }
    m_ring.changed_before_end(0);
    // What arrived since the CR, the LF last, belongs to the line the CR ended.
    if (m_arrivals.same_as_shown(now)) {
        // The LF is in neither line's bytes here. If the ended line keeps its bytes apart it has
        // to be added to them; if not, the shown text is its bytes and gains the LF below.
        if (!m_arrivals.same_as_shown(done))
            m_arrivals.add(done, "\n", shown(done));
    } else {
        m_arrivals.take(done, shown(done), now, shown(now));
    }
    m_ring.join_lf_before_last();
    m_arrivals.join_lf(done);
    m_arrivals.settle(done, shown(done));
    m_arrivals.reset(now);
}

// Joins the same late LF when the CR is to stay visible as a character. The line being written is
// merged into the one the CR ended, and the result is ended anew, showing "\n" while "\r\n" is
// recorded as the device's break. One line goes and end_line adds one, so the count stays the
// same.
void ConsoleLines::join_break_as_text() {
    settle_rows();
    if (m_ring.size() < 2)
        return;
    const std::size_t done = last() - 1, now = last();
    // Asked before take(), which empties the line's record. When its bytes were those shown, the
    // LF is not among them and is added separately.
    const bool now_shown = m_arrivals.same_as_shown(now);
    m_arrivals.take(done, shown(done), now, shown(now));
    if (now_shown)
        m_arrivals.add(done, "\n", shown(done));
    const std::size_t cr = m_ring[done].text_size();
    m_ring.merge_last_into_the_one_before();
    m_rows.pop_back();
    m_arrivals.pop_back();
    m_rows.changed(done, cr);
    end_line("\n", "\r\n");
}

void ConsoleLines::set_arrival(std::int64_t time_ms, const Attributes& attrs,
                               std::uint64_t column) {
    m_arrivals.set_next(time_ms, attrs, column);
}

// Records bytes from the device. Nothing is stored while the line's bytes are those it shows and
// these show as they are, since the text already holds them; the line still takes its start time.
// A dump shows the bytes themselves, so there they are stored and the dump is written on from the
// first new one.
void ConsoleLines::arrive(std::string_view bytes, bool as_shown) {
    const std::size_t i = last();
    m_arrivals.start(i);
    if (m_arrivals.same_as_shown(i) && as_shown && !m_dump)
        return;
    const std::size_t at = m_arrivals.add(i, bytes, shown(i));
    if (m_dump && !bytes.empty())
        redump_written(at);
}

void ConsoleLines::redump_written(std::size_t from) {
    settle_rows();
    const std::size_t i = last();
    const LineRing::Line& l = m_ring.last();
    const std::size_t keep = m_arrivals.redump(i, from);
    // The characters from the first changed one to the end are reported: with 300 shown and 220
    // kept, the last 80. The minimum stops the subtraction from wrapping when the line showed less
    // than the part kept.
    m_ring.changed_before_end(l.chars - std::min<std::size_t>(keep, l.chars));
    const std::size_t bytes = m_arrivals.bytes_apart(i);
    const std::size_t chars = m_arrivals.dump_size(i);
    if (l.dump)
        m_ring.set_dump_chars(i, chars, bytes);
    else
        m_ring.reshow_as_dump(i, chars, bytes, false);
    set_dump_runs(i);
    m_rows.changed(i, keep);
}

void ConsoleLines::set_dump_runs(std::size_t i) {
    if (m_arrivals.sent(i).empty())
        return;
    m_arrivals.dump_runs(i, m_dump_runs);
    m_ring.set_runs(i, m_dump_runs);
}

void ConsoleLines::went_quiet() {
    m_arrivals.quiet(last(), shown(last()));
}

// The piece is recorded first, against the shown text as it was before the piece joins it. In a
// dump it appears as rows of its own, so its text is not appended.
void ConsoleLines::add_sent(std::string_view bytes, std::string_view text) {
    settle_rows();
    const std::size_t i = last();
    m_arrivals.start(i);
    const std::size_t at = m_arrivals.add_sent(i, bytes, shown(i));
    if (m_dump) {
        redump_written(at);
        return;
    }
    m_ring.append(text, sent_text::look());
    m_rows.changed(i);
}

// Ends the line on the console's account, with a break that shows but did not arrive. The last
// `held` bytes are taken back first and arrive again on the new line, after the sequence it starts
// inside has been recorded; they are passed as not shown, so they are kept apart.
void ConsoleLines::end_sent_line(std::size_t held, std::string_view sequence) {
    settle_rows();
    const std::size_t i = last();
    const std::string tail = held > 0 ? m_arrivals.take_back(i, held) : std::string();
    // The bytes left now end where the held ones began, so the dump is written again from there
    // and loses their rows.
    if (!tail.empty() && m_ring.last().dump)
        redump_written(m_arrivals.bytes_apart(i));
    end_line("\n", "");
    carry_in(sequence);
    if (!tail.empty())
        arrive(tail, false);
}

void ConsoleLines::start_afresh() {
    m_arrivals.start_afresh(last(), shown(last()));
}

void ConsoleLines::carry_in(std::string_view sequence) {
    m_arrivals.carry_in(last(), sequence, shown(last()));
}

void ConsoleLines::reshow(std::uint64_t number, std::string_view text,
                          std::span<const AttrRun> runs, std::string_view breaks, bool dump) {
    settle_rows();
    const std::size_t i = index(number);
    // Lines are shown anew all at once; where exactly does not matter.
    m_ring.changed_everywhere();
    m_arrivals.keep_apart(i, shown(i));
    const LineRing::Line& l = m_ring[i];
    // Read before the line is shown anew, which changes what `l` refers to. A line of 100
    // characters and 100 bytes still counts 100 as a dump, though the dump itself is some four
    // times as long.
    const std::size_t counted = l.dump ? l.counted : l.chars;
    if (dump) {
        // A dump counts no more than the line did before, so that showing it so drops no line.
        const std::size_t bytes = m_arrivals.bytes_apart(i);
        if (i == last())
            m_arrivals.redump(i, 0);
        else
            m_arrivals.bytes_changed(i);
        m_ring.reshow_as_dump(i, m_arrivals.dump_size(i), std::min(counted, bytes),
                              !breaks.empty());
        set_dump_runs(i);
    } else {
        if (l.dump && i == last())
            m_arrivals.drop_written_dump();
        m_ring.reshow(i, text, runs, breaks);
        m_arrivals.settle(i, shown(i));
    }
    m_rows.changed(i, 0);
}

void ConsoleLines::trim() {
    settle_rows();
    const Limits& limits = m_ring.limits();
    const auto max_chars = static_cast<std::size_t>(limits.max_chars);
    // The line being written, which may be all edits and no text, keeps its newest bytes (half
    // of what it may keep, once it has more), and older lines go whole. A dump of them is
    // written again from its new start, which also holds it within the limit.
    const std::size_t i = last();
    if (m_arrivals.bytes_apart(i) > limits.written_line_bytes()) {
        // With a limit of 1000 bytes, a line holding 1001 loses 501 and keeps 500. Cutting to half
        // leaves room for as much again, so a long line is not cut at each new piece.
        m_arrivals.cut_front(i, m_arrivals.bytes_apart(i) - limits.written_line_bytes() / 2, false);
        if (m_ring.last().dump)
            redump_written(0);
    }
    // The one more is the line being written, which does not count towards max_lines.
    while (m_ring.size() > static_cast<std::size_t>(limits.max_lines) + 1)
        drop_front_line();
    while (m_ring.counted_chars() > max_chars) {
        // Whole lines go; only the oldest line, when it alone is longer than the scrollback and
        // what follows it fits, loses no more than its oldest rows. A dump goes whole.
        const LineRing::Line& front = m_ring[0];
        if (front.dump && m_ring.size() == 1)
            break;
        const std::size_t counted = m_ring.counted_chars();
        const bool alone_over =
            !front.dump && front.chars > max_chars && counted - front.chars < max_chars;
        // For a limit of 1000, an oldest line of 1200 characters with 100 after it must lose at
        // least 300. When it is the one line left, cut_front_rows does not refuse, and a lone dump
        // has left the loop above, so the line being written is never dropped here.
        if ((m_ring.size() == 1 || alone_over) && cut_front_rows(counted - max_chars))
            break;
        drop_front_line();
    }
    while (m_arrivals.bytes_apart() > limits.arrived_bytes() && m_ring.size() > 1)
        drop_front_line();
}

// Cuts at least `at_least` characters from the oldest line, up to a row's end. Returns false with
// nothing changed when that would take all the text of an ended line; the caller then drops the
// line whole.
bool ConsoleLines::cut_front_rows(std::size_t at_least) {
    settle_rows();
    // Whole rows, so the rows that stay keep their wrapping (and the view stays still for whoever
    // reads them).
    const auto [bytes, chars] = m_rows.row_boundary_after(at_least);
    // A line ended is dropped rather than kept as its line break alone.
    if (bytes == m_ring[0].text_size() && m_ring.size() > 1)
        return false;
    const std::uint64_t rows_before = m_rows.rows_of(0);
    m_ring.cut_front(bytes, chars);
    // What arrived is what is shown, and goes with it.
    if (m_arrivals.same_as_shown(0))
        m_arrivals.cut_front(0, bytes, true);
    m_rows.cut_front(bytes, chars);
    m_dropped_rows += rows_before - m_rows.rows_of(0);
    m_cut_bytes += bytes;
    return true;
}

void ConsoleLines::drop_front_line() {
    settle_rows();
    m_dropped_rows += m_rows.rows_of(0);
    m_ring.pop_front();
    m_rows.pop_front();
    m_arrivals.pop_front();
    // The count is of bytes cut from the line that is now gone; the next oldest has lost none.
    m_cut_bytes = 0;
}

// Hands over the count and sets it to zero, so that a dropped row is reported once.
std::uint64_t ConsoleLines::take_dropped_rows() {
    return std::exchange(m_dropped_rows, 0);
}

std::size_t ConsoleLines::take_cut_bytes() {
    return std::exchange(m_cut_bytes, 0);
}

void ConsoleLines::set_columns(int columns) {
    settle_rows();
    // A width below one column is raised to 1. The rows are wrapped again only when the width
    // differs.
    columns = std::max(columns, 1);
    if (columns != m_rows.columns())
        m_rows.set_columns(columns);
}

std::vector<ConsoleLines::Row> ConsoleLines::rows(std::uint64_t first, std::size_t count) const {
    settle_rows();
    std::vector<Row> out;
    for (const RowIndex::Row& row : m_rows.rows(first, count))
        out.push_back({first_line() + row.line, row.begin, row.end, row.head});
    return out;
}

std::uint64_t ConsoleLines::row_of(TextPos pos) const {
    settle_rows();
    pos = clamp(pos);
    return m_rows.row_of(index(pos.line), pos.byte);
}

TextPos ConsoleLines::clamp(TextPos pos) const {
    if (pos.line < first_line())
        return begin();
    if (pos.line >= first_line() + line_count())
        return end();
    const std::size_t i = index(pos.line);
    const LineRing::Line& l = m_ring[i];
    // Past its break a position belongs to the next line: in "ab\n", byte 3 becomes byte 0 of the
    // line after, while byte 2 stays. There is a next line, as end_line starts one after each it
    // closes.
    if (pos.byte >= l.size() && l.breaks)
        return TextPos{pos.line + 1, 0};
    if (pos.byte > l.size())
        return end();
    if (l.ascii)
        return pos;
    // Inside a character of several bytes the position moves back to its first: byte 1 of a
    // two-byte "é" becomes 0.
    const std::string_view text = shown(i);
    while (pos.byte > 0 && pos.byte < text.size() && !utf8::is_lead(text[pos.byte]))
        --pos.byte;
    return pos;
}

TextPos ConsoleLines::next_char(TextPos pos) const {
    pos = clamp(pos);
    const std::size_t i = index(pos.line);
    const LineRing::Line& l = m_ring[i];
    if (pos.byte < l.text_size() && l.ascii)
        return {pos.line, pos.byte + 1};
    if (pos.byte < l.text_size()) {
        // clamp has put the position on a character's first byte, from which g_utf8_next_char
        // reads the length.
        const char* text = shown(i).data();
        return {pos.line, static_cast<std::size_t>(g_utf8_next_char(text + pos.byte) - text)};
    }
    return pos.line + 1 < first_line() + line_count() ? TextPos{pos.line + 1, 0} : end();
}

// At a line's start it goes to the end of the text before, ahead of the break, so CR LF is one
// step back, as it is one step on for next_char. At the very first position it stays.
TextPos ConsoleLines::prev_char(TextPos pos) const {
    pos = clamp(pos);
    if (pos.byte == 0)
        return pos.line > first_line()
                   ? TextPos{pos.line - 1, m_ring[index(pos.line - 1)].text_size()}
                   : pos;
    const std::size_t i = index(pos.line);
    if (m_ring[i].ascii)
        return {pos.line, pos.byte - 1};
    const std::string_view text = shown(i);
    do
        --pos.byte;
    while (pos.byte > 0 && !utf8::is_lead(text[pos.byte]));
    return pos;
}

// Counts in characters, not bytes. In a line "é\r\n", byte 3 lies after two characters: one of
// text, plus 3 - 2 = 1 of the break.
std::size_t ConsoleLines::offset_of(TextPos pos) const {
    settle_rows();
    if (pos.line < first_line())
        return 0;
    if (pos.line >= first_line() + line_count())
        return char_count();
    const std::size_t i = index(pos.line);
    const LineRing::Line& l = m_ring[i];
    const std::size_t byte = std::min(pos.byte, l.size());
    // Each byte of a line break is a character of its own.
    const std::size_t in_line = byte <= l.text_size() ? m_rows.chars_before(i, byte)
                                                      : l.text_chars() + (byte - l.text_size());
    return m_ring.chars_before(i) + in_line;
}

// The way back from offset_of: in "é\r\n", character 2 is past the one of text, so its byte is 2 +
// (2 - 1) = 3. An offset beyond the line's end gives its end.
TextPos ConsoleLines::pos_at_offset(std::size_t offset) const {
    settle_rows();
    const std::size_t i = m_ring.line_at_offset(offset);
    const LineRing::Line& l = m_ring[i];
    const std::size_t in_line = offset - std::min(offset, m_ring.chars_before(i));
    const std::size_t byte = in_line < l.text_chars()
                                 ? m_rows.byte_of_char(i, in_line)
                                 : std::min(l.text_size() + (in_line - l.text_chars()), l.size());
    return {first_line() + i, byte};
}

std::string ConsoleLines::text() const {
    std::string out;
    out.reserve(byte_count());
    for (std::size_t i = 0; i < line_count(); ++i)
        out += shown(i);
    return out;
}

std::string ConsoleLines::text(TextPos from, TextPos to) const {
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    std::string out;
    for (std::uint64_t n = from.line; n <= to.line; ++n) {
        const std::string_view bytes = shown(index(n));
        const std::size_t b = n == from.line ? from.byte : 0;
        const std::size_t e = n == to.line ? to.byte : bytes.size();
        out.append(bytes.substr(b, e - b));
    }
    return out;
}

} // namespace vantle
