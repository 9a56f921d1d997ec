#include "app/console_app.hpp"

#include <gtkmm.h>

int main(int argc, char* argv[]) {
    // GTK takes its own standard options out of argv; anything else is ignored.
    g_set_prgname(VANTLE_APP_ID);
    Gtk::Main kit(argc, argv);
    vantle::AppState state;
    vantle::build_main_window(state, vantle::default_port_table());
    return vantle::run_console(state);
}
