// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>
#include <vector>

namespace vantle {

// A row of buttons. At its natural width and wider every button is as wide as the widest, as in a
// homogeneous box; narrower, down to the sum of the buttons' own minimums, the narrow ones keep
// their natural widths and the wide ones give up room (their labels ellipsize). So the window
// looks as before at its size, yet can be made narrow enough for two side by side. A ButtonBar
// packed among the buttons (a group with a name of its own, such as the port chooser) counts as
// its buttons, each as one of the row.
class ButtonBar : public Gtk::Box {
public:
    ButtonBar();

protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;

private:
    // The buttons shown, in order, those of a group in its place.
    std::vector<const Gtk::Widget*> buttons() const;
    // The width of each button in a row `width` wide.
    std::vector<int> widths_for(int width) const;

    // Set by the bar this one is packed in, for its next allocation.
    std::vector<int> m_given;
};

} // namespace vantle
