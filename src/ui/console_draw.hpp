// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the console view's model looks: a grid of cells of one monospace font, each row of the
// scrollback on a row of the screen, in the looks of its runs (colours, bold, italic, underline,
// crossed out), the selection and the marks of a find under the text, and characters with no
// glyph of their own (controls among them) as small boxes with their code in hex. With the times
// shown, each line's first row starts with the time of its first byte in a column of its own, and
// so does each row of a hex dump.
// Only the rows on the screen are drawn, and where a cell is on the screen is known here alone,
// for the input to find what is under the pointer.

#include "text/cells.hpp"
#include "ui/console_model.hpp"
#include "ui/run_style.hpp"

#include <cstddef>
#include <cstdint>
#include <gtkmm.h>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {

// The boxes, each made once for the cell's size, and kept only while it is among the `capacity`
// drawn last: a noisy device prints thousands of distinct code points.
class ControlBoxes {
public:
    static constexpr std::size_t default_capacity = 256;
    explicit ControlBoxes(std::size_t capacity = default_capacity) : m_capacity(capacity) {}

    // A new cell size forgets every box.
    void set_cell(double width, double height);
    // A mask, to be painted in the text's colour.
    const Cairo::RefPtr<Cairo::ImageSurface>& box(std::uint32_t c);
    std::size_t size() const { return m_index.size(); }

private:
    using Entry = std::pair<std::uint32_t, Cairo::RefPtr<Cairo::ImageSurface>>;
    Cairo::RefPtr<Cairo::ImageSurface> make(std::uint32_t c) const;

    std::size_t m_capacity;
    int m_width = 8;
    int m_height = 16;
    std::list<Entry> m_recent; // the last drawn first
    std::unordered_map<std::uint32_t, std::list<Entry>::iterator> m_index;
};

class ConsoleDrawing {
public:
    // The cell of the font that `layout` is set in.
    void measure(const Glib::RefPtr<Pango::Layout>& layout);
    // The colours of the theme the view is drawn in.
    void learn_theme(const Glib::RefPtr<Gtk::StyleContext>& style);
    const Theme& theme() const { return m_theme; }
    double cell_width() const { return m_cell_width; }
    double row_height() const { return m_row_height; }
    // Whole cells of text and rows in so many pixels (at least one), the times' column aside.
    int columns_in(int width) const;
    double rows_in(int height) const;

    void set_show_time(bool on) { m_show_time = on; }
    bool shows_time() const { return m_show_time; }
    // Cells of the times' column, "14:05:09.123" and a space.
    static constexpr int time_cells = 13;
    // Where the text starts, in pixels from the left.
    double text_x() const { return m_show_time ? time_cells * m_cell_width : 0; }

    // Draws the rows on the screen, from the model's top row on, in the style's colours and the
    // font of `layout`.
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gtk::StyleContext>& style,
              const Glib::RefPtr<Pango::Layout>& layout, const ConsoleModel& model, int width,
              int height);
    // The position of the character boundary nearest to a point on the screen.
    TextPos pos_at(const ConsoleModel& model, double x, double y) const;

private:
    // A character of the row: its byte in the line, its column, and where it starts in the text
    // the font is given.
    struct Placed {
        std::size_t byte;
        int column;
        std::size_t shown;
    };
    // A run's part of the row.
    struct Piece {
        std::size_t shown_from, shown_to;
        int column_from, column_to;
        RunStyle style;
    };

    void lay_out_row(const ConsoleLines& lines, const ConsoleLines::Row& row);
    const Placed& placed_at(std::size_t byte) const;
    const Placed& placed_at_shown(std::size_t shown) const;
    const Piece& piece_at_shown(std::size_t shown) const;
    void row_attributes(Pango::AttrList& list) const;
    // The row's text, shaped in `layout`, from `x`; in its looks' colours, or all in `colour`.
    void draw_glyphs(const Cairo::RefPtr<Cairo::Context>& cr, PangoLayout* layout, double x,
                     double y, const Gdk::RGBA* colour, const Gdk::RGBA& fg);
    void draw_lines(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                    const Gdk::RGBA* colour, const Gdk::RGBA& fg) const;
    void draw_time(const Cairo::RefPtr<Cairo::Context>& cr,
                   const Glib::RefPtr<Pango::Layout>& layout, std::int64_t time_ms, double y);
    void draw_matches(const Cairo::RefPtr<Cairo::Context>& cr, const ConsoleModel& model,
                      const ConsoleLines::Row& row, double y) const;

    double m_cell_width = 8;
    double m_row_height = 16;
    // From a row's top, and the lines under and through its letters, from the baseline up.
    double m_baseline = 12;
    struct Line {
        double position = 0;
        double thickness = 1;
    };
    Line m_underline{-2, 1};
    Line m_strikethrough{4, 1};
    Theme m_theme{{0, 0, 0}, {255, 255, 255}};
    bool m_show_time = false;
    ControlBoxes m_boxes;
    // The row being drawn, kept from row to row so that a frame allocates nothing: its text as
    // the font shows it (a tab as spaces, a box as a space), its boxes by column, where each of
    // its characters and its end are, and its runs' parts.
    std::string m_shown;
    std::vector<std::pair<int, std::uint32_t>> m_row_boxes;
    std::vector<Placed> m_placed;
    std::vector<Piece> m_pieces;
    struct FreeGlyphs {
        void operator()(PangoGlyphString* glyphs) const { pango_glyph_string_free(glyphs); }
    };
    // The glyphs of a run as they are drawn, room used again from run to run.
    std::unique_ptr<PangoGlyphString, FreeGlyphs> m_glyphs{pango_glyph_string_new()};
};

} // namespace vantle
