#include "app/console_app.hpp"

#include <csignal>
#include <glib-unix.h>
#include <gtkmm.h>
#include <vector>

namespace vantle {

namespace {

void on_main_window_destroy() {
    if (gtk_main_level() > 0)
        Gtk::Main::quit();
}

void on_get_clicked() {}

gboolean on_end_signal(gpointer) {
    on_main_window_destroy();
    return G_SOURCE_CONTINUE;
}

} // namespace

void build_main_window(AppState& state, PortTable ports) {
    state.ports = std::move(ports);
    state.window = std::make_unique<MainWindow>(state.ports);
    MainWindow& window = *state.window;
    window.set_icon_name(VANTLE_APP_ID);

    window.signal_hide().connect(&on_main_window_destroy);
    window.get_button().signal_clicked().connect(&on_get_clicked);
    window.send_button().signal_clicked().connect([&state] { open_file_chooser(state); });
    window.command_entry().signal_activate().connect([&state] { on_command_entered(state); });
    // Before the entry's own handling: Up and Down would otherwise move the focus away, onto the
    // port buttons.
    window.command_entry().signal_key_press_event().connect(
        [&state](GdkEventKey* event) {
            const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
            if (mods != 0)
                return false;
            switch (event->keyval) {
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
                on_history_key(state, true);
                return true;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
                on_history_key(state, false);
                return true;
            default:
                return false;
            }
        },
        false);
    window.signal_port_chosen().connect(
        [&state](std::size_t index) { select_port(state, state.ports[index].path); });
}

int run_console(AppState& state) {
    // Ended by the session (logout, Ctrl+C in its terminal, kill): leave as if the window had
    // been closed, so the port still gets its settings back.
    std::vector<guint> signal_sources;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        signal_sources.push_back(g_unix_signal_add(signal, &on_end_signal, nullptr));
    state.window->show();
    state.window->set_focus(state.window->command_entry());
    Gtk::Main::run();
    for (guint source : signal_sources)
        g_source_remove(source);
    restore_port_settings(state);
    return 0;
}

} // namespace vantle
