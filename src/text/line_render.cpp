// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/line_render.hpp"

#include "text/hex_dump.hpp"
#include "text/sent_text.hpp"

#include <algorithm>

namespace vantle {

void LineRenderer::Builder::append(std::string_view utf8, const Attributes& attrs) {
    append_run(line->runs, line->text.size(), utf8.size(), attrs);
    line->text += utf8;
}

void LineRenderer::Builder::replace_tail(std::size_t drop, std::string_view utf8,
                                         std::span<const AttrRun> runs) {
    std::string& text = line->text;
    const std::size_t keep = text.size() - std::min(drop, text.size());
    text.resize(keep);
    cut_runs_back(line->runs, keep);
    for (const AttrRun& run : runs)
        append_run(line->runs, keep + run.start, run.length, run.attrs);
    text += utf8;
}

void LineRenderer::read(std::string_view utf8, std::string* text) {
    if (text) {
        // Every character as it came, in no looks; but once something sent showed, the runs
        // cover the text.
        if (!m_builder.line->runs.empty() && !utf8.empty())
            append_run(m_builder.line->runs, text->size(), utf8.size(), Attributes{});
        text->append(utf8);
    } else {
        m_terminal.feed(utf8, m_builder);
    }
}

void LineRenderer::show_sent(std::string_view bytes, std::string* text) {
    sent_text::shown(bytes, m_sent);
    if (!text)
        m_terminal.interpose(m_sent, sent_text::ends_line(bytes), m_builder);
    if (m_sent.empty())
        return;
    ShownLine& line = *m_builder.line;
    if (line.runs.empty() && !line.text.empty())
        line.runs.push_back({0, static_cast<std::uint32_t>(line.text.size()), Attributes{}});
    m_builder.append(m_sent, sent_text::look());
}

void LineRenderer::feed(std::string_view bytes, std::size_t from,
                        std::span<const Arrivals::Quiet> quiet,
                        std::span<const Arrivals::Sent> sent, bool ended, bool device_break,
                        std::string* text) {
    auto decode = [&](std::string_view part) {
        m_decoder.decode({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()},
                         m_decoded);
        read(m_decoded, text);
    };
    std::size_t at = std::min(from, bytes.size());
    auto next_sent = sent.begin();
    // The pieces sent before the line's first `quiet_points` quiet points, where they fell: one
    // that came after the line break began, or after bytes that went on to the next line, shows
    // at the end of the text.
    auto show_sent_before = [&](std::size_t quiet_points) {
        for (; next_sent != sent.end() && next_sent->quiet_before <= quiet_points; ++next_sent) {
            const std::size_t to = std::min<std::size_t>(next_sent->at, bytes.size());
            decode(bytes.substr(at, to - at));
            at = to;
            // Nothing before it waited to be decoded any more: the CR of the break ended a
            // character that waited, or the bytes that still waited went on to the next line.
            if (next_sent->at > bytes.size()) {
                read(m_decoder.flush(), text);
                // The device's line break began before it: its first byte, a control, broke off
                // a string it found.
                if (!text && device_break && m_terminal.holding_string())
                    m_terminal.flush(m_builder);
            }
            show_sent(next_sent->bytes, text);
        }
    };
    for (std::size_t q = 0; q < quiet.size(); ++q) {
        const Arrivals::Quiet point = quiet[q];
        if (point > bytes.size())
            break;
        if (point < from)
            continue; // what waited there showed nothing that is shown from `from` on
        show_sent_before(q);
        decode(bytes.substr(at, point - at));
        at = point;
        read(m_decoder.flush(), text);
        if (!text)
            m_terminal.flush(m_builder);
    }
    show_sent_before(quiet.size());
    decode(bytes.substr(at));
    // A line end that was sent ended the line inside a string, which went on in the next.
    const bool sent_end = !sent.empty() && sent_text::ends_line(sent.back().bytes);
    if (ended) {
        read(m_decoder.flush(), text);
        // The line break broke a string off; an ESC or CSI sequence went on into the next line.
        if (!text && m_terminal.holding_string() && !sent_end)
            m_terminal.flush(m_builder);
    }
}

void LineRenderer::render(const ConsoleLines& lines, std::uint64_t number, ShowMode mode,
                          ShownLine& out) {
    out.text.clear();
    out.runs.clear();
    out.breaks.clear();
    const bool ended = number + 1 < lines.first_line() + lines.line_count();
    const std::string_view raw = lines.raw(number);
    if (mode == ShowMode::hex) {
        hex_dump::append_rows(raw, out.text);
        if (ended)
            out.breaks.push_back('\n');
        return;
    }
    m_decoder = TextDecoder();
    m_builder.line = &out;
    // A line that the start of a new stream ended shows an LF that no byte of it brought.
    const bool ended_afresh = ended && lines.device_breaks(number).empty();
    if (mode == ShowMode::control_codes) {
        feed(raw, 0, lines.quiet_points(number), lines.sent(number), ended, false, &out.text);
        if (ended_afresh) {
            out.breaks = "\n";
            return;
        }
        // The device's line break as it came: CR LF when nothing came between them.
        const std::size_t breaks = !ended                       ? 0
                                   : out.text.ends_with("\r\n") ? 2
                                   : out.text.empty()           ? 0
                                                                : 1;
        out.breaks = out.text.substr(out.text.size() - breaks);
        out.text.resize(out.text.size() - breaks);
        cut_runs_back(out.runs, out.text.size());
        return;
    }
    m_terminal.reset();
    m_terminal.set_carriage_return_moves(true);
    m_terminal.set_attributes(lines.start_attrs(number));
    m_terminal.set_column(lines.start_column(number));
    m_terminal.feed(lines.carried(number), m_builder);
    // A new stream that started within the line forgot what its bytes before did.
    feed(raw.substr(0, lines.raw_body_end(number)), lines.afresh(number),
         lines.quiet_points(number), lines.sent(number), ended,
         !lines.device_breaks(number).empty(), nullptr);
    out.breaks = ended_afresh ? std::string_view("\n") : lines.device_breaks(number);
}

} // namespace vantle
