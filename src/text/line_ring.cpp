// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/line_ring.hpp"

#include "protocol/byte_scan.hpp"
#include "text/cells.hpp"
#include "text/release_capacity.hpp"
#include "text/ring_lines.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <glib.h>

namespace vantle {

namespace {

// A line in the default look throughout has no runs.
void drop_default_runs(std::vector<AttrRun>& runs) {
    if (runs.size() == 1 && runs.front().attrs == Attributes{})
        runs.clear();
}

// Whether these characters, added to a line of one-cell characters, keep it so.
bool all_one_cell(std::string_view text) {
    // A tab is refused outright, since its width depends on the column it stands in, which is not
    // known here. The step is taken from the lead byte, so `text` has to begin at the start of a
    // character.
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const std::size_t n = utf8::length(static_cast<unsigned char>(*p));
        if (*p == '\t' || cell_width_at(p, n, 0) != 1)
            return false;
        p += n;
    }
    return true;
}

bool all_ascii(std::string_view text) {
    const char* end = text.data() + text.size();
    return std::all_of(byte_scan::skip_words<0x00, true>(text.data(), end), end,
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// Methods that rewrite a line take it out with -1 while its fields still hold what was counted,
// and put it back with 1 once they are set. A dump of 800 characters that counts as 200 adds 600
// to the excess, so counted_chars() sees 200 of it. `counted` must not exceed `chars`, or the
// unsigned difference wraps.
void LineRing::count(const Line& l, int sign) {
    const std::size_t excess = l.dump ? l.chars - l.counted : 0;
    if (sign > 0) {
        m_dump_excess += excess;
        m_chars += l.chars;
        m_bytes += l.size();
    } else {
        m_dump_excess -= excess;
        m_chars -= l.chars;
        m_bytes -= l.size();
    }
}

// The totals are left alone, so the caller has to take the line out of them first.
void LineRing::empty(Line& l) {
    m_text.drop(l.bytes);
    l.runs.clear();
    l.chars = l.counted = 0;
    l.breaks = 0;
    l.ascii = l.uniform = true;
    l.dump = false;
}

void LineRing::push_back() {
    ring_lines::push_back(m_lines, m_spare);
}

void LineRing::pop_front() {
    Line& l = m_lines.front();
    count(l, -1);
    // This is read before the ring lets the line go, since emptying it sets `chars` to 0. It keeps
    // m_chars_gone equal to the first line's char_start, which chars_before() subtracts.
    m_chars_gone += l.chars;
    ring_lines::pop_front(m_lines, m_valid, &Line::char_start, &Line::chars, [this](Line& gone) {
        m_text.drop(gone.bytes);
        if (ring_lines::keeps_room(m_spare, gone.runs)) {
            empty(gone);
            m_spare.push_back(std::move(gone));
        }
    });
    ++m_first;
}

void LineRing::clear() {
    m_first += m_lines.size(); // positions on the old lines are gone
    // m_chars is added before it is reset below, so the new first line starts after every
    // character shown so far and offsets never run backwards.
    m_chars_gone += m_chars;
    m_changed_from = std::min(m_changed_from, m_chars_gone);
    // Not assign(1, Line{}), which copies into the first line and keeps its room, megabytes for
    // a line alone over the limit.
    m_lines.clear();
    m_text.clear();
    m_lines.emplace_back();
    m_lines.front().char_start = m_chars_gone;
    m_chars = m_bytes = m_dump_excess = 0;
    m_valid = 1;
}

void LineRing::append_text(std::string_view piece) {
    Line& l = last_line();
    // The change is recorded before m_chars grows, so that it falls where the new text begins:
    // with 10 characters gone and 50 kept, at 60.
    changed_before_end(0);
    if (all_ascii(piece)) {
        l.uniform = l.uniform && piece.find('\t') == std::string_view::npos;
        l.chars += static_cast<std::uint32_t>(piece.size());
        m_chars += piece.size();
    } else {
        l.ascii = false;
        // Each character's width matters only until one is not a single cell.
        l.uniform = l.uniform && all_one_cell(piece);
        const std::size_t chars = utf8::count_chars(piece);
        l.chars += static_cast<std::uint32_t>(chars);
        m_chars += chars;
    }
    m_text.append(l.bytes, piece);
    m_bytes += piece.size();
}

void LineRing::append(std::string_view piece, const Attributes& attrs) {
    if (piece.empty())
        return;
    Line& l = last_line();
    // Taken before the text is added, as this is the byte where the new run starts.
    const std::size_t at = l.text_size();
    append_text(piece);
    if (l.runs.empty() && attrs == Attributes{})
        return;
    // Text so far without runs gets one for the default look, so that the runs cover the line from
    // its start: 5 plain bytes followed by 3 coloured ones become a run at 0 of length 5 and one
    // at 5 of length 3.
    if (l.runs.empty() && at > 0)
        l.runs.push_back({0, static_cast<std::uint32_t>(at), Attributes{}});
    append_run(l.runs, at, piece.size(), attrs);
}

void LineRing::replace_back(std::size_t drop, std::string_view piece,
                            std::span<const AttrRun> runs) {
    drop_back(drop);
    const std::size_t at = last().text_size();
    append_text(piece);
    add_runs(at, piece.size(), runs);
}

void LineRing::empty_last() {
    Line& l = last_line();
    changed_before_end(l.chars);
    count(l, -1);
    empty(l);
    count(l, 1);
}

void LineRing::pop_back() {
    count(m_lines.back(), -1);
    m_text.drop(m_lines.back().bytes);
    m_lines.pop_back();
    // The popped line may have been among those with a settled char_start; a line pushed in its
    // place must not be taken for settled.
    m_valid = std::min(m_valid, m_lines.size());
}

void LineRing::add_runs(std::size_t at, std::size_t length, std::span<const AttrRun> runs) {
    Line& l = last_line();
    const bool looks = std::any_of(runs.begin(), runs.end(),
                                   [](const AttrRun& r) { return r.attrs != Attributes{}; });
    if (l.runs.empty() && !looks)
        return;
    if (l.runs.empty() && at > 0)
        l.runs.push_back({0, static_cast<std::uint32_t>(at), Attributes{}});
    // The runs count from the start of the piece and are clipped to it: with a length of 10, a run
    // at 8 of length 5 gives 2 bytes. They are expected in order, since only what follows the last
    // one is filled with the default look.
    std::size_t covered = 0;
    for (const AttrRun& run : runs) {
        const std::size_t start = std::min<std::size_t>(run.start, length);
        const std::size_t n = std::min<std::size_t>(run.length, length - start);
        if (n > 0)
            append_run(l.runs, at + start, n, run.attrs);
        covered = start + n;
    }
    if (covered < length)
        append_run(l.runs, at + covered, length - covered, Attributes{});
    drop_default_runs(l.runs);
}

void LineRing::drop_back(std::size_t bytes) {
    if (bytes == 0)
        return;
    Line& l = last_line();
    // `bytes` may be at most the text's size, and the line must not have ended yet, or the cut
    // would take part of its line break.
    const std::size_t keep = l.text_size() - bytes;
    // The characters are counted while the text is still there. `ascii` and `uniform` are not
    // worked out again: a line that loses its only wide character goes on being treated as one
    // that may have some, which costs time but not correctness.
    const std::size_t chars = l.ascii ? bytes : utf8::count_chars(text(l).substr(keep));
    changed_before_end(chars);
    m_text.drop_back(l.bytes, bytes);
    l.chars -= static_cast<std::uint32_t>(chars);
    m_chars -= chars;
    m_bytes -= bytes;
    cut_runs_back(l.runs, keep);
    drop_default_runs(l.runs);
}

void LineRing::end(std::string_view breaks) {
    Line& l = last_line();
    changed_before_end(0);
    count(l, -1);
    if (!l.dump)
        m_text.append(l.bytes, breaks);
    l.breaks = static_cast<std::uint8_t>(breaks.size());
    // A dump's row break counts for nothing: the bytes it shows are what it counts as.
    l.chars += static_cast<std::uint32_t>(breaks.size());
    count(l, 1);
}

void LineRing::join_lf_before_last() {
    Line& done = m_lines[m_lines.size() - 2];
    // The LF goes in just before the last line's characters, so those are what lies between the
    // change and the end.
    changed_before_end(last().chars);
    count(done, -1);
    m_text.append(done.bytes, "\n");
    done.breaks = 2;
    ++done.chars;
    count(done, 1);
    // The last line now starts one character later, so its char_start has to be settled again.
    m_valid = std::min(m_valid, m_lines.size() - 1);
}

void LineRing::merge_last_into_the_one_before() {
    // One more than the last line's characters, to take in the CR, which turns from line break
    // into text.
    changed_before_end(last().chars + 1);
    Line now = std::move(last_line());
    count(now, -1);
    m_lines.pop_back();
    Line& l = last_line();
    // Its CR is text now, in the default look, and the line is written on.
    l.breaks = 0;
    if (!l.runs.empty())
        append_run(l.runs, l.text_size() - 1, 1, Attributes{});
    // The last line was taken out of the totals above, and append() counts its text again as part
    // of this line. Its own runs are not carried over. The stored bytes are dropped only
    // afterwards, because text() is a view of them.
    append(text(now), Attributes{});
    m_text.drop(now.bytes);
}

void LineRing::reshow(std::size_t i, std::string_view text, std::span<const AttrRun> runs,
                      std::string_view breaks) {
    Line& l = m_lines[i];
    count(l, -1);
    m_text.assign(l.bytes, text, breaks);
    l.breaks = static_cast<std::uint8_t>(breaks.size());
    l.chars = static_cast<std::uint32_t>(breaks.size());
    l.ascii = all_ascii(text);
    l.chars += static_cast<std::uint32_t>(l.ascii ? text.size() : utf8::count_chars(text));
    l.uniform = l.ascii ? text.find('\t') == std::string_view::npos : all_one_cell(text);
    l.dump = false;
    l.counted = 0;
    l.runs.assign(runs.begin(), runs.end());
    drop_default_runs(l.runs);
    fit(l.runs, 0);
    count(l, 1);
    // Line `i` still starts where it did; only the lines after it may have moved.
    m_valid = std::min(m_valid, i + 1);
}

void LineRing::reshow_as_dump(std::size_t i, std::size_t dump_chars, std::size_t counted,
                              bool ended) {
    Line& l = m_lines[i];
    count(l, -1);
    m_text.drop(l.bytes);
    release(l.runs);
    l.breaks = ended ? 1 : 0;
    l.chars = static_cast<std::uint32_t>(dump_chars + l.breaks);
    l.ascii = true;
    l.uniform = false;
    l.dump = true;
    // Held to `chars` so that the excess in count() cannot go below zero. An ended dump of 780
    // characters counted as 160 has 781 characters and an excess of 621.
    l.counted = static_cast<std::uint32_t>(std::min(counted, std::size_t{l.chars}));
    count(l, 1);
    m_valid = std::min(m_valid, i + 1);
}

void LineRing::set_dump_chars(std::size_t i, std::size_t chars, std::size_t counted) {
    Line& l = m_lines[i];
    count(l, -1);
    // `chars` already includes the line break here, while reshow_as_dump() adds it itself.
    l.chars = static_cast<std::uint32_t>(chars);
    l.counted = static_cast<std::uint32_t>(std::min(counted, chars));
    count(l, 1);
    m_valid = std::min(m_valid, i + 1);
}

void LineRing::cut_front(std::size_t bytes, std::size_t chars) {
    settle_starts();
    Line& l = m_lines.front();
    m_text.drop_front(l.bytes, bytes);
    cut_runs_front(l.runs, bytes);
    drop_default_runs(l.runs);
    l.chars -= static_cast<std::uint32_t>(chars);
    // The start moves on by what the length loses, so the lines after it keep their char_start: a
    // start of 100 with 500 characters, cut by 200, becomes 300 with 300, and both end at 600.
    l.char_start += chars;
    m_chars -= chars;
    m_chars_gone += chars;
    m_bytes -= bytes;
}

void LineRing::changed_before_end(std::size_t chars) {
    // Only the earliest change since the last take is kept. `unchanged` is the largest value, so
    // the first change always replaces it.
    m_changed_from = std::min<std::uint64_t>(m_changed_from, m_chars_gone + m_chars - chars);
}

void LineRing::changed_everywhere() {
    m_changed_from = std::min(m_changed_from, m_chars_gone);
}

std::uint64_t LineRing::take_changed_from() {
    return std::exchange(m_changed_from, unchanged);
}

void LineRing::settle_starts() const {
    ring_lines::settle_totals(m_lines, m_valid, &Line::char_start, &Line::chars);
}

std::size_t LineRing::chars_before(std::size_t i) const {
    settle_starts();
    return static_cast<std::size_t>(m_lines[i].char_start - m_chars_gone);
}

std::size_t LineRing::line_at_offset(std::size_t offset) const {
    settle_starts();
    const std::uint64_t target = m_chars_gone + offset;
    const std::size_t after =
        m_lines.partition_point([&](const Line& l) { return l.char_start <= target; });
    return after == 0 ? 0 : after - 1;
}

} // namespace vantle
