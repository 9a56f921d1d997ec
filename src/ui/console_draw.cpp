// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/console_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <pango/pangocairo.h>

namespace vantle {

// Paints the console's rows on a fixed grid of cells and maps pointer positions back to text.
// measure() has to run first, as the cell sizes it sets are used by nearly all the rest, and
// learn_theme() supplies the default colours. For each row, draw() calls lay_out_row(), which
// refills m_shown, m_placed, m_pieces and m_row_boxes; the steps that follow read those for that
// row alone. ControlBoxes keeps recently used images of boxed characters, and a new cell size
// empties it because the images are made to that size.
void ControlBoxes::set_cell(double width, double height) {
    m_width = std::max(3, static_cast<int>(std::floor(width)));
    m_height = static_cast<int>(height);
    m_recent.clear();
    m_index.clear();
}

// The list runs from most to least recently used, and the index maps a code to its list node. The
// splice moves a node without invalidating the iterators held in the index. The returned reference
// lasts until its entry is dropped.
const Cairo::RefPtr<Cairo::ImageSurface>& ControlBoxes::box(std::uint32_t c) {
    if (const auto it = m_index.find(c); it != m_index.end()) {
        m_recent.splice(m_recent.begin(), m_recent, it->second);
        return it->second->second;
    }
    // The least recently used entry makes room. Its code is read from the list, so the index entry
    // must go before the node does. The capacity has to be at least 1.
    if (m_index.size() >= m_capacity) {
        m_index.erase(m_recent.back().first);
        m_recent.pop_back();
    }
    m_recent.emplace_front(c, make(c));
    m_index.emplace(c, m_recent.begin());
    return m_recent.front().second;
}

// An outline with the code inside, on two lines when it has more than two digits.
Cairo::RefPtr<Cairo::ImageSurface> ControlBoxes::make(std::uint32_t c) const {
    const int w = m_width;
    const int h = m_height;
    // Holds coverage only and no colour, so that one image serves for text of any colour when
    // draw() uses it as a mask.
    auto box = Cairo::ImageSurface::create(Cairo::FORMAT_A8, w, h);
    auto cr = Cairo::Context::create(box);
    cr->set_line_width(1);
    // The half pixels put the one-pixel stroke right on whole pixels. One row stays free at the
    // top and at the bottom, so boxes on neighbouring rows do not touch.
    cr->rectangle(0.5, 1.5, w - 1, h - 3);
    cr->stroke();
    char hex[16];
    const int digits = std::snprintf(hex, sizeof hex, c <= 0xFF ? "%02X" : "%04X", c);
    // Made in order rather than by an insert, which GCC's -O3 takes for an overlapping copy.
    const auto n = static_cast<std::size_t>(digits);
    // 0x07 gives "07" on one line, 0x200B gives "20" over "0B", and the five digits of 0xE0001
    // give "E0" over "001".
    std::string label(hex, digits > 2 ? n / 2 : n);
    if (digits > 2) {
        label.push_back('\n');
        label.append(hex + n / 2, n - n / 2);
    }
    auto layout = Pango::Layout::create(cr);
    Pango::FontDescription font("Monospace");
    // The size is in pixels, not points: a cell 20 high gives 16 * 0.45 = 7.2 for two lines and
    // 1.4 times that, about 10, for one.
    font.set_absolute_size((h - 4) * 0.45 * Pango::SCALE * (digits > 2 ? 1.0 : 1.4));
    layout->set_font_description(font);
    layout->set_alignment(Pango::ALIGN_CENTER);
    layout->set_spacing(-1 * Pango::SCALE);
    layout->set_text(label);
    int lw = 0, lh = 0;
    layout->get_pixel_size(lw, lh);
    // Squeezes a label that is too wide, and never stretches one: 12 pixels of label in a box 8
    // wide give 6 / 12 = 0.5. The max avoids dividing by zero.
    const double scale = std::min(1.0, (w - 2.0) / std::max(1, lw));
    // With the origin at the middle of the box, the squeeze below works evenly from both sides.
    cr->translate(w / 2.0, h / 2.0);
    cr->scale(scale, 1.0);
    cr->move_to(-lw / 2.0, -lh / 2.0);
    layout->show_in_cairo_context(cr);
    return box;
}

void ConsoleDrawing::measure(const Glib::RefPtr<Pango::Layout>& layout) {
    layout->set_text("MMMMMMMMMM");
    Pango::Rectangle ink, logical;
    layout->get_extents(ink, logical);
    // Averaged over ten letters and left unrounded: 84 pixels make cells of 8.4. Rounding here
    // would add up to a visible drift along a row.
    m_cell_width = logical.get_width() / 10.0 / Pango::SCALE;
    // A whole number of pixels, so that each row starts on a pixel boundary.
    m_row_height = std::ceil(static_cast<double>(logical.get_height()) / Pango::SCALE);
    // Has to follow both sizes, and throws away the images made for the old ones.
    m_boxes.set_cell(m_cell_width, m_row_height);
    // Where the lines under and through the letters go, drawn by the view on the grid as the
    // letters are.
    PangoFontMetrics* metrics =
        pango_context_get_metrics(pango_layout_get_context(layout->gobj()),
                                  pango_layout_get_font_description(layout->gobj()), nullptr);
    const auto pixels = [](int units) { return static_cast<double>(units) / PANGO_SCALE; };
    m_baseline = pixels(pango_layout_get_baseline(layout->gobj()));
    // Positions are measured upwards from the baseline, so an underline's is usually negative. The
    // thickness is at least a pixel, or a thin line would round to nothing in draw_lines.
    m_underline = {pixels(pango_font_metrics_get_underline_position(metrics)),
                   std::max(1.0, pixels(pango_font_metrics_get_underline_thickness(metrics)))};
    m_strikethrough = {
        pixels(pango_font_metrics_get_strikethrough_position(metrics)),
        std::max(1.0, pixels(pango_font_metrics_get_strikethrough_thickness(metrics)))};
    // pango_context_get_metrics returned a reference of our own.
    pango_font_metrics_unref(metrics);
}

namespace {

Rgb rgb_of(const Gdk::RGBA& c) {
    auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {channel(c.get_red()), channel(c.get_green()), channel(c.get_blue())};
}

void set_source(const Cairo::RefPtr<Cairo::Context>& cr, Rgb c) {
    cr->set_source_rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The colour of text in `style`, or `colour` over all the looks where it is given.
void set_text_colour(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA* colour,
                     const RunStyle& style, const Gdk::RGBA& fg) {
    // An override such as the selection's colour wins, then the run's own colour. The default goes
    // through `fg` rather than the style, because Rgb has no room for the theme's alpha.
    if (colour)
        cr->set_source_rgba(colour->get_red(), colour->get_green(), colour->get_blue(),
                            colour->get_alpha());
    else if (!style.default_fg)
        set_source(cr, style.fg);
    else
        cr->set_source_rgba(fg.get_red(), fg.get_green(), fg.get_blue(), fg.get_alpha());
}

} // namespace

// The background as the theme draws it, which may be an image or a gradient: its first pixel.
void ConsoleDrawing::learn_theme(const Glib::RefPtr<Gtk::StyleContext>& style) {
    auto pixel = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 1, 1);
    {
        // The inner block ends the context before the pixel is read.
        auto cr = Cairo::Context::create(pixel);
        // Where the theme's background is see-through, it is taken as lying on white.
        cr->set_source_rgb(1, 1, 1);
        cr->paint();
        style->render_background(cr, 0, 0, 1, 1);
    }
    // Cairo wants a flush before the image's memory is read directly.
    pixel->flush();
    const unsigned char* data = pixel->get_data();
    // RGB24 keeps each pixel as a 32-bit number, so on a little-endian machine the bytes run blue,
    // green, red.
    m_theme.bg = {data[2], data[1], data[0]};
    m_theme.fg = rgb_of(style->get_color(style->get_state()));
}

int ConsoleDrawing::columns_in(int width) const {
    // A part of a column does not count, and a window too narrow for any text still gets one
    // column, so that wrapping can go on.
    return std::max(1, static_cast<int>((width - text_x()) / m_cell_width));
}

double ConsoleDrawing::rows_in(int height) const {
    // Whole rows only: 100 pixels at 18 a row give 5. draw() asks for one more, to paint the row
    // cut off at the bottom.
    return std::max(1.0, std::floor(height / m_row_height));
}

void ConsoleDrawing::lay_out_row(const ConsoleLines& lines, const ConsoleLines::Row& row) {
    const std::string_view text = lines.line_text(row.line);
    // Three measures of the row are kept side by side: the byte in the line, the column on the
    // grid and the byte in m_shown. They part at tabs, boxes and wide characters, so an index of
    // one kind must go through m_placed to become another.
    m_shown.clear();
    m_row_boxes.clear();
    m_placed.clear();
    int column = 0;
    for (std::size_t b = row.begin; b < row.end;) {
        const char* p = text.data() + b;
        const char* next = g_utf8_next_char(p);
        const std::uint32_t c = g_utf8_get_char(p);
        // The width of a tab depends on the column it starts at, so the columns have to be counted
        // from the start of the row.
        const int w = vantle::cell_width(c, column);
        // Recorded before the text is added, while m_shown's size is still where this character
        // starts.
        m_placed.push_back({b, column, m_shown.size()});
        if (c == '\t') {
            // If a tab at column 1 takes 7 cells, "a\tb" is shown as "a", seven spaces and "b",
            // and "b" is placed at byte 2, column 8, shown 8.
            m_shown.append(static_cast<std::size_t>(w), ' ');
        } else if (drawn_as_box(c)) {
            m_row_boxes.emplace_back(column, c);
            // The space keeps the box's place in the text; the box itself is painted over it from
            // m_row_boxes.
            m_shown.push_back(' ');
        } else {
            m_shown.append(p, next);
        }
        column += w;
        b = static_cast<std::size_t>(next - text.data());
    }
    // One entry more than there are characters, for the row's end. It gives the ends of the last
    // piece and keeps m_placed from being empty, which the lookups count on.
    m_placed.push_back({row.end, column, m_shown.size()});

    // The parts of the runs on this row; one in the default look when the line has none.
    m_pieces.clear();
    const auto runs = lines.line_runs(row.line);
    if (runs.empty()) {
        m_pieces.push_back({0, m_shown.size(), 0, column, style_of({}, m_theme)});
        return;
    }
    auto first = std::upper_bound(runs.begin(), runs.end(), row.begin,
                                  [](std::size_t b, const AttrRun& r) { return b < r.start; });
    // Steps back to the run that holds the row's first byte, which may have begun on an earlier
    // row of a wrapped line. With runs at 0 and 30, a row from 20 to 40 starts with the run at 0,
    // cut to begin at 20.
    if (first != runs.begin())
        --first;
    for (auto run = first; run != runs.end() && run->start < row.end; ++run) {
        const Placed& from = placed_at(std::max<std::size_t>(run->start, row.begin));
        const Placed& to = placed_at(std::min<std::size_t>(run->start + run->length, row.end));
        // A run with nothing on this row gives no piece, so an empty row of a line with runs ends
        // up with none.
        if (to.shown > from.shown)
            m_pieces.push_back(
                {from.shown, to.shown, from.column, to.column, style_of(run->attrs, m_theme)});
    }
}

// The character at `byte` of the row, or its end.
const ConsoleDrawing::Placed& ConsoleDrawing::placed_at(std::size_t byte) const {
    // A byte inside a character gives the next character, and one past the row gives the end
    // entry.
    const auto it = std::lower_bound(m_placed.begin(), m_placed.end(), byte,
                                     [](const Placed& p, std::size_t b) { return p.byte < b; });
    return it == m_placed.end() ? m_placed.back() : *it;
}

// The row's looks that choose its glyphs: weight and style, and the colours, so that the font's
// runs end where the colours do. No feature that joins characters into one glyph is on: each
// character is drawn in its own cells.
void ConsoleDrawing::row_attributes(Pango::AttrList& list) const {
    // The positions are bytes of m_shown, not of the line. The list takes over each attribute
    // inserted, so none is freed here.
    auto add = [&](PangoAttribute* attr, std::size_t from, std::size_t to) {
        attr->start_index = static_cast<guint>(from);
        attr->end_index = static_cast<guint>(to);
        pango_attr_list_insert(list.gobj(), attr);
    };
    add(pango_attr_font_features_new("liga=0, clig=0, dlig=0, calt=0"), 0, m_shown.size());
    for (const Piece& piece : m_pieces) {
        const RunStyle& style = piece.style;
        if (!style.default_fg)
            add(pango_attr_foreground_new(style.fg.r * 257, style.fg.g * 257, style.fg.b * 257),
                piece.shown_from, piece.shown_to);
        if (style.bold)
            add(pango_attr_weight_new(PANGO_WEIGHT_BOLD), piece.shown_from, piece.shown_to);
        if (style.italic)
            add(pango_attr_style_new(PANGO_STYLE_ITALIC), piece.shown_from, piece.shown_to);
    }
}

// The character whose text for the font starts at `shown`, or the one after it.
const ConsoleDrawing::Placed& ConsoleDrawing::placed_at_shown(std::size_t shown) const {
    // An index among the later spaces of a tab gives the entry after the tab; as those spaces are
    // blank, nothing visible moves.
    const auto it = std::lower_bound(m_placed.begin(), m_placed.end(), shown,
                                     [](const Placed& p, std::size_t s) { return p.shown < s; });
    return it == m_placed.end() ? m_placed.back() : *it;
}

const ConsoleDrawing::Piece& ConsoleDrawing::piece_at_shown(std::size_t shown) const {
    // The last piece that starts at or before `shown`. There must be at least one piece.
    const auto it =
        std::upper_bound(m_pieces.begin(), m_pieces.end(), shown,
                         [](std::size_t s, const Piece& p) { return s < p.shown_from; });
    return it == m_pieces.begin() ? m_pieces.front() : *(it - 1);
}

// The glyphs of the row's text, as the font shapes them, each character's in its own cells: a
// character's glyphs keep their places among themselves (a mark on its letter), and are centred
// in its cells, wherever the font would have put them. As VTE does, so that the text after a
// wide character, or one the font has no glyph for, stays on the grid.
void ConsoleDrawing::draw_glyphs(const Cairo::RefPtr<Cairo::Context>& cr, PangoLayout* layout,
                                 double x, double y, const Gdk::RGBA* colour, const Gdk::RGBA& fg) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line)
        return;
    const double cell = m_cell_width * PANGO_SCALE;
    for (GSList* node = line->runs; node; node = node->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(node->data);
        const PangoGlyphString* glyphs = run->glyphs;
        const PangoItem* item = run->item;
        // An odd level means right to left. The glyphs still come from left to right, so there the
        // cluster next in the text is the one before in the array.
        const bool rtl = item->analysis.level % 2 != 0;
        const int n = glyphs->num_glyphs;
        // One glyph string is reused for all runs; it takes changed copies, because the layout's
        // own glyphs are read-only and are drawn a second time for a selection.
        pango_glyph_string_set_size(m_glyphs.get(), n);
        int pen = 0;
        for (int i = 0; i < n;) {
            const int cluster = glyphs->log_clusters[i];
            int j = i, width = 0;
            // Glyphs with the same cluster value belong together, a letter and its mark for
            // instance, and are moved as one.
            for (; j < n && glyphs->log_clusters[j] == cluster; ++j)
                width += glyphs->glyphs[j].geometry.width;
            // The characters of the cluster run to where the next one in the text starts.
            const int next = rtl ? (i > 0 ? glyphs->log_clusters[i - 1] : item->length)
                                 : (j < n ? glyphs->log_clusters[j] : item->length);
            // Cluster values count from the start of the item, so the item's offset is added to
            // get a byte of m_shown.
            const int from =
                placed_at_shown(static_cast<std::size_t>(item->offset + cluster)).column;
            const int to = placed_at_shown(static_cast<std::size_t>(item->offset + next)).column;
            // With cells of 8 pixels, a glyph 12 wide in the two cells from column 3 starts at 24
            // + (16 - 12) / 2 = 26. One wider than its cells sticks out equally on both sides.
            const double target = from * cell + ((to - from) * cell - width) / 2;
            int at = pen;
            for (int k = i; k < j; ++k) {
                PangoGlyphInfo& glyph = m_glyphs->glyphs[k];
                glyph = glyphs->glyphs[k];
                // The offset is counted from the start of the row: the cluster's place on the
                // grid, the glyph's place within the cluster and the offset the font gave it.
                glyph.geometry.x_offset = static_cast<int>(std::lround(target)) + (at - pen) +
                                          glyphs->glyphs[k].geometry.x_offset;
                // No glyph advances the pen, so the offset alone decides where each one is drawn.
                glyph.geometry.width = 0;
                m_glyphs->log_clusters[k] = glyphs->log_clusters[k];
                at += glyphs->glyphs[k].geometry.width;
            }
            pen = at;
            i = j;
        }
        // One colour does for the whole item, because row_attributes makes items end where the
        // text colour changes.
        set_text_colour(cr, colour, piece_at_shown(static_cast<std::size_t>(item->offset)).style,
                        fg);
        // Each run starts from the same x, since its glyphs already carry their distance from the
        // row's start. Adding up the widths of earlier runs would move them twice.
        cr->move_to(x, y + m_baseline);
        pango_cairo_show_glyph_string(cr->cobj(), item->analysis.font, m_glyphs.get());
    }
}

// The lines under and through the letters, on the grid.
void ConsoleDrawing::draw_lines(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                const Gdk::RGBA* colour, const Gdk::RGBA& fg) const {
    for (const Piece& piece : m_pieces) {
        const RunStyle& style = piece.style;
        if (!style.underline && !style.crossed_out)
            continue;
        set_text_colour(cr, colour, style, fg);
        // Taken from columns and not from glyphs, so the lines run on unbroken under spaces and
        // tabs.
        const double left = x + piece.column_from * m_cell_width;
        const double width = (piece.column_to - piece.column_from) * m_cell_width;
        for (const auto& [line, on] : {std::pair{m_underline, style.underline},
                                       std::pair{m_strikethrough, style.crossed_out}}) {
            if (!on)
                continue;
            // The position counts upwards and y downwards, hence the minus: a baseline at 14 and a
            // position of -2 put the line at 16. Rounding keeps its edges sharp.
            cr->rectangle(left, std::round(y + m_baseline - line.position), width,
                          std::round(line.thickness));
            cr->fill();
        }
    }
}

void ConsoleDrawing::draw_time(const Cairo::RefPtr<Cairo::Context>& cr,
                               const Glib::RefPtr<Pango::Layout>& layout, std::int64_t time_ms,
                               double y) {
    const auto seconds = static_cast<std::time_t>(time_ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>((time_ms % 1000 + 1000) % 1000));
    // The layout is shared with the rows' text, and the attributes of the row before would
    // otherwise show in the time.
    pango_layout_set_attributes(layout->gobj(), nullptr);
    layout->set_text(text);
    // Faint: the text's colour halfway to the background.
    const Rgb& fg = m_theme.fg;
    const Rgb& bg = m_theme.bg;
    // 510 is twice 255, so this averages the two colours and scales to 0..1 at once: 0 and 255
    // give 0.5.
    cr->set_source_rgb((fg.r + bg.r) / 510.0, (fg.g + bg.g) / 510.0, (fg.b + bg.b) / 510.0);
    cr->move_to(0, y);
    layout->show_in_cairo_context(cr);
}

void ConsoleDrawing::draw(const Cairo::RefPtr<Cairo::Context>& cr,
                          const Glib::RefPtr<Gtk::StyleContext>& style,
                          const Glib::RefPtr<Pango::Layout>& layout, const ConsoleModel& model,
                          int width, int height) {
    style->render_background(cr, 0, 0, width, height);
    // Read before the state changes to selected, as is the plain background above.
    const Gdk::RGBA fg = style->get_color(style->get_state());
    style->context_save();
    // Stays in force through the loop, so that render_background there paints the selection's
    // background. context_restore at the end undoes it.
    style->set_state(Gtk::STATE_FLAG_SELECTED);
    const Gdk::RGBA selected_fg = style->get_color(Gtk::STATE_FLAG_SELECTED);

    const ConsoleLines& lines = model.lines();
    // Put in order, as the caret may lie before the anchor. The range leaves out sel_to, so equal
    // ends select nothing.
    const TextPos sel_from = std::min(model.anchor(), model.caret());
    const TextPos sel_to = std::max(model.anchor(), model.caret());
    const double x0 = text_x();
    const auto count = static_cast<std::size_t>(height / m_row_height) + 1;
    double y = 0;
    Pango::AttrList attrs;
    for (const ConsoleLines::Row& row : lines.rows(model.first_row(), count)) {
        // Has to come before the row's own text, because it changes the text and attributes of the
        // same layout.
        if (m_show_time && row.head && lines.has_arrival_time(row.line))
            draw_time(cr, layout, lines.arrival_time(row.line), y);
        lay_out_row(lines, row);
        // The selected cells, the line break's too when the selection goes on past the row.
        const TextPos row_end{row.line, row.end};
        const int end_column = m_placed.back().column;
        int sel_begin = -1, sel_end = -1;
        // For "abcd" with bytes 1 to 3 selected, the begin is set at column 1 and the end at
        // column 3. The end entry can close a selection but not open one.
        for (const Placed& placed : m_placed) {
            const TextPos here{row.line, placed.byte};
            if (sel_begin < 0 && here >= sel_from && here < sel_to && here < row_end)
                sel_begin = placed.column;
            if (sel_begin >= 0 && sel_end < 0 && here >= sel_to)
                sel_end = placed.column;
        }
        // Nothing on the row closed the selection, so it goes on past the row's end and takes one
        // more cell.
        if (sel_begin >= 0 && sel_end < 0)
            sel_end = end_column + 1;
        // No character is selected, but the row's end is, as on an empty row inside the selection:
        // only the extra cell is marked.
        if (sel_begin < 0 && sel_from <= row_end && sel_to > row_end) {
            sel_begin = end_column;
            sel_end = end_column + 1;
        }

        // Painting goes from back to front: the runs' own backgrounds, the matches, the text, and
        // the selection on top.
        for (const Piece& piece : m_pieces)
            if (piece.style.own_bg) {
                set_source(cr, piece.style.bg);
                cr->rectangle(x0 + piece.column_from * m_cell_width, y,
                              (piece.column_to - piece.column_from) * m_cell_width, m_row_height);
                cr->fill();
            }
        draw_matches(cr, model, row, y);

        // The glyphs are shaped once for the row and drawn twice where it is selected.
        attrs = Pango::AttrList();
        row_attributes(attrs);
        pango_layout_set_attributes(layout->gobj(), attrs.gobj());
        layout->set_text(m_shown);
        auto draw_text = [&](const Gdk::RGBA* colour) {
            draw_glyphs(cr, layout->gobj(), x0, y, colour, fg);
            draw_lines(cr, x0, y, colour, fg);
            for (const auto& [column, code] : m_row_boxes) {
                const auto piece = colour ? m_pieces.end()
                                          : std::find_if(m_pieces.begin(), m_pieces.end(),
                                                         [&, column = column](const Piece& p) {
                                                             return p.column_from <= column &&
                                                                    column < p.column_to;
                                                         });
                set_text_colour(cr, colour, piece != m_pieces.end() ? piece->style : RunStyle{},
                                fg);
                // Paints the current colour through the box's image. The column is rounded to a
                // whole pixel, or the thin outline would blur; y is whole already, as the row
                // height is.
                cr->mask(m_boxes.box(code), std::round(x0 + column * m_cell_width), y);
            }
        };
        draw_text(nullptr);
        if (sel_begin >= 0 && sel_end > sel_begin) {
            const double left = x0 + sel_begin * m_cell_width;
            // Kept inside the window, as the extra cell for the line break may reach past its
            // right edge.
            const double right = std::min<double>(width, x0 + sel_end * m_cell_width);
            // Covers the text just drawn, which is why it is drawn again in the selection's
            // colour, clipped to the selected cells.
            style->render_background(cr, left, y, right - left, m_row_height);
            cr->save();
            cr->rectangle(left, y, right - left, m_row_height);
            cr->clip();
            draw_text(&selected_fg);
            cr->restore();
        }
        y += m_row_height;
    }
    // The next user of the layout, such as measure(), must not inherit the last row's looks.
    pango_layout_set_attributes(layout->gobj(), nullptr);
    style->context_restore();
}

// Marks the matches of a find on one row, under its text.
void ConsoleDrawing::draw_matches(const Cairo::RefPtr<Cairo::Context>& cr,
                                  const ConsoleModel& model, const ConsoleLines::Row& row,
                                  double y) const {
    const auto& matches = model.matches();
    // Skips the matches that end before this line. The search counts on the matches being in text
    // order.
    auto first = std::lower_bound(matches.begin(), matches.end(), TextPos{row.line, 0},
                                  [](const TextRange& r, const TextPos& p) { return r.to < p; });
    cr->save();
    cr->set_source_rgba(0.98, 0.78, 0.18, 0.55); // a marker pen's yellow, on light and dark alike
    for (auto it = first; it != matches.end() && it->from.line <= row.line; ++it) {
        // A line may be wrapped over several rows: a match from byte 35 to 45 is marked up to 40
        // on the row from 20 to 40, and the rest on the next.
        if (it->to.line < row.line || it->to.byte <= row.begin || it->from.byte >= row.end)
            continue;
        const int from = placed_at(std::max(it->from.byte, row.begin)).column;
        const int to = placed_at(std::min(it->to.byte, row.end)).column;
        cr->rectangle(text_x() + from * m_cell_width, y, (to - from) * m_cell_width, m_row_height);
    }
    // All the rectangles are filled at once, so the half-transparent yellow is laid on just once
    // where they meet.
    cr->fill();
    cr->restore();
}

TextPos ConsoleDrawing::pos_at(const ConsoleModel& model, double x, double y) const {
    const ConsoleLines& lines = model.lines();
    x -= text_x();
    // Counts rows from the top of the whole text: with the top at 100 and rows of 18 pixels, y =
    // 45 is on row 102.
    const double row = std::floor(model.top()) + std::floor(y / m_row_height);
    // A pointer dragged above the first row gives the start of the text. This must be tested
    // before the cast to an unsigned row number.
    if (row < 0)
        return lines.begin();
    const auto rows = lines.rows(static_cast<std::uint64_t>(row), 1);
    if (rows.empty())
        return lines.end();
    const ConsoleLines::Row& r = rows[0];
    const std::string_view text = lines.line_text(r.line);
    int column = 0;
    for (std::size_t b = r.begin; b < r.end;
         b = static_cast<std::size_t>(g_utf8_next_char(text.data() + b) - text.data())) {
        // Widths are counted as in lay_out_row, so that a click finds the character drawn there.
        const int w = vantle::cell_width(g_utf8_get_char(text.data() + b), column);
        // The nearer edge wins: with cells of 8 pixels, a character at column 3 is chosen for x
        // below 28, and the one after it from there on. An x left of the text gives the row's
        // first character.
        if (x < (column + w / 2.0) * m_cell_width)
            return {r.line, b};
        column += w;
    }
    // Right of the last character, or on an empty row, the position is the row's end.
    return {r.line, r.end};
}

} // namespace vantle
