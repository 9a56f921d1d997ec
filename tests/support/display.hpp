// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantle::test {

// Without a display, starts an X server (Xvfb) that lasts as long as this process, so widget
// tests and benchmarks work on a headless machine. Also keeps dconf and the accessibility bus
// out of the way.
void ensure_display();

} // namespace vantle::test
