// SPDX-License-Identifier: GPL-3.0-or-later
// Proves that the leak suppressions of the widget tests still let the program's own leaks through.
// Each mode loses one block of a size no library allocates, from a handler called the way the
// console's handlers are: by the main loop, by a widget's signal, and by a GIO completion. The
// tests around this program pass only when LeakSanitizer reports that block.
#include "support/display.hpp"

#include <cstdio>
#include <cstring>
#include <giomm.h>
#include <gtkmm.h>
#include <string_view>

namespace {

void* volatile sink = nullptr;

void lose(std::size_t size) {
    sink = ::operator new(size);
    sink = nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    vantle::test::ensure_display();
    const std::string_view mode = argc > 1 ? argv[1] : "";
    Gtk::Main kit(argc, argv);
    auto loop = Glib::MainLoop::create();

    Gtk::Window window;
    Gtk::Button button("Leak");
    window.add(button);
    window.show_all();
    Glib::RefPtr<Gio::File> file = Gio::File::create_for_path("/");

    if (mode == "idle") {
        Glib::signal_idle().connect_once([&] {
            lose(11111);
            loop->quit();
        });
    } else if (mode == "clicked") {
        button.signal_clicked().connect([&] {
            lose(22222);
            loop->quit();
        });
        Glib::signal_idle().connect_once([&] { button.clicked(); });
    } else if (mode == "gio") {
        file->query_info_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
            file->query_info_finish(result);
            lose(33333);
            loop->quit();
        });
    } else {
        std::fprintf(stderr, "usage: %s idle|clicked|gio\n", argv[0]);
        return 2;
    }
    loop->run();
    return 0;
}
