// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console view's accessible: the text, its length, the caret and the selection through ATK's
// text interface, for screen readers and other assistive tools.

#include <gtk/gtk.h>

namespace vantle {

class ConsoleView;

GType console_accessible_get_type();
// The view a canvas widget belongs to, or null.
ConsoleView* console_view_of(GtkWidget* widget);
// The widget's accessible if some tool has asked for it already; null otherwise, so that a
// console nobody reads aloud spends nothing on telling of its text.
AtkObject* console_accessible_if_created(GtkWidget* widget);

} // namespace vantle
