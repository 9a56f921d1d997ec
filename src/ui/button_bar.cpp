// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/button_bar.hpp"

#include <algorithm>
#include <numeric>

namespace vantle {

// Measures and places a row of widgets whose widths come from their natural sizes instead of from
// Gtk::Box's own packing. Measuring and allocating both start from the flattened list that
// buttons() builds, so the widths are indexed by button and not by child. On allocation a bar
// works out the widths, hands a nested bar its slice through m_given and then allocates it; the
// nested bar uses that slice up in its own on_size_allocate.
ButtonBar::ButtonBar() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {}

std::vector<const Gtk::Widget*> ButtonBar::buttons() const {
    std::vector<const Gtk::Widget*> out;
    for (const Gtk::Widget* child : get_children()) {
        if (!child->get_visible())
            continue;
        // A visible group is replaced by its own visible buttons, to any depth; a hidden one was
        // skipped above with all it holds.
        if (const auto* group = dynamic_cast<const ButtonBar*>(child)) {
            const std::vector<const Gtk::Widget*> inner = group->buttons();
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(child);
        }
    }
    return out;
}

void ButtonBar::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = 0;
    int widest = 0;
    const std::vector<const Gtk::Widget*> row = buttons();
    for (const Gtk::Widget* button : row) {
        int min = 0, nat = 0;
        button->get_preferred_width(min, nat);
        minimum += min;
        widest = std::max(widest, nat);
    }
    // Three buttons with naturals 50, 80 and 60 ask for 3 * 80 = 240. An empty row asks for 0.
    natural = std::max(minimum, widest * static_cast<int>(row.size()));
    // A group is allocated too, so GTK wants it measured.
    for (const Gtk::Widget* child : get_children())
        if (child->get_visible() && dynamic_cast<const ButtonBar*>(child)) {
            int min = 0, nat = 0;
            child->get_preferred_width(min, nat);
        }
}

std::vector<int> ButtonBar::widths_for(int width) const {
    const std::vector<const Gtk::Widget*> row = buttons();
    const int n = static_cast<int>(row.size());
    std::vector<GtkRequestedSize> sizes(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        sizes[i].data = nullptr;
        row[i]->get_preferred_width(sizes[i].minimum_size, sizes[i].natural_size);
    }
    std::vector<int> widths(row.size());
    if (n == 0)
        return widths;
    const int naturals = std::accumulate(
        sizes.begin(), sizes.end(), 0, [](int sum, const auto& s) { return sum + s.natural_size; });
    if (width < naturals) {
        // Up from the minimums, the narrow buttons to their natural widths first.
        int minimums = 0;
        for (const GtkRequestedSize& s : sizes)
            minimums += s.minimum_size;
        // GTK takes no negative space to share out, hence the clamp; below the sum of the minimums
        // each button keeps its minimum. The shares are added to minimum_size in place, which is
        // why the loop below reads that field.
        gtk_distribute_natural_allocation(std::max(0, width - minimums), row.size(), sizes.data());
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = sizes[i].minimum_size;
        return widths;
    }
    // Every button at its natural width at least, the k narrowest raised to one level: that of
    // the widest button at the bar's natural width, and above it the same for every button.
    std::vector<int> sorted(row.size());
    for (std::size_t i = 0; i < row.size(); ++i)
        sorted[i] = sizes[i].natural_size;
    std::sort(sorted.begin(), sorted.end());
    int level = 0, room = 0;
    // Naturals 40, 60, 100 in a width of 251: k = 1 leaves 91, above the next natural 60; k = 2
    // leaves 151, a level of 75, which 100 exceeds, so it stops with room 1. The widths become 76,
    // 75 and 100.
    for (int k = 1; k <= n; ++k) {
        room = width - std::accumulate(sorted.begin() + k, sorted.end(), 0);
        level = room / k;
        if (k == n || level <= sorted[k]) {
            room -= level * k;
            break;
        }
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        widths[i] = std::max(sizes[i].natural_size, level);
        // The pixels lost in the division go one each to buttons at the level, so the widths add
        // up to `width` exactly.
        if (widths[i] == level && room > 0) {
            ++widths[i];
            --room;
        }
    }
    return widths;
}

void ButtonBar::on_size_allocate(Gtk::Allocation& allocation) {
    // The box's own first, which sets up what it draws; the buttons are then placed anew.
    Gtk::Box::on_size_allocate(allocation);
    // Taken out of the member so that a share serves one allocation only.
    std::vector<int> widths = std::move(m_given);
    m_given.clear();
    // A share that no longer fits the buttons shown or the width allocated is dropped and worked
    // out afresh.
    if (widths.size() != buttons().size() ||
        std::accumulate(widths.begin(), widths.end(), 0) != allocation.get_width())
        widths = widths_for(allocation.get_width());
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    int x = 0;
    std::size_t next = 0;
    for (Gtk::Widget* child : get_children()) {
        if (!child->get_visible())
            continue;
        auto* group = dynamic_cast<ButtonBar*>(child);
        const std::size_t count = group ? group->buttons().size() : 1;
        const auto first = widths.begin() + static_cast<std::ptrdiff_t>(next);
        const int width = std::accumulate(first, first + static_cast<std::ptrdiff_t>(count), 0);
        // Must be set before size_allocate below, which runs the group's own allocation.
        if (group)
            group->m_given.assign(first, first + static_cast<std::ptrdiff_t>(count));
        next += count;
        // `x` counts from the leading edge: in a bar 300 wide, a first button of 100 lands at 200
        // when the direction is right to left.
        Gtk::Allocation place(allocation.get_x() + (rtl ? allocation.get_width() - x - width : x),
                              allocation.get_y(), width, allocation.get_height());
        child->size_allocate(place);
        x += width;
    }
}

} // namespace vantle
