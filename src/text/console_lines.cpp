// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/console_lines.hpp"

#include "text/cells.hpp"
#include "text/hex_dump.hpp"
#include "text/release_capacity.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <glib.h>
#include <utility>

namespace vantle {

namespace {

// Byte offset of character `n` of `s`, which holds `chars` characters.
std::size_t byte_of_char(std::string_view s, std::size_t chars, std::size_t n) {
    if (n >= chars)
        return s.size();
    // From whichever end is nearer: the rows drawn are mostly near the end of a long line.
    const char* p = n <= chars / 2 ? g_utf8_offset_to_pointer(s.data(), static_cast<glong>(n))
                                   : g_utf8_offset_to_pointer(s.data() + s.size(),
                                                              -static_cast<glong>(chars - n));
    return static_cast<std::size_t>(p - s.data());
}

constexpr std::string_view break_names[] = {"", "\n", "\r", "\r\n"};

std::uint8_t break_code(std::string_view breaks) {
    for (std::uint8_t i = 0; i < std::size(break_names); ++i)
        if (breaks == break_names[i])
            return i;
    return 0;
}

// Marks past the first `cut` bytes, counted from there.
void cut_marks_front(std::unique_ptr<std::vector<ConsoleLines::MarkAt>>& kept, std::size_t cut) {
    if (!kept)
        return;
    std::vector<ConsoleLines::MarkAt>& marks = *kept;
    std::erase_if(marks, [&](const ConsoleLines::MarkAt& m) { return m.at <= cut; });
    if (marks.empty()) {
        kept.reset();
        return;
    }
    for (ConsoleLines::MarkAt& m : marks)
        m.at -= static_cast<std::uint32_t>(cut);
}

// A line in the default look throughout has no runs.
// After a cut from the front, when at most half of the room is used: a line cut again and again
// as it grows reallocates now and then, not at each cut.
template <typename Container> void fit_after_cut(Container& c) {
    fit(c, c.size() + 64);
}

void drop_default_runs(std::vector<AttrRun>& runs) {
    if (runs.size() == 1 && runs.front().attrs == Attributes{})
        runs.clear();
}

// The room of a dropped line is kept for a new one up to so many lines, and only when it is no
// more than an ordinary line's.
constexpr std::size_t max_spare_lines = 512;
constexpr std::size_t max_spare_room = 1024;

} // namespace

void ConsoleLines::Line::reset() {
    bytes.clear();
    runs.clear();
    chars = 0;
    breaks = 0;
    ascii = uniform = true;
    rows = 1;
    starts.clear();
    starts_columns = 0;
    starts_through = 0;
    starts_column = 0;
    raw_is_bytes = true;
    raw_cut = false;
    timed = false;
    device_breaks = 0;
    raw.clear();
    body_end = 0;
    time_ms = 0;
    start = Attributes{};
    marks.reset();
    carried.reset();
    dump = false;
    made = false;
    counted = 0;
}

void ConsoleLines::start_new_line() {
    if (m_spare.empty()) {
        m_lines.emplace_back();
    } else {
        m_lines.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
    }
}

void ConsoleLines::set_limits(const Limits& limits) {
    m_limits = limits;
    trim();
}

void ConsoleLines::clear() {
    m_first += m_lines.size(); // positions on the old lines are gone
    m_chars_gone += m_chars;
    m_changed_from = std::min(m_changed_from, m_chars_gone);
    // Not assign(1, Line{}), which copies into the first line and keeps its room, megabytes for
    // a line alone over the limit.
    m_lines.clear();
    m_lines.emplace_back();
    for (MadeDump& made : m_made)
        release(made.text);
    m_chars = m_bytes = m_raw_bytes = m_dump_excess = 0;
    m_cut_bytes = 0;
    m_dropped_rows += m_rows;
    m_rows = 1;
}

TextPos ConsoleLines::end() const {
    return {m_first + m_lines.size() - 1, m_lines.back().size()};
}

std::string_view ConsoleLines::line_text(std::uint64_t number) const {
    const Line& l = line(number);
    return shown(l).substr(0, l.text_size());
}

std::string_view ConsoleLines::line_breaks(std::uint64_t number) const {
    const Line& l = line(number);
    return shown(l).substr(l.text_size());
}

std::string_view ConsoleLines::raw(std::uint64_t number) const {
    return line(number).raw_bytes();
}

std::size_t ConsoleLines::raw_body_end(std::uint64_t number) const {
    const Line& l = line(number);
    return &l == &m_lines.back() ? l.raw_bytes().size() : l.body_end;
}

std::span<const ConsoleLines::MarkAt> ConsoleLines::marks(std::uint64_t number) const {
    const Line& l = line(number);
    if (!l.marks)
        return {};
    return *l.marks;
}

std::string_view ConsoleLines::carried(std::uint64_t number) const {
    const Line& l = line(number);
    return l.carried ? std::string_view(*l.carried) : std::string_view();
}

void ConsoleLines::carry_in(std::string_view sequence) {
    Line& l = last();
    if (!l.raw_bytes().empty() || l.marks)
        return; // the line has started: what it starts in is known
    if (sequence.empty())
        l.carried.reset();
    else
        l.carried = std::make_unique<std::string>(sequence);
}

std::string_view ConsoleLines::device_breaks(std::uint64_t number) const {
    return break_names[line(number).device_breaks];
}

void ConsoleLines::append(std::string_view utf8) {
    while (!utf8.empty()) {
        // CR LF split across two appends is still one line break.
        if (utf8.front() == '\n' && last().bytes.empty() && m_lines.size() > 1) {
            const Line& done = m_lines[m_lines.size() - 2];
            if (done.breaks == 1 && shown(done).back() == '\r') {
                join_break();
                utf8.remove_prefix(1);
                continue;
            }
        }
        const std::size_t cut = utf8.find_first_of("\r\n");
        append(utf8.substr(0, cut), Attributes{});
        if (cut == std::string_view::npos)
            break;
        const bool crlf = utf8[cut] == '\r' && cut + 1 < utf8.size() && utf8[cut + 1] == '\n';
        end_line(utf8.substr(cut, crlf ? 2 : 1));
        utf8.remove_prefix(cut + (crlf ? 2 : 1));
    }
    trim();
}

void ConsoleLines::append(std::string_view utf8, const Attributes& attrs) {
    if (utf8.empty())
        return;
    Line& l = last();
    start_arrival(l);
    changed_before_end(0);
    const std::size_t at = l.text_size();
    add_to_last(utf8);
    if (l.runs.empty() && attrs == Attributes{})
        return;
    if (l.runs.empty() && at > 0)
        l.runs.push_back({0, static_cast<std::uint32_t>(at), Attributes{}});
    append_run(l.runs, at, utf8.size(), attrs);
}

void ConsoleLines::replace_tail(std::size_t drop, std::string_view utf8,
                                std::span<const AttrRun> runs) {
    Line& l = last();
    start_arrival(l);
    // What shows now is not what arrived: the bytes are kept apart from here on.
    keep_raw_apart(l);
    drop_from_last(std::min(drop, l.text_size()));
    const std::size_t at = l.text_size();
    add_to_last(utf8);
    const bool looks = std::any_of(runs.begin(), runs.end(),
                                   [](const AttrRun& r) { return r.attrs != Attributes{}; });
    if (l.runs.empty() && !looks)
        return;
    if (l.runs.empty() && at > 0)
        l.runs.push_back({0, static_cast<std::uint32_t>(at), Attributes{}});
    std::size_t covered = 0;
    for (const AttrRun& run : runs) {
        const std::size_t start = std::min<std::size_t>(run.start, utf8.size());
        const std::size_t length = std::min<std::size_t>(run.length, utf8.size() - start);
        if (length > 0)
            append_run(l.runs, at + start, length, run.attrs);
        covered = start + length;
    }
    if (covered < utf8.size())
        append_run(l.runs, at + covered, utf8.size() - covered, Attributes{});
    drop_default_runs(l.runs);
}

// The last `bytes` bytes of the text of the line being written go.
void ConsoleLines::drop_from_last(std::size_t bytes) {
    if (bytes == 0)
        return;
    Line& l = last();
    const std::size_t keep = l.text_size() - bytes;
    const std::size_t chars = utf8::count_chars(std::string_view(l.bytes).substr(keep));
    changed_before_end(chars);
    l.bytes.resize(keep);
    l.chars -= chars;
    m_chars -= chars;
    m_bytes -= bytes;
    cut_runs_back(l.runs, keep);
    drop_default_runs(l.runs);
    // The row starts before the change still hold; the wrapping goes on from the last of them.
    if (!l.uniform) {
        const auto kept = std::lower_bound(l.starts.begin() + 1, l.starts.end(), keep);
        l.starts.erase(kept, l.starts.end());
        l.starts_through = l.starts.back();
        l.starts_column = 0;
    }
    const std::uint64_t rows_before = l.rows;
    l.rows = rows_of(l);
    m_rows -= rows_before - l.rows;
}

void ConsoleLines::end_line(std::string_view shown_breaks, std::string_view breaks,
                            bool cr_in_text) {
    Line& l = last();
    start_arrival(l);
    // The same bytes in the same order, only the CR counts as line break now.
    if (cr_in_text && l.text_size() > 0 && l.bytes.back() == '\r')
        drop_from_last(1);
    changed_before_end(0);
    // No byte of the device's ended it: the break shown did not arrive.
    if (breaks.empty())
        keep_raw_apart(l);
    l.bytes.append(shown_breaks);
    l.breaks = static_cast<std::uint8_t>(shown_breaks.size());
    l.chars += shown_breaks.size();
    m_chars += shown_breaks.size();
    m_bytes += shown_breaks.size();
    if (l.dump)
        m_dump_excess += shown_breaks.size();
    l.device_breaks = break_code(breaks);
    // The byte that ended it is the last that arrived, unless the stream started afresh; a CR
    // that waited for it began its break.
    const std::string_view raw = l.raw_bytes();
    l.body_end = raw.empty() || breaks.empty() ? raw.size() : raw.size() - 1;
    if (breaks == "\r\n" && l.body_end > 0)
        l.body_end = std::min<std::size_t>(l.body_end, raw.rfind('\r', l.body_end - 1));
    settle_raw(l);
    // Ended, it grows no more. A little slack, so that lines of one length, the usual flood,
    // find room enough in the spare lines they reuse and allocate nothing.
    fit(l.bytes, 32);
    start_new_line();
    make_on_demand(l);
    ++m_rows;
}

void ConsoleLines::join_break() {
    if (m_lines.size() < 2)
        return;
    Line& done = m_lines[m_lines.size() - 2];
    Line& now = last();
    if (done.dump) {
        // The LF shows in the dump of the line the CR ended, with whatever came before it.
        keep_made(done);
        changed_before_end(now.chars + done.chars);
        count_line(now, -1);
        const std::size_t at = done.raw_is_bytes ? done.bytes.size() : done.raw.size();
        take_arrivals(done, now);
        now.reset();
        count_line(now, 1);
        done.device_breaks = break_code("\r\n");
        redump(done, at, done.raw.size(), 0);
        make_on_demand(done);
        return;
    }
    changed_before_end(0);
    // What arrived since the CR, the LF last, belongs to the line the CR ended.
    if (now.raw_is_bytes && !done.raw_is_bytes) {
        done.raw.push_back('\n');
        ++m_raw_bytes;
    } else if (!now.raw_is_bytes) {
        take_arrivals(done, now);
    }
    done.bytes.push_back('\n');
    done.breaks = 2;
    ++done.chars;
    ++m_chars;
    ++m_bytes;
    done.device_breaks = break_code("\r\n");
    settle_raw(done);
    now.reset();
}

void ConsoleLines::join_break_as_text() {
    if (m_lines.size() < 2)
        return;
    changed_before_end(last().chars + 1);
    Line now = std::move(last());
    count_line(now, -1);
    m_lines.pop_back();
    Line& l = last();
    keep_made(l);
    take_arrivals(l, now);
    if (now.raw_is_bytes) {
        l.raw.push_back('\n');
        ++m_raw_bytes;
    }
    // Its CR is text now, and the line is written on.
    const std::uint64_t rows_before = l.rows;
    l.breaks = 0;
    l.rows = rows_of(l);
    m_rows += l.rows - rows_before;
    add_to_last(now.bytes);
    end_line("\n", "\r\n");
}

void ConsoleLines::set_arrival(std::int64_t time_ms, const Attributes& attrs) {
    m_arrival_time = time_ms;
    m_arrival_attrs = attrs;
}

void ConsoleLines::start_arrival(Line& l) {
    if (l.timed)
        return;
    l.timed = true;
    l.time_ms = m_arrival_time;
    l.start = m_arrival_attrs;
}

void ConsoleLines::arrive(std::string_view bytes, bool as_shown) {
    Line& l = last();
    start_arrival(l);
    if (l.raw_is_bytes && as_shown && !m_dump)
        return;
    keep_raw_apart(l);
    // Room to spare for the LF that may join a CR, and for what follows.
    if (l.raw.capacity() < l.raw.size() + bytes.size() + 1)
        l.raw.reserve(std::max(2 * l.raw.capacity(), l.raw.size() + bytes.size() + 8));
    const std::size_t at = l.raw.size();
    l.raw.append(bytes);
    m_raw_bytes += bytes.size();
    if (m_dump && !bytes.empty())
        redump(l, at, l.raw.size(), 0);
}

void ConsoleLines::redump(Line& l, std::size_t from, std::size_t counted, std::size_t chars_after) {
    keep_made(l);
    // The rows before that of `from` are whole and stay, but for the row break after the last.
    const std::size_t row = from / hex_dump::row_bytes;
    const std::size_t keep = row > 0 ? hex_dump::row_start(row) - 1 : 0;
    const bool ended = l.breaks > 0;
    changed_before_end(chars_after + l.chars - std::min<std::size_t>(keep, l.chars));
    count_line(l, -1);
    l.bytes.resize(std::min(keep, l.bytes.size()));
    const std::string_view raw = l.raw_bytes();
    const std::size_t first = row * hex_dump::row_bytes;
    if (first < raw.size()) {
        if (keep > 0)
            l.bytes.push_back('\n');
        hex_dump::append_rows(raw.substr(first), l.bytes);
    }
    if (ended)
        l.bytes.push_back('\n');
    l.breaks = ended ? 1 : 0;
    l.chars = l.bytes.size();
    l.ascii = true;
    l.uniform = false;
    l.runs.clear();
    l.dump = true;
    l.counted = std::min<std::size_t>(counted, l.chars);
    // The row starts within the rows kept still hold; the wrapping goes on from the last.
    if (!l.starts.empty()) {
        const auto kept = std::upper_bound(l.starts.begin() + 1, l.starts.end(), keep);
        l.starts.erase(kept, l.starts.end());
        l.starts_through = l.starts.back();
        l.starts_column = 0;
    }
    l.rows = rows_of(l);
    count_line(l, 1);
    if (from == 0)
        fit_after_cut(l.bytes);
}

void ConsoleLines::mark(Mark mark) {
    Line& l = last();
    if (l.raw_bytes().empty() && !l.carried)
        return; // before the line's first byte: nothing of it to show otherwise
    keep_raw_apart(l);
    const MarkAt at{static_cast<std::uint32_t>(l.raw.size()), mark};
    if (!l.marks)
        l.marks = std::make_unique<std::vector<MarkAt>>();
    if (l.marks->empty() || l.marks->back() != at)
        l.marks->push_back(at);
}

// What arrived for `from` goes on at the end of what arrived for `to`, its marks with it. The
// bytes `from` kept apart are counted already, and now count for `to`: `from` goes, or is emptied.
void ConsoleLines::take_arrivals(Line& to, const Line& from) {
    keep_raw_apart(to);
    const std::size_t at = to.raw.size();
    const std::string_view more = from.raw_bytes();
    to.raw.append(more);
    if (from.marks && !to.marks)
        to.marks = std::make_unique<std::vector<MarkAt>>();
    if (from.marks)
        for (const MarkAt& m : *from.marks)
            to.marks->push_back({static_cast<std::uint32_t>(at + m.at), m.mark});
    if (from.raw_is_bytes)
        m_raw_bytes += more.size();
}

// From now on the bytes that arrived are not those shown: a copy of what arrived so far, which is
// what shows.
void ConsoleLines::keep_raw_apart(Line& l) {
    if (!l.raw_is_bytes)
        return;
    l.raw.assign(l.bytes);
    l.raw_is_bytes = false;
    m_raw_bytes += l.raw.size();
}

// An ended line whose bytes show as they came keeps them once.
void ConsoleLines::settle_raw(Line& l) {
    if (l.raw_is_bytes)
        return;
    if (l.raw == l.bytes) {
        m_raw_bytes -= l.raw.size();
        release(l.raw);
        l.raw_is_bytes = true;
    } else {
        fit(l.raw, 32);
    }
}

void ConsoleLines::cut_raw_front(Line& l, std::size_t bytes) {
    // Not inside a character, where the bytes are UTF-8.
    while (bytes < l.raw.size() && utf8::is_continuation(l.raw[bytes]))
        ++bytes;
    l.raw.erase(0, bytes);
    l.carried.reset(); // it led the bytes that are gone
    fit_after_cut(l.raw);
    m_raw_bytes -= bytes;
    cut_marks_front(l.marks, bytes);
    l.body_end -= std::min<std::size_t>(l.body_end, bytes);
    l.raw_cut = true;
}

void ConsoleLines::reshow(std::uint64_t number, std::string_view text,
                          std::span<const AttrRun> runs, std::string_view breaks, bool dump) {
    Line& l = m_lines[number - m_first];
    // Lines are shown anew all at once; where exactly does not matter.
    m_changed_from = std::min(m_changed_from, m_chars_gone);
    keep_raw_apart(l);
    const std::size_t counted = l.dump ? l.counted : l.chars;
    count_line(l, -1);
    l.made = false;
    l.bytes.assign(text);
    l.bytes.append(breaks);
    l.breaks = static_cast<std::uint8_t>(breaks.size());
    l.chars = breaks.size();
    l.ascii = l.uniform = true;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        ++l.chars;
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80)
            l.ascii = false;
        if (l.uniform && (c == '\t' || (dump && c == '\n') ||
                          (c >= 0x80 && cell_width(g_utf8_get_char(p), 0) != 1)))
            l.uniform = false;
    }
    // A dump counts no more than the line did before, so that showing it so drops no line.
    l.dump = dump;
    l.counted = dump ? std::min(counted, l.raw.size()) : 0;
    l.runs.assign(runs.begin(), runs.end());
    drop_default_runs(l.runs);
    l.starts.clear();
    l.starts_columns = 0;
    l.rows = rows_of(l);
    count_line(l, 1);
    fit(l.bytes, 32);
    fit(l.runs, 0);
    fit(l.starts, 0);
    if (l.raw == l.bytes) {
        m_raw_bytes -= l.raw.size();
        release(l.raw);
        l.raw_is_bytes = true;
    }
    make_on_demand(l);
}

void ConsoleLines::make_on_demand(Line& l) {
    if (!l.dump || l.made || l.raw_is_bytes || l.breaks == 0 || &l == &m_lines.back())
        return;
    l.made = true;
    l.stamp = m_next_stamp++;
    release(l.bytes);
}

void ConsoleLines::keep_made(Line& l) {
    if (!l.made)
        return;
    l.bytes.assign(shown(l));
    l.made = false;
}

std::string_view ConsoleLines::shown(const Line& l) const {
    if (!l.made)
        return l.bytes;
    for (const MadeDump& made : m_made)
        if (made.line == &l && made.stamp == l.stamp)
            return made.text;
    MadeDump& made = m_made[m_made_next];
    m_made_next = (m_made_next + 1) % m_made.size();
    // A string of its own each time, so that one long line's dump is not kept as room.
    std::string text;
    text.reserve(l.chars);
    hex_dump::append_rows(l.raw, text);
    text.append(l.breaks, '\n');
    made = {&l, l.stamp, std::move(text)};
    return made.text;
}

void ConsoleLines::changed_before_end(std::size_t chars) {
    m_changed_from = std::min<std::uint64_t>(m_changed_from, m_chars_gone + m_chars - chars);
}

std::uint64_t ConsoleLines::take_changed_from() {
    return std::exchange(m_changed_from, unchanged);
}

// The line's share of the counts, added or taken away.
void ConsoleLines::count_line(const Line& l, int sign) {
    const std::size_t excess = l.dump ? l.chars - l.counted : 0;
    if (sign > 0) {
        m_dump_excess += excess;
        m_chars += l.chars;
        m_bytes += l.size();
        m_rows += l.rows;
    } else {
        m_dump_excess -= excess;
        m_chars -= l.chars;
        m_bytes -= l.size();
        m_rows -= l.rows;
    }
}

void ConsoleLines::add_to_last(std::string_view piece) {
    if (piece.empty())
        return;
    Line& l = last();
    const std::uint64_t rows_before = l.rows;
    const std::size_t chars_before = l.chars;
    const bool ascii = std::all_of(piece.begin(), piece.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        l.uniform = l.uniform && piece.find('\t') == std::string_view::npos;
        l.chars += piece.size();
    } else {
        l.ascii = false;
        // Each character's width matters only until one is not a single cell.
        const char* p = piece.data();
        const char* end = p + piece.size();
        while (l.uniform && p < end) {
            const std::size_t n = utf8::length(static_cast<unsigned char>(*p));
            const char32_t c = utf8::decode(p, n);
            l.uniform = c != '\t' && cell_width(c, 0) == 1;
            ++l.chars;
            p += n;
        }
        l.chars += utf8::count_chars(std::string_view(p, static_cast<std::size_t>(end - p)));
    }
    l.bytes.append(piece);
    m_chars += l.chars - chars_before;
    m_bytes += piece.size();
    l.rows = rows_of(l);
    m_rows += l.rows - rows_before;
}

void ConsoleLines::trim() {
    const auto max_chars = static_cast<std::size_t>(m_limits.max_chars);
    // The bytes kept apart: the line being written, which may be all edits and no text, keeps
    // its newest (half of them once it has more than a quarter of all), and older lines go
    // whole. A dump of them is written again from its new start, which also holds it within the
    // limit.
    const std::size_t raw_limit = 2 * max_chars;
    Line& l = last();
    if (!l.raw_is_bytes && l.raw.size() > raw_limit / 4) {
        cut_raw_front(l, l.raw.size() - raw_limit / 8);
        if (l.dump)
            redump(l, 0, l.raw.size(), 0);
    }
    while (m_lines.size() > static_cast<std::size_t>(m_limits.max_lines) + 1)
        drop_front_line();
    while (counted_chars() > max_chars) {
        // Whole lines go; only the oldest line, when it alone is longer than the scrollback and
        // what follows it fits, loses no more than its oldest rows. A dump goes whole.
        const Line& front = m_lines.front();
        if (front.dump && m_lines.size() == 1)
            break;
        const std::size_t counted = counted_chars();
        const bool alone_over =
            !front.dump && front.chars > max_chars && counted - front.chars < max_chars;
        if ((m_lines.size() == 1 || alone_over) && cut_front_rows(counted - max_chars))
            break;
        drop_front_line();
    }
    while (m_raw_bytes > raw_limit && m_lines.size() > 1)
        drop_front_line();
}

bool ConsoleLines::cut_front_rows(std::size_t at_least) {
    // Whole rows, so the rows that stay keep their wrapping (and the view stays still for whoever
    // reads them).
    Line& l = m_lines.front();
    keep_made(l);
    std::size_t bytes = 0;
    std::size_t chars = 0;
    if (l.uniform) {
        const auto columns = static_cast<std::size_t>(m_columns);
        chars = std::min((at_least + columns - 1) / columns * columns, l.text_chars());
        bytes = l.ascii ? chars : byte_of_char(l.bytes, l.chars, chars);
    } else {
        update_starts(l);
        const std::size_t from = byte_of_char(l.bytes, l.chars, at_least);
        const auto first_kept = std::lower_bound(l.starts.begin(), l.starts.end(), from);
        bytes = first_kept == l.starts.end() ? l.text_size() : *first_kept;
        chars = utf8::count_chars(std::string_view(l.bytes).substr(0, bytes));
    }
    // A line ended is dropped rather than kept as its line break alone.
    if (bytes == l.text_size() && m_lines.size() > 1)
        return false;
    if (!l.uniform) {
        const auto first_kept = std::lower_bound(l.starts.begin(), l.starts.end(), bytes);
        l.starts.erase(l.starts.begin(), first_kept);
        for (std::uint32_t& start : l.starts)
            start -= bytes;
        if (l.starts.empty() || l.starts.front() != 0)
            l.starts.insert(l.starts.begin(), 0);
        l.starts_through -= bytes;
        if (l.starts_through == 0)
            l.starts_column = 0;
    }
    l.bytes.erase(0, bytes);
    fit_after_cut(l.bytes);
    fit_after_cut(l.starts);
    cut_runs_front(l.runs, bytes);
    drop_default_runs(l.runs);
    if (l.raw_is_bytes) {
        // What arrived is what is shown, and goes with it.
        cut_marks_front(l.marks, bytes);
        l.body_end -= std::min<std::size_t>(l.body_end, bytes);
        l.raw_cut = true;
        l.carried.reset();
    }
    l.chars -= chars;
    m_chars -= chars;
    m_chars_gone += chars;
    m_bytes -= bytes;
    m_cut_bytes += bytes;
    const std::uint64_t rows_before = l.rows;
    l.rows = rows_of(l);
    m_rows -= rows_before - l.rows;
    m_dropped_rows += rows_before - l.rows;
    return true;
}

void ConsoleLines::drop_front_line() {
    Line& l = m_lines.front();
    count_line(l, -1);
    m_chars_gone += l.chars;
    m_raw_bytes -= l.raw_is_bytes ? 0 : l.raw.size();
    m_dropped_rows += l.rows;
    if (m_spare.size() < max_spare_lines && l.bytes.capacity() <= max_spare_room &&
        l.raw.capacity() <= max_spare_room) {
        l.reset();
        m_spare.push_back(std::move(l));
    }
    m_lines.pop_front();
    ++m_first;
    m_cut_bytes = 0;
}

std::uint64_t ConsoleLines::take_dropped_rows() {
    return std::exchange(m_dropped_rows, 0);
}

std::size_t ConsoleLines::take_cut_bytes() {
    return std::exchange(m_cut_bytes, 0);
}

void ConsoleLines::set_columns(int columns) {
    columns = std::max(columns, 1);
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_rows = 0;
    for (Line& l : m_lines) {
        l.rows = rows_of(l);
        m_rows += l.rows;
    }
}

std::uint64_t ConsoleLines::rows_of(const Line& l) const {
    if (l.text_chars() == 0)
        return 1;
    if (l.uniform)
        return (l.text_chars() + m_columns - 1) / m_columns;
    update_starts(l);
    return l.starts.size();
}

void ConsoleLines::update_starts(const Line& l) const {
    if (l.starts_columns != m_columns || l.starts_through > l.text_size()) {
        l.starts.assign(1, 0);
        l.starts_columns = m_columns;
        l.starts_through = 0;
        l.starts_column = 0;
    }
    const char* text = shown(l).data();
    const char* p = text + l.starts_through;
    const char* stop = text + l.text_size();
    int column = l.starts_column;
    while (p < stop) {
        if (*p == '\n' && l.dump) {
            // A row break: the next row starts after it.
            ++p;
            l.starts.push_back(static_cast<std::uint32_t>(p - text));
            column = 0;
            continue;
        }
        const std::size_t n = utf8::length(static_cast<unsigned char>(*p));
        const char32_t c = utf8::decode(p, n);
        int w = cell_width(c, column);
        if (column + w > m_columns && column > 0) {
            l.starts.push_back(static_cast<std::uint32_t>(p - text));
            column = 0;
            w = cell_width(c, 0);
        }
        column += w;
        p += n;
    }
    l.starts_through = l.text_size();
    l.starts_column = column;
}

std::size_t ConsoleLines::row_begin(const Line& l, std::uint64_t row) const {
    if (row == 0)
        return 0;
    if (l.uniform) {
        const std::size_t n = row * static_cast<std::size_t>(m_columns);
        return l.ascii ? std::min(n, l.text_size())
                       : byte_of_char(shown(l).substr(0, l.text_size()), l.text_chars(), n);
    }
    update_starts(l);
    return row < l.starts.size() ? l.starts[row] : l.text_size();
}

std::vector<ConsoleLines::Row> ConsoleLines::rows(std::uint64_t first, std::size_t count) const {
    std::vector<Row> out;
    std::size_t i = 0;
    std::uint64_t row = 0;
    while (i < m_lines.size() && row + m_lines[i].rows <= first)
        row += m_lines[i++].rows;
    std::uint64_t in_line = first - row;
    for (; i < m_lines.size() && out.size() < count; ++i, in_line = 0) {
        const Line& l = m_lines[i];
        for (; in_line < l.rows && out.size() < count; ++in_line) {
            const std::size_t begin = row_begin(l, in_line);
            std::size_t end = in_line + 1 < l.rows ? row_begin(l, in_line + 1) : l.text_size();
            const bool head = begin == 0 || (l.dump && shown(l)[begin - 1] == '\n');
            if (l.dump && end > begin && shown(l)[end - 1] == '\n')
                --end;
            out.push_back({m_first + i, begin, end, head});
        }
    }
    return out;
}

std::uint64_t ConsoleLines::row_of(TextPos pos) const {
    pos = clamp(pos);
    std::uint64_t row = 0;
    for (std::uint64_t n = m_first; n < pos.line; ++n)
        row += line(n).rows;
    const Line& l = line(pos.line);
    if (l.rows == 1)
        return row;
    if (l.uniform) {
        const std::size_t chars =
            l.ascii ? pos.byte : utf8::count_chars(shown(l).substr(0, pos.byte));
        return row + std::min<std::uint64_t>(chars / m_columns, l.rows - 1);
    }
    update_starts(l);
    const auto it = std::upper_bound(l.starts.begin(), l.starts.end(), pos.byte);
    return row + static_cast<std::uint64_t>(it - l.starts.begin()) - 1;
}

TextPos ConsoleLines::clamp(TextPos pos) const {
    if (pos.line < m_first)
        return begin();
    if (pos.line >= m_first + m_lines.size())
        return end();
    const Line& l = line(pos.line);
    if (pos.byte >= l.size() && l.breaks)
        return TextPos{pos.line + 1, 0};
    if (pos.byte > l.size())
        return end();
    if (l.ascii)
        return pos;
    const std::string_view text = shown(l);
    while (pos.byte > 0 && pos.byte < text.size() && !utf8::is_lead(text[pos.byte]))
        --pos.byte;
    return pos;
}

TextPos ConsoleLines::next_char(TextPos pos) const {
    pos = clamp(pos);
    const Line& l = line(pos.line);
    if (pos.byte < l.text_size() && l.ascii)
        return {pos.line, pos.byte + 1};
    if (pos.byte < l.text_size()) {
        const char* text = shown(l).data();
        return {pos.line, static_cast<std::size_t>(g_utf8_next_char(text + pos.byte) - text)};
    }
    return pos.line + 1 < m_first + m_lines.size() ? TextPos{pos.line + 1, 0} : end();
}

TextPos ConsoleLines::prev_char(TextPos pos) const {
    pos = clamp(pos);
    if (pos.byte == 0)
        return pos.line > m_first ? TextPos{pos.line - 1, line(pos.line - 1).text_size()} : pos;
    const Line& l = line(pos.line);
    if (l.ascii)
        return {pos.line, pos.byte - 1};
    const std::string_view text = shown(l);
    do
        --pos.byte;
    while (pos.byte > 0 && !utf8::is_lead(text[pos.byte]));
    return pos;
}

std::size_t ConsoleLines::offset_of(TextPos pos) const {
    if (pos.line < m_first)
        return 0;
    if (pos.line >= m_first + m_lines.size())
        return m_chars;
    std::size_t offset = 0;
    for (std::uint64_t n = m_first; n < pos.line; ++n)
        offset += line(n).chars;
    const Line& l = line(pos.line);
    const std::size_t byte = std::min(pos.byte, l.size());
    return offset + (l.ascii ? byte : utf8::count_chars(shown(l).substr(0, byte)));
}

TextPos ConsoleLines::pos_at_offset(std::size_t offset) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (offset < l.chars || i + 1 == m_lines.size())
            return {m_first + i,
                    l.ascii ? std::min(offset, l.size()) : byte_of_char(shown(l), l.chars, offset)};
        offset -= l.chars;
    }
    return end();
}

std::string ConsoleLines::text() const {
    std::string out;
    out.reserve(m_bytes);
    for (const Line& l : m_lines)
        out += shown(l);
    return out;
}

std::string ConsoleLines::text(TextPos from, TextPos to) const {
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    std::string out;
    for (std::uint64_t n = from.line; n <= to.line; ++n) {
        const std::string_view bytes = shown(line(n));
        const std::size_t b = n == from.line ? from.byte : 0;
        const std::size_t e = n == to.line ? to.byte : bytes.size();
        out.append(bytes.substr(b, e - b));
    }
    return out;
}

} // namespace vantle
