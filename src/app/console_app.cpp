#include "app/console_app.hpp"

#include "link/fd_io.hpp"
#include "ui/file_chooser.hpp"

#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <gtkmm.h>
#include <vector>

namespace vantle {

namespace {

void on_get_clicked() {}

gboolean on_end_signal(gpointer data) {
    // As if the window had been closed: the application ends with its last window.
    static_cast<MainWindow*>(data)->hide();
    return G_SOURCE_CONTINUE;
}

} // namespace

Glib::RefPtr<Gtk::Application> make_application() {
    // Not unique: one console for each device on the bench, side by side.
    return Gtk::Application::create(VANTLE_APP_ID, Gio::APPLICATION_NON_UNIQUE);
}

PortTable port_table_for(const std::string& device) {
    PortTable ports = default_port_table();
    if (!device.empty())
        ports.push_back(device_port_entry(device));
    return ports;
}

void build_main_window(AppState& state, PortTable ports) {
    state.ports = std::move(ports);
    state.window = std::make_unique<MainWindow>(state.ports);
    MainWindow& window = *state.window;
    window.set_icon_name(VANTLE_APP_ID);

    connect_port(state);
    window.get_button().signal_clicked().connect(&on_get_clicked);
    window.send_button().signal_clicked().connect([&state] { open_file_chooser(state); });
    window.transfer_window().stop_button().signal_clicked().connect(
        [&state] { on_stop_clicked(state); });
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
    window.signal_save_text().connect([&state] { open_save_text_chooser(state); });
    window.signal_record().connect([&state] { on_record_chosen(state); });
    // The text record takes the text as the console decoded it: decoded once, and the same.
    window.console().signal_appended().connect(
        [&state](const std::string& text) { record_text(state, text); });
    window.signal_files_dropped().connect(
        [&state](const std::vector<std::string>& uris) { on_files_dropped(state, uris); });
    window.signal_port_chosen().connect(
        [&state](std::size_t index) { select_port(state, state.ports[index].path); });
    window.signal_none_chosen().connect([&state] { on_none_chosen(state); });
    show_status(state);
}

void show_status(AppState& state) {
    state.window->status().set_state(state.transfer_active ? "Sending " + state.sending_name
                                                           : state.port_status);
}

void open_start_device(AppState& state) {
    state.window->port_button(state.ports.size() - 1).set_active(true);
}

void show_chooser(AppState& state, std::unique_ptr<Gtk::FileChooserDialog> owned,
                  std::function<void(Gtk::FileChooserDialog&)> on_ok) {
    Gtk::FileChooserDialog* chooser = owned.get();
    state.file_choosers.push_back(std::move(owned));
    chooser->signal_response().connect([&state, chooser, on_ok](int response) {
        if (response == Gtk::RESPONSE_OK)
            on_ok(*chooser);
        chooser->hide();
        // Not deleted inside its own signal: the loop finishes the emission first.
        // Tied to the state, so it never runs after the state is gone.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [&state, chooser] {
                state.file_choosers.remove_if(
                    [chooser](const auto& c) { return c.get() == chooser; });
            },
            state.alive));
    });
    chooser->show();
}

void open_save_text_chooser(AppState& state) {
    auto chooser = make_save_chooser(*state.window, "Save Console Text", "_Save");
    chooser->set_do_overwrite_confirmation(true);
    chooser->set_current_name("console.txt");
    show_chooser(state, std::move(chooser), [&state](Gtk::FileChooserDialog& c) {
        if (const std::string path = c.get_filename(); !path.empty())
            save_console_text(state, path);
    });
}

void save_console_text(AppState& state, const std::string& path) {
    const std::string text = state.window->console().text();
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (auto error = write_file(path, bytes))
        state.window->messages().show("The console's text could not be saved to \"" +
                                          Glib::filename_display_name(path) + "\"",
                                      "The system said: " + error.message() + ".");
}

int run_console(AppState& state, const Glib::RefPtr<Gtk::Application>& application,
                bool open_device) {
    // Ended by the session (logout, Ctrl+C in its terminal, kill): leave as if the window had
    // been closed, so the port still gets its settings back.
    std::vector<guint> signal_sources;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        signal_sources.push_back(g_unix_signal_add(signal, &on_end_signal, state.window.get()));
    // Only now: an end signal that comes as soon as the port is open still gives it back.
    if (open_device)
        open_start_device(state);
    state.window->set_focus(state.window->command_entry());
    // Shows the window and runs until it is closed. The transfer window and the dialogs are not
    // the application's, so they never keep it running.
    application->run(*state.window);
    for (guint source : signal_sources)
        g_source_remove(source);
    // The window is gone: standard error is the one place left to say it.
    const std::string path = state.link.path();
    stop_recording(state);
    if (auto error = close_port(state))
        std::fprintf(stderr, "vantle-console: %s kept the console's line settings: %s\n",
                     path.c_str(), error.message().c_str());
    return 0;
}

} // namespace vantle
