// SPDX-License-Identifier: GPL-3.0-or-later
// What the console view costs where the scrollback is large: a frame drawn anywhere in one line
// of 2 Mi characters (ASCII, non-ASCII one cell each, wide characters, combining marks), and a
// screen reader reading a full scrollback character by character through the accessible text.
// The view is the real one, in a window (under Xvfb when there is no display); a frame is the
// view drawing itself into an image of its size.
//
// `--sample N` reads only N characters spread over the scrollback and gives the time all of them
// would take at that rate: for a view whose lookups cost the size of the scrollback.
//
//   bench_view [--frames N, default 20] [--sample N]
#include "bench_util.hpp"
#include "support/display.hpp"
#include "ui/console_view.hpp"

#include <algorithm>
#include <atk/atk.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vantle;

namespace {

void pump_until_drawn(ConsoleView& view) {
    auto context = Glib::MainContext::get_default();
    while (!view.shows_end(""))
        context->iteration(true);
    while (context->pending())
        context->iteration(false);
}

void feed(ConsoleView& view, const std::string& text) {
    for (std::size_t at = 0; at < text.size(); at += 64 * 1024)
        view.append_text(text.substr(at, 64 * 1024));
    pump_until_drawn(view);
}

// Milliseconds of each of `frames` frames drawn with the row `row` at the top.
std::vector<double> frames_at(ConsoleView& view, double row, int frames) {
    view.get_vadjustment()->set_value(row);
    Gtk::Widget& canvas = view.canvas();
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, canvas.get_allocated_width(),
                                             canvas.get_allocated_height());
    auto cr = Cairo::Context::create(image);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        gtk_widget_draw(canvas.gobj(), cr->cobj());
        ms.push_back(bench::seconds_since(start) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

void long_line(ConsoleView& view, const char* name, const std::string& unit, int frames) {
    view.clear();
    std::string text;
    const std::size_t chars = 2 * 1024 * 1024;
    const std::size_t unit_chars = g_utf8_strlen(unit.data(), static_cast<gssize>(unit.size()));
    while (text.size() / unit.size() * unit_chars < chars)
        text += unit;
    feed(view, text);
    const double rows = view.get_vadjustment()->get_upper();
    std::printf("  %-22s %8.0f rows:", name, rows);
    double worst = 0;
    for (const double at : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const std::vector<double> ms = frames_at(view, at * rows, frames);
        std::printf("  %3.0f%% %7.3f", at * 100, ms[ms.size() / 2]);
        worst = std::max(worst, ms.back());
    }
    std::printf("  ms a frame (median), worst %.3f ms\n", worst);
}

// Seconds for the screen reader's calls on `offsets`.
template <typename Call> double read(const std::vector<int>& offsets, Call call) {
    const auto start = std::chrono::steady_clock::now();
    for (const int offset : offsets)
        call(offset);
    return bench::seconds_since(start);
}

void accessible_reading(ConsoleView& view, std::size_t sample) {
    view.clear();
    // 10,000 lines that hold 2 Mi characters between them: both limits at once.
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        std::string line = "[" + std::to_string(i) + "] sensor r\u00e9ading ";
        while (line.size() < 208)
            line += "caf\u00e9 ok ";
        line.resize(208);
        text += line + "\r\n";
    }
    feed(view, text);
    AtkText* atk = ATK_TEXT(view.canvas().get_accessible()->gobj());
    const int count = atk_text_get_character_count(atk);
    std::vector<int> offsets;
    const std::size_t n = sample ? std::min<std::size_t>(sample, count) : count;
    for (std::size_t i = 0; i < n; ++i)
        offsets.push_back(static_cast<int>(i * static_cast<std::size_t>(count) / n));
    std::printf("  accessible text of %d characters in %zu lines, %zu of them read:\n", count,
                view.lines().line_count(), n);
    const double scale = static_cast<double>(count) / static_cast<double>(n);
    gunichar sum = 0;
    const double by_char =
        read(offsets, [&](int offset) { sum += atk_text_get_character_at_offset(atk, offset); });
    std::printf("    get_character_at_offset            %8.3f s for all (%.2f us each)\n",
                by_char * scale, by_char * 1e6 / static_cast<double>(n));
    const double by_string = read(offsets, [&](int offset) {
        gint start = 0, end = 0;
        g_free(atk_text_get_string_at_offset(atk, offset, ATK_TEXT_GRANULARITY_CHAR, &start, &end));
    });
    std::printf("    get_string_at_offset (characters) %8.3f s for all (%.2f us each)\n",
                by_string * scale, by_string * 1e6 / static_cast<double>(n));
    const double by_attrs = read(offsets, [&](int offset) {
        gint start = 0, end = 0;
        atk_attribute_set_free(atk_text_get_run_attributes(atk, offset, &start, &end));
    });
    std::printf("    get_run_attributes                 %8.3f s for all (%.2f us each)\n",
                by_attrs * scale, by_attrs * 1e6 / static_cast<double>(n));
    if (sum == 0)
        std::printf("    (nothing read)\n");
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display(argc, argv);
    Gtk::Main kit(argc, argv);
    int frames = 20;
    std::size_t sample = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sample") == 0)
            sample = std::strtoul(argv[i + 1], nullptr, 10);
    }
    Gtk::Window window;
    ConsoleView view;
    window.set_default_size(800, 600);
    window.add(view);
    window.show_all();
    auto context = Glib::MainContext::get_default();
    while (!view.canvas().get_mapped())
        context->iteration(true);

    std::printf("view: frames in one line of 2 Mi characters, %dx%d pixels, %d frames each\n",
                view.canvas().get_allocated_width(), view.canvas().get_allocated_height(), frames);
    long_line(view, "ASCII", "abcdefghijklmnopqrstuvwxyz", frames);
    long_line(view, "non-ASCII, one cell", "\u00e9t\u00e9 na\u00efve ", frames);
    long_line(view, "wide characters", "\u65e5\u672c\u8a9e ", frames);
    long_line(view, "combining marks", "e\u0301a\u0300 ", frames);
    accessible_reading(view, sample);
    return 0;
}
