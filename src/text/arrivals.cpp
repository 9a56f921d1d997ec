// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/arrivals.hpp"

#include "text/hex_dump.hpp"
#include "text/release_capacity.hpp"
#include "text/sent_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace vantle {

namespace {

// Keeps the bytes that arrived for each line beside the text shown for it, with their time,
// starting looks and breaks. While a line's `same` is set, the shown text stands for its bytes;
// keep_apart() copies that text into m_store before the two may differ. Sent pieces, quiet points
// and a carried sequence sit in a Rare, made only when needed. set_next() supplies the time and
// looks that begin() and take_looks() copy, so it comes first. Changed bytes give a line a new
// stamp, by which dump() finds the finished dumps it has kept.
constexpr std::string_view break_names[] = {"", "\n", "\r", "\r\n"};

// The code is the index in break_names, which device_breaks() uses to get the text back; a break
// that is not in the table counts as none.
std::uint8_t break_code(std::string_view breaks) {
    for (std::uint8_t i = 0; i < std::size(break_names); ++i)
        if (breaks == break_names[i])
            return i;
    return 0;
}

} // namespace

Arrivals::Rare& Arrivals::rare(Line& l) {
    if (!l.rare)
        l.rare = std::make_unique<Rare>();
    return *l.rare;
}

void Arrivals::push_back() {
    m_lines.emplace_back();
    bytes_changed(m_lines.size() - 1);
}

// The line's stored bytes are dropped while the line that refers to them still exists.
void Arrivals::pop_front() {
    m_store.drop(m_lines.front().raw);
    m_lines.pop_front();
}

void Arrivals::pop_back() {
    m_store.drop(m_lines.back().raw);
    m_lines.pop_back();
}

// Makes the line as new in its place. With `same` set again, whatever text is shown for it from
// here on counts as its bytes.
void Arrivals::reset(std::size_t i) {
    Line& l = m_lines[i];
    m_store.drop(l.raw);
    l.rare.reset();
    l.same = true;
    l.timed = l.looks = l.cut = false;
    l.time_ms = 0;
    l.start = Attributes{};
    l.start_column = 0;
    l.body_end = 0;
    l.device_breaks = 0;
    bytes_changed(i);
}

// Leaves one new line, not an empty list. The store is emptied as a whole, which is sound only
// because every line that referred to it has gone.
void Arrivals::clear() {
    m_lines.clear();
    m_lines.emplace_back();
    m_store.clear();
    drop_written_dump();
    forget_dumps();
}

void Arrivals::set_next(std::int64_t time_ms, const Attributes& attrs, std::uint64_t column) {
    m_next_time = time_ms;
    m_next_attrs = attrs;
    // A column too large for 32 bits stays at the maximum instead of wrapping round to a small
    // one.
    m_next_column = static_cast<std::uint32_t>(std::min<std::uint64_t>(column, UINT32_MAX));
}

// A second call moves the time but not the looks, which take_looks() sets only once.
void Arrivals::begin(std::size_t i) {
    Line& l = m_lines[i];
    l.timed = true;
    l.time_ms = m_next_time;
    take_looks(l);
}

void Arrivals::take_looks(Line& l) {
    if (l.looks)
        return;
    l.looks = true;
    l.start = m_next_attrs;
    l.start_column = m_next_column;
}

// The result is a view of either the caller's text or the store, so it is good only while that one
// stays unchanged.
std::string_view Arrivals::bytes(std::size_t i, std::string_view shown) const {
    const Line& l = m_lines[i];
    return l.same ? shown : raw(l);
}

std::size_t Arrivals::bytes_apart(std::size_t i) const {
    const Line& l = m_lines[i];
    return l.raw.size;
}

// Has to run before anything is appended to l.raw or its size is used as an offset: while `same`
// is set, the line's bytes are not counted there.
void Arrivals::keep_apart(std::size_t i, std::string_view shown) {
    Line& l = m_lines[i];
    if (!l.same)
        return;
    m_store.append(l.raw, shown);
    l.same = false;
}

void Arrivals::settle(std::size_t i, std::string_view shown) {
    Line& l = m_lines[i];
    if (l.same)
        return;
    if (raw(l) == shown) {
        m_store.drop(l.raw);
        l.same = true;
    }
}

// `shown` is the line's text without the new bytes; if it held them already, a line still `same`
// would get them twice. The offset returned is where they begin.
std::size_t Arrivals::add(std::size_t i, std::string_view bytes, std::string_view shown) {
    keep_apart(i, shown);
    Line& l = m_lines[i];
    const std::size_t at = l.raw.size;
    m_store.append(l.raw, bytes);
    bytes_changed(i);
    return at;
}

// Moves the bytes of `from` to the end of `to` and leaves `from` as new. The two must be different
// lines.
void Arrivals::take(std::size_t to, std::string_view to_shown, std::size_t from,
                    std::string_view from_shown) {
    keep_apart(to, to_shown);
    Line& t = m_lines[to];
    Line& f = m_lines[from];
    const std::size_t at = t.raw.size;
    if (f.same)
        m_store.append(t.raw, from_shown);
    else
        m_store.move_to_end(t.raw, f.raw);
    if (f.rare) {
        // Counted before the points of `from` are added, or those would count twice. With 10 bytes
        // and 2 quiet points in `to`, a piece at 3 with 1 point before it moves to 13 with 3
        // before it.
        const auto quiet_before = static_cast<std::uint32_t>(quiet_points(to).size());
        for (Sent& piece : f.rare->sent)
            rare(t).sent.push_back({static_cast<std::uint32_t>(at + piece.at),
                                    quiet_before + piece.quiet_before, std::move(piece.bytes)});
        for (const Quiet q : f.rare->quiet)
            rare(t).quiet.push_back(static_cast<Quiet>(at + q));
    }
    reset(from);
    bytes_changed(to);
}

void Arrivals::quiet(std::size_t i, std::string_view shown) {
    Line& l = m_lines[i];
    if (bytes(i, shown).empty() && carried(i).empty())
        return; // before the line's first byte: nothing of it to show otherwise
    keep_apart(i, shown);
    // What waited may show here before any byte of the line's own (a sequence begun before it,
    // its bytes those of the line before): it shows in the looks and the column of now, shown
    // any way.
    take_looks(l);
    const auto at = static_cast<Quiet>(l.raw.size);
    std::vector<Quiet>& points = rare(l).quiet;
    // Two quiet spells with no byte between them make one point.
    if (points.empty() || points.back() != at)
        points.push_back(at);
}

// Until the line has started, a later call replaces the sequence of an earlier one, and an empty
// sequence takes it away.
void Arrivals::carry_in(std::size_t i, std::string_view sequence, std::string_view shown) {
    Line& l = m_lines[i];
    if (!bytes(i, shown).empty() || (l.rare && !l.rare->quiet.empty()))
        return; // the line has started: what it starts in is known
    if (sequence.empty()) {
        if (l.rare)
            l.rare->carried.clear();
        return;
    }
    rare(l).carried.assign(sequence);
}

// The looks become the defaults and count as taken, so a later take_looks() leaves them alone;
// `afresh` notes how many bytes had arrived by then.
void Arrivals::start_afresh(std::size_t i, std::string_view shown) {
    Line& l = m_lines[i];
    l.start = Attributes{};
    l.start_column = 0;
    l.looks = true;
    const std::size_t size = bytes(i, shown).size();
    // With no bytes and no Rare there is neither an offset to note nor a carried sequence to
    // clear.
    if (size == 0 && !l.rare)
        return;
    Rare& r = rare(l);
    r.carried.clear();
    r.afresh = static_cast<std::uint32_t>(size);
}

std::span<const Arrivals::Quiet> Arrivals::quiet_points(std::size_t i) const {
    const Line& l = m_lines[i];
    if (!l.rare)
        return {};
    return l.rare->quiet;
}

std::string_view Arrivals::carried(std::size_t i) const {
    const Line& l = m_lines[i];
    return l.rare ? std::string_view(l.rare->carried) : std::string_view();
}

// The sent bytes stay out of l.raw: the piece only notes the offset among the arrived bytes at
// which it belongs.
std::size_t Arrivals::add_sent(std::size_t i, std::string_view bytes, std::string_view shown) {
    // What shows is no longer what arrived.
    keep_apart(i, shown);
    Line& l = m_lines[i];
    const auto at = l.raw.size;
    Rare& r = rare(l);
    // The offset alone cannot tell whether a quiet point at the same place came before or after
    // the piece; the number of points so far can.
    r.sent.push_back({at, static_cast<std::uint32_t>(r.quiet.size()), std::string(bytes)});
    bytes_changed(i);
    return at;
}

std::span<const Arrivals::Sent> Arrivals::sent(std::size_t i) const {
    const Line& l = m_lines[i];
    if (!l.rare)
        return {};
    return l.rare->sent;
}

std::string Arrivals::take_back(std::size_t i, std::size_t n) {
    Line& l = m_lines[i];
    n = std::min<std::size_t>(n, l.raw.size);
    // Copied out before drop_back() removes these bytes from the line.
    std::string taken(raw(l).substr(l.raw.size - n));
    m_store.drop_back(l.raw, n);
    bytes_changed(i);
    return taken;
}

void Arrivals::end(std::size_t i, std::string_view breaks, std::string_view shown) {
    Line& l = m_lines[i];
    l.device_breaks = break_code(breaks);
    // The byte that ended it is the last that arrived, unless the stream started afresh; a CR
    // that waited for it began its break.
    const std::string_view raw = bytes(i, shown);
    l.body_end =
        static_cast<std::uint32_t>(raw.empty() || breaks.empty() ? raw.size() : raw.size() - 1);
    // For "abc\r\n" body_end is 4 after the LF is left out, and the search back from 3 finds the
    // CR there, so the body ends at 3. Without a CR the search gives npos and the minimum keeps 4.
    // The test for zero keeps body_end - 1 from wrapping.
    if (breaks == "\r\n" && l.body_end > 0)
        l.body_end = static_cast<std::uint32_t>(
            std::min<std::size_t>(l.body_end, raw.rfind('\r', l.body_end - 1)));
}

std::string_view Arrivals::device_breaks(std::size_t i) const {
    return break_names[m_lines[i].device_breaks];
}

// Only the break changes; body_end stays where end() put it.
void Arrivals::join_lf(std::size_t i) {
    Line& l = m_lines[i];
    l.device_breaks = break_code("\r\n");
    bytes_changed(i);
}

void Arrivals::cut_front(std::size_t i, std::size_t bytes, bool shown_cut) {
    Line& l = m_lines[i];
    if (!shown_cut) {
        // Not inside a character, where the bytes are UTF-8.
        const std::string_view kept = raw(l);
        // `bytes` itself grows, so that all the offsets below move by what was really cut: in "aé"
        // a cut of 2 would fall before the second byte of "é" and becomes 3.
        while (bytes < kept.size() && utf8::is_continuation(kept[bytes]))
            ++bytes;
        m_store.drop_front(l.raw, bytes);
    }
    if (l.rare) {
        std::vector<Quiet>& points = l.rare->quiet;
        // Counted before the points are erased, as the sent pieces need the number further down. A
        // point exactly at the cut goes too, since it followed bytes that are gone.
        const auto gone = static_cast<std::uint32_t>(
            std::count_if(points.begin(), points.end(), [&](Quiet q) { return q <= bytes; }));
        std::erase_if(points, [&](Quiet q) { return q <= bytes; });
        for (Quiet& q : points)
            q -= static_cast<Quiet>(bytes);
        l.rare->carried.clear(); // it led the bytes that are gone
        l.rare->afresh -= static_cast<std::uint32_t>(std::min<std::size_t>(l.rare->afresh, bytes));
        // The pieces sent among the bytes that are gone go with them.
        std::vector<Sent>& sent = l.rare->sent;
        // Unlike a quiet point, a piece exactly at the cut stays: after a cut of 5, a piece at 5
        // stands at 0.
        std::erase_if(sent, [&](const Sent& piece) { return piece.at < bytes; });
        for (Sent& piece : sent) {
            piece.at -= static_cast<std::uint32_t>(bytes);
            piece.quiet_before -= std::min(piece.quiet_before, gone);
        }
    }
    // A body that lies wholly within the cut ends at 0; the plain difference would wrap.
    l.body_end -= static_cast<std::uint32_t>(std::min<std::size_t>(l.body_end, bytes));
    l.cut = true;
    bytes_changed(i);
}

std::string_view Arrivals::dump(std::size_t i, bool ended) const {
    const Line& l = m_lines[i];
    // An unfinished line has its dump in m_written_dump, which redump() must have brought up to
    // date for this very line.
    if (!ended)
        return m_written_dump;
    for (const MadeDump& made : m_made)
        if (made.stamp == l.stamp && l.stamp != 0)
            return made.text;
    MadeDump& made = m_made[m_made_next];
    // The slots are used in turn, so a view returned earlier lasts only until its slot comes round
    // again.
    m_made_next = (m_made_next + 1) % m_made.size();
    // A string of its own each time, so that one long line's dump is not kept as room.
    std::string text;
    text.reserve(dump_size(i) + 1);
    each_part(l, [&](std::string_view part, std::size_t, bool) {
        if (part.empty())
            return;
        if (!text.empty())
            text.push_back('\n');
        hex_dump::append_rows(part, text);
    });
    text.push_back('\n');
    made = {l.stamp, std::move(text)};
    return made.text;
}

// Gives the arrived bytes and the sent pieces in order. Ten bytes with a piece at 4 come as bytes
// 0 to 4, the piece, then bytes 4 to 10. Runs may be empty, as before a piece at 0, and the
// callers that write or measure rows skip those.
template <typename Each> void Arrivals::each_part(const Line& l, Each each) const {
    const std::string_view raw = this->raw(l);
    std::size_t at = 0;
    if (l.rare) {
        for (const Sent& piece : l.rare->sent) {
            // take_back() shortens the bytes without moving the pieces, so an offset may lie past
            // their end.
            const std::size_t to = std::min<std::size_t>(piece.at, raw.size());
            each(raw.substr(at, to - at), at, false);
            each(std::string_view(piece.bytes), to, true);
            at = to;
        }
    }
    each(raw.substr(at), at, false);
}

std::size_t Arrivals::dump_size(std::size_t i) const {
    std::size_t size = 0;
    each_part(m_lines[i], [&](std::string_view part, std::size_t, bool) {
        // Has to count as dump() writes: one row break between parts that are not empty, and none
        // after the last.
        if (!part.empty())
            size += (size > 0 ? 1 : 0) + hex_dump::size_of_rows(part.size());
    });
    return size;
}

std::size_t Arrivals::dump_kept_before(std::size_t i, std::size_t from) const {
    // The rows before that of `from`, in the first run of bytes that holds it (its end too), are
    // whole and stay.
    std::size_t size = 0;
    std::size_t keep = 0;
    bool found = false;
    each_part(m_lines[i], [&](std::string_view part, std::size_t at, bool sent) {
        if (found)
            return;
        if (!sent && at <= from && from <= at + part.size()) {
            // At the end of a run of exactly one full row, this is row 1, so the whole first row
            // is kept.
            const std::size_t row = (from - at) / hex_dump::row_bytes;
            const std::size_t start = size > 0 ? size + 1 : 0;
            // The row break before the kept part's successor is left out in both cases, because
            // redump() writes it again.
            keep = row > 0 ? start + hex_dump::row_start(row) - 1 : size;
            found = true;
            return;
        }
        if (!part.empty())
            size += (size > 0 ? 1 : 0) + hex_dump::size_of_rows(part.size());
    });
    return found ? keep : size;
}

std::size_t Arrivals::redump(std::size_t i, std::size_t from) {
    const Line& l = m_lines[i];
    const std::size_t keep = dump_kept_before(i, from);
    // The minimum lets this only shorten the text; a longer size would fill it with zero
    // characters.
    m_written_dump.resize(std::min(keep, m_written_dump.size()));
    // What follows the rows that stay: the rest of the run of bytes that holds `from`, from its
    // row on, and every part after it.
    bool found = false;
    each_part(l, [&](std::string_view part, std::size_t at, bool sent) {
        if (!found) {
            if (sent || from < at || from > at + part.size())
                return;
            found = true;
            // Dividing and multiplying rounds down to the start of the row that holds `from`, the
            // same row at which dump_kept_before() stopped.
            part.remove_prefix((from - at) / hex_dump::row_bytes * hex_dump::row_bytes);
        }
        if (part.empty())
            return;
        if (!m_written_dump.empty())
            m_written_dump.push_back('\n');
        hex_dump::append_rows(part, m_written_dump);
    });
    if (from == 0)
        fit(m_written_dump, m_written_dump.size() + 64);
    return keep;
}

// Walks the parts and counts sizes as dump_size() does, so the runs fall on the rows of the dump.
// No runs at all means that nothing was sent in this line.
void Arrivals::dump_runs(std::size_t i, std::vector<AttrRun>& out) const {
    out.clear();
    const Line& l = m_lines[i];
    if (!l.rare || l.rare->sent.empty())
        return;
    std::size_t size = 0;
    each_part(l, [&](std::string_view part, std::size_t, bool sent) {
        if (part.empty())
            return;
        const std::size_t start = size > 0 ? size + 1 : 0;
        const std::size_t rows = hex_dump::size_of_rows(part.size());
        if (start > 0)
            append_run(out, size, 1, Attributes{}); // the row break before it
        append_run(out, start, rows, sent ? sent_text::look() : Attributes{});
        // Moved on after both runs are appended, as the row break's run starts at the old size.
        size = start + rows;
    });
}

// A new number for each change means that a dump kept under the old stamp no longer matches; it
// stays until its slot is used again.
void Arrivals::bytes_changed(std::size_t i) {
    m_lines[i].stamp = m_next_stamp++;
}

void Arrivals::drop_written_dump() {
    release(m_written_dump);
}

void Arrivals::forget_dumps() {
    for (MadeDump& made : m_made)
        release(made.text);
}

} // namespace vantle
