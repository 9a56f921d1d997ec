// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: built with the text layer's include paths alone, which hold no GTK.
#include "text/console_lines.hpp"

#include <gtkmm.h>
