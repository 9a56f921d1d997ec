/*
 * Runs the start-up steps in order, from options and display to the window, and ends with the main
 * loop's status.
 */
#include "app/console_app.hpp"
#include "app/options.hpp"
#include "link/history_file.hpp"

#include <gtkmm.h>

int main(int argc, char* argv[]) {
    vantle::Options options;
    // Tests whether a status is present, not its value: the 0 of --version ends the program too.
    if (auto status = vantle::parse_command_line(argc, argv, options))
        return *status;
    auto application = vantle::make_application();
    vantle::AppState state;
    vantle::build_main_window(state, vantle::port_table_for(options.device));
    if (const std::string path = vantle::default_history_path(); !path.empty())
        vantle::open_history(state, path);
    if (!options.record.empty())
        vantle::start_recording(state, options.record, options.record_format);
    return vantle::run_console(state, application, !options.device.empty());
}
