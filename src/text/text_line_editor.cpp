// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text_line_editor.hpp"

#include "text/utf8.hpp"

#include <algorithm>

namespace vantle {
namespace {

void decode_cells(const std::string& text, const std::vector<AttrRun>& runs,
                  std::vector<Cell>& out) {
    out.clear();
    out.reserve(text.size());
    for (const AttrRun& run : runs) {
        const char* p = text.data() + run.start;
        const char* end = p + run.length;
        while (p < end) {
            const std::size_t n = std::min<std::size_t>(utf8::length(*p), end - p);
            out.push_back({utf8::decode(p, n), run.attrs});
            p += n;
        }
    }
}

} // namespace

bool TextLineEditor::at_end() const {
    return m_cursor == m_cells.size() && (m_cells.empty() || !m_cells.back().blank());
}

void TextLineEditor::start_editing() {
    decode_cells(m_text, m_runs, m_cells);
    m_cursor = m_cells.size();
    m_dirty = clean;
    m_editing = true;
}

void TextLineEditor::write(std::string_view utf8, const Attributes& attrs, TextLineSink& sink) {
    if (m_editing) {
        const char* p = utf8.data();
        const char* end = p + utf8.size();
        for (; p < end && !at_end();) {
            const std::size_t n = std::min<std::size_t>(utf8::length(*p), end - p);
            const Cell cell{utf8::decode(p, n), attrs};
            if (m_cursor < m_cells.size())
                m_cells[m_cursor] = cell;
            else
                m_cells.push_back(cell);
            m_dirty = std::min(m_dirty, m_cursor);
            ++m_cursor;
            p += n;
        }
        if (!at_end())
            return;
        // Past the end of what was there: the rest is plain writing again.
        emit(sink);
        utf8.remove_prefix(static_cast<std::size_t>(p - utf8.data()));
    }
    append_text(utf8, attrs, sink);
}

void TextLineEditor::append_text(std::string_view utf8, const Attributes& attrs,
                                 TextLineSink& sink) {
    if (utf8.empty())
        return;
    append_run(m_runs, m_text.size(), utf8.size(), attrs);
    m_text.append(utf8);
    sink.append(utf8, attrs);
    if (m_text.size() > 2 * reach)
        settle();
}

void TextLineEditor::settle() {
    std::size_t cut = m_text.size() - reach;
    while (cut < m_text.size() && utf8::is_continuation(m_text[cut]))
        ++cut;
    m_settled += utf8::count_chars(std::string_view(m_text).substr(0, cut));
    m_text.erase(0, cut);
    cut_runs_front(m_runs, cut);
}

void TextLineEditor::left(std::size_t n) {
    if (!m_editing) {
        if (m_text.empty())
            return;
        start_editing();
    }
    m_cursor -= std::min(n, m_cursor);
}

void TextLineEditor::right(std::size_t n) {
    if (m_editing)
        m_cursor += std::min(n, m_cells.size() - m_cursor);
}

void TextLineEditor::to_column(std::size_t column) {
    column = column > m_settled ? column - m_settled : 0;
    if (!m_editing) {
        if (m_text.empty())
            return;
        start_editing();
    }
    m_cursor = std::min(column, m_cells.size());
}

void TextLineEditor::erase(Erase what) {
    if (!m_editing) {
        // At the end of the text there is nothing to erase to the end.
        if (m_text.empty() || what == Erase::to_end)
            return;
        start_editing();
    }
    switch (what) {
    case Erase::to_end:
        if (m_cursor < m_cells.size()) {
            m_cells.resize(m_cursor);
            m_dirty = std::min(m_dirty, m_cursor);
        }
        return;
    case Erase::to_start:
        // The cell under the cursor too.
        std::fill_n(m_cells.begin(), std::min(m_cursor + 1, m_cells.size()), Cell{});
        break;
    case Erase::all:
        m_cells.assign(m_cursor, Cell{});
        break;
    }
    m_dirty = 0;
}

void TextLineEditor::emit(TextLineSink& sink) {
    if (!m_editing)
        return;
    if (m_dirty != clean) {
        // Blank cells show as spaces only between written ones.
        const auto last = std::find_if(m_cells.rbegin(), m_cells.rend(),
                                       [](const Cell& c) { return !c.blank(); });
        const std::size_t shown = static_cast<std::size_t>(m_cells.rend() - last);
        m_new_text.clear();
        m_new_runs.clear();
        std::size_t changed_at = 0;
        for (std::size_t i = 0; i < shown; ++i) {
            if (i == m_dirty)
                changed_at = m_new_text.size();
            const Cell& cell = m_cells[i];
            const std::size_t start = m_new_text.size();
            if (cell.blank()) {
                m_new_text.push_back(' ');
                append_run(m_new_runs, start, 1, Attributes{});
            } else {
                utf8::append(m_new_text, cell.c);
                append_run(m_new_runs, start, m_new_text.size() - start, cell.attrs);
            }
        }
        if (m_dirty >= shown)
            changed_at = m_new_text.size();
        // The text before the first changed cell is what the sink has, as far as both reach.
        const std::size_t keep = std::min(changed_at, m_text.size());
        m_tail_runs.clear();
        for (const AttrRun& run : m_new_runs) {
            const std::size_t run_end = run.start + run.length;
            if (run_end <= keep)
                continue;
            const std::size_t start = std::max<std::size_t>(run.start, keep);
            m_tail_runs.push_back({static_cast<std::uint32_t>(start - keep),
                                   static_cast<std::uint32_t>(run_end - start), run.attrs});
        }
        if (keep < m_text.size() || keep < m_new_text.size())
            sink.replace_tail(m_text.size() - keep, std::string_view(m_new_text).substr(keep),
                              m_tail_runs);
        std::swap(m_text, m_new_text);
        std::swap(m_runs, m_new_runs);
        m_dirty = clean;
    }
    if (at_end()) {
        m_cells.clear();
        m_editing = false;
    }
}

void TextLineEditor::end(std::string_view breaks, TextLineSink& sink) {
    emit(sink);
    sink.end_line(breaks);
    clear();
}

void TextLineEditor::clear() {
    m_text.clear();
    m_runs.clear();
    m_settled = 0;
    m_cells.clear();
    m_editing = false;
    m_cursor = 0;
    m_dirty = clean;
}

std::vector<Cell> TextLineEditor::cells() const {
    if (m_editing)
        return m_cells;
    std::vector<Cell> out;
    decode_cells(m_text, m_runs, out);
    return out;
}

std::size_t TextLineEditor::cursor() const {
    return m_settled + (m_editing ? m_cursor : utf8::count_chars(m_text));
}

} // namespace vantle
