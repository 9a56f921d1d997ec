// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/console_app.hpp"
#include "app/options.hpp"
#include "link/history_file.hpp"
#include "link/port_catalogue.hpp"
#include "link/settings_file.hpp"
#include "ui/scoped_connection.hpp"

#include <csignal>
#include <gtkmm.h>
#include <optional>

int main(int argc, char* argv[]) {
    // A record piped to a program that exits is then a failed write (EPIPE), not the end of the
    // console with its port left raw.
    std::signal(SIGPIPE, SIG_IGN);
    vantle::Options options;
    if (auto status = vantle::parse_command_line(argc, argv, options))
        return *status;
    auto application = vantle::make_application();
    std::optional<vantle::PortCatalogue> catalogue; // outlives the console, which refers to it
    vantle::ConsoleApp console(vantle::port_table_for(options.device), nullptr,
                               vantle::default_port_table().size());
    // The window shows without waiting for the ports present: they are looked up once it is on
    // the screen, before anyone can open the list. Both connections are held here, so that
    // neither runs once the main loop has ended.
    vantle::ScopedConnection mapped, look_up;
    mapped = console.window().signal_map_event().connect(
        [&catalogue, &console, &mapped, &look_up](GdkEventAny*) {
            mapped.disconnect();
            look_up = Glib::signal_idle().connect([&catalogue, &console] {
                catalogue.emplace();
                console.adapters().set_catalogue(*catalogue);
                return false;
            });
            return false;
        });
    console.port().set_serial_options(options.serial);
    if (options.show_control_codes)
        console.settings().show_control_codes_for_this_run();
    if (options.show_time)
        console.settings().show_time_for_this_run();
    if (options.send_as)
        console.settings().send_as_for_this_run(*options.send_as);
    console.text_sending().set_line_delay(options.line_delay_ms);
    console.settings().open(vantle::default_settings_path());
    if (const std::string path = vantle::default_history_path(); !path.empty())
        console.history().open_history(path);
    if (!options.record.empty())
        console.record().start_recording(options.record, options.record_format);
    return console.run(application, !options.device.empty());
}
