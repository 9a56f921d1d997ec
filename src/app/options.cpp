/*
 * Turns the arguments into Options and opens the display, or returns the status to exit with.
 * Parsing writes the version flag and the record path straight into the caller's Options, while
 * the format name and the device pass through locals that are checked first. The display comes
 * last, so a refused command line is reported without one.
 */
#include "app/options.hpp"

#include <cstdio>
#include <glibmm.h>
#include <gtk/gtk.h>
#include <vector>

namespace vantle {

namespace {

constexpr const char* program_name = "vantle-console";

Glib::OptionEntry entry(const char* long_name, const char* description,
                        const char* arg_description = nullptr) {
    Glib::OptionEntry e;
    e.set_long_name(long_name);
    e.set_description(description);
    if (arg_description)
        e.set_arg_description(arg_description);
    return e;
}

} // namespace

std::optional<int> parse_command_line(int& argc, char**& argv, Options& options) {
    // "Usage: vantle-console …" in --help and the error lines, whatever argv[0] is.
    g_set_prgname(program_name);
    // The glibmm option classes and Glib::Error need this, and no application object exists yet to
    // do it.
    Glib::init();

    std::vector<std::string> arguments;
    Glib::OptionGroup group("vantle-console", "Options of the console");
    group.add_entry(entry("version", "Print the program's name and version, then exit"),
                    options.version);
    group.add_entry_filename(
        entry("record", "Record what the device sends to FILE, added at its end", "FILE"),
        options.record);
    // Starts as the default's name, so without --record-format the lookup after parsing gives that
    // default back.
    Glib::ustring format_name = record_format_name(options.record_format);
    group.add_entry(entry("record-format",
                          "Record as text (lines with their times; the default) or raw bytes",
                          "raw|text"),
                    format_name);
    // Collects the words that are not options; a list, so that a second DEVICE can be counted and
    // refused.
    group.add_entry_filename(entry(G_OPTION_REMAINING, "", "[DEVICE]"), arguments);

    Glib::OptionContext context("");
    context.set_summary("A console for a Vantle device on a serial line.");
    context.set_description(
        "DEVICE is a terminal device to use besides the fixed ports: a serial adapter such as\n"
        "/dev/ttyUSB0, a link in /dev/serial/by-id/, or a pseudo-terminal such as one made by\n"
        "socat for a device on another machine. It gets a button of its own after \"/dev/vantle\"\n"
        "and is opened at start, as if that button had been pressed.");
    context.set_main_group(group);
    // GTK's own options (--display, --class, --name, --gtk-module, …); the display is opened
    // only below, so --help and --version work without one.
    g_option_context_add_group(context.gobj(), gtk_get_option_group(FALSE));

    try {
        // With --help this does not return: GLib prints the help and exits with 0.
        context.parse(argc, argv);
    } catch (const Glib::Error& error) {
        std::fprintf(stderr, "%s: %s (see --help)\n", program_name, error.what().c_str());
        return 2;
    }
    if (arguments.size() > 1) {
        std::fprintf(stderr, "%s: one DEVICE at most, %zu were given (see --help)\n", program_name,
                     arguments.size());
        return 2;
    }
    // Checked ahead of --version, so a wrong format name gives status 2 even when both are given.
    if (const auto format = record_format_named(format_name.raw())) {
        options.record_format = *format;
    } else {
        std::fprintf(stderr, "%s: --record-format is raw or text, not \"%s\" (see --help)\n",
                     program_name, format_name.c_str());
        return 2;
    }
    if (options.version) {
        std::printf("%s %s\n", program_name, VANTLE_VERSION);
        return 0;
    }
    if (!arguments.empty())
        options.device = arguments.front();

    // The desktop finds the window's launcher and icon by the application id (unless --name
    // chose another name).
    if (g_strcmp0(g_get_prgname(), program_name) == 0)
        g_set_prgname(VANTLE_APP_ID);
    // GDK's default class is the program name with its first letter in upper case; a different
    // value, as from --class, is kept.
    if (g_strcmp0(gdk_get_program_class(), "Vantle-console") == 0)
        gdk_set_program_class(VANTLE_APP_ID);
    // The arguments were parsed above, so none are passed. Unlike gtk_init, this returns false
    // instead of ending the program when the display cannot be opened.
    if (!gtk_init_check(nullptr, nullptr)) {
        // The message names the --display value if there is one, then DISPLAY, and otherwise
        // nothing.
        const char* display = gdk_get_display_arg_name();
        std::fprintf(stderr, "%s: cannot open display: %s\n", program_name,
                     display               ? display
                     : g_getenv("DISPLAY") ? g_getenv("DISPLAY")
                                           : "");
        return 1;
    }
    return std::nullopt;
}

} // namespace vantle
