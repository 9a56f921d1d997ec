// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantle::test {

// Without a display, runs this program again under `xvfb-run -a` (does not return then), so
// widget tests and benchmarks work on a headless machine. Also keeps dconf and the
// accessibility bus out of the way.
void ensure_display(int argc, char* argv[]);

} // namespace vantle::test
