#include "app/console_app.hpp"
#include "link/history_file.hpp"

#include <gtkmm.h>

int main(int argc, char* argv[]) {
    // GTK takes its own standard options out of argv; anything else is ignored.
    g_set_prgname(VANTLE_APP_ID);
    Gtk::Main kit(argc, argv);
    vantle::AppState state;
    vantle::build_main_window(state, vantle::default_port_table());
    if (const std::string path = vantle::default_history_path(); !path.empty())
        vantle::open_history(state, path);
    return vantle::run_console(state);
}
