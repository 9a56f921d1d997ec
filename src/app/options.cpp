// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/options.hpp"

#include "app/port_list_output.hpp"
#include "app/text_send_session.hpp"

#include <charconv>
#include <cstdio>
#include <glibmm.h>
#include <gtk/gtk.h>
#include <vector>

namespace vantle {

namespace {

// Turns argv into an Options. parse_command_line registers the options with GLib, some bound
// straight to fields of Options and others to local strings, which the helpers before it check and
// convert once GLib has parsed. A helper that refuses a value prints its line on standard error
// and returns false, which becomes exit status 2. The order of the steps counts: values are
// checked before --version and --list act, and the display is opened last, so those two run
// without one.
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

// "on" or "off" for a modem line: whether it is lowered after each open.
bool lowered(const char* option, const Glib::ustring& value, bool& lower) {
    // The match is exact: "ON" or an empty value is refused, and lower keeps what it had. "off"
    // gives lower = true.
    if (value == "on" || value == "off") {
        lower = value == "off";
        return true;
    }
    std::fprintf(stderr, "%s: %s is on or off, not \"%s\" (see --help)\n", program_name, option,
                 value.c_str());
    return false;
}

// The serial line's options, or false with the one line that says why not.
bool serial_options_from(const Glib::ustring& baud, const Glib::ustring& dtr,
                         const Glib::ustring& rts, SerialOptions& serial) {
    if (const auto rate = parse_rate(baud.raw())) {
        serial.rate = *rate;
    } else {
        std::fprintf(stderr,
                     "%s: --baud takes a rate from %u to %u bit/s, not \"%s\" (see --help)\n",
                     program_name, lowest_rate, highest_rate, baud.c_str());
        return false;
    }
    return lowered("--dtr", dtr, serial.lower_dtr) && lowered("--rts", rts, serial.lower_rts);
}

// --send-as and --line-delay, or false with the one line that says why not.
bool sending_options_from(const std::optional<Glib::ustring>& send_as,
                          const std::optional<Glib::ustring>& line_delay, Options& options) {
    if (send_as) {
        options.send_as = send_as_named(send_as->raw());
        if (!options.send_as) {
            std::fprintf(
                stderr, "%s: --send-as is command, lf, cr, crlf or none, not \"%s\" (see --help)\n",
                program_name, send_as->c_str());
            return false;
        }
    }
    if (line_delay) {
        const std::string& digits = line_delay->raw();
        unsigned ms = 0;
        // from_chars takes no blank or sign before an unsigned number and stops at the first
        // character that is no digit, so the end is checked too: "20ms" gives ms = 20 with end at
        // the "m", and is refused. An empty value, or one too large for unsigned, shows in ec.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
        if (ec != std::errc() || end != digits.data() + digits.size() ||
            ms > TextSendSession::max_line_delay_ms) {
            std::fprintf(stderr,
                         "%s: --line-delay takes a whole number of milliseconds from 0 to %u, "
                         "not \"%s\" (see --help)\n",
                         program_name, TextSendSession::max_line_delay_ms, line_delay->c_str());
            return false;
        }
        options.line_delay_ms = ms;
    }
    return true;
}

} // namespace

// After a refusal options may be partly filled, for instance with the rate when --dtr was wrong,
// so it is fit for use only when no status is returned.
std::optional<int> parse_command_line(int& argc, char**& argv, Options& options) {
    // "Usage: vantle-console …" in --help and the error lines, whatever argv[0] is.
    g_set_prgname(program_name);
    // GTK is initialised only at the end, so glibmm has to be made ready here, before its option
    // classes and error conversion are used.
    Glib::init();

    std::vector<std::string> arguments;
    // The group keeps the address of each variable given to add_entry and writes to it during the
    // parse, so the variables must live until then.
    Glib::OptionGroup group("vantle-console", "Options of the console");
    group.add_entry(entry("version", "Print the program's name and version, then exit"),
                    options.version);
    group.add_entry(entry("list", "Print the serial ports present, one a line (node, name and "
                                  "/dev/serial/by-id link, by tabs), then exit; opens none"),
                    options.list);
    group.add_entry_filename(
        entry("record", "Record what the device sends to FILE, added at its end", "FILE"),
        options.record);
    // Starts as the default's name, so that without --record-format the check after the parse
    // turns it back into the same format. baud, dtr and rts work alike.
    Glib::ustring format_name = record_format_name(options.record_format);
    group.add_entry(entry("record-format",
                          "Record as text (lines with their times; the default) or raw bytes",
                          "raw|text"),
                    format_name);
    group.add_entry(entry("show-control-codes",
                          "Show every character as it came, escape sequences and control codes "
                          "too, for this run"),
                    options.show_control_codes);
    group.add_entry(entry("show-time", "Show the time of each line, for this run"),
                    options.show_time);
    Glib::ustring baud = std::to_string(options.serial.rate);
    group.add_entry(entry("baud",
                          "Open every port at RATE bit/s instead of 57600: from 1200 to 4000000",
                          "RATE"),
                    baud);
    Glib::ustring dtr = options.serial.lower_dtr ? "off" : "on";
    group.add_entry(
        entry("dtr", "off: lower DTR straight after each port opens (Linux raises it)", "on|off"),
        dtr);
    Glib::ustring rts = options.serial.lower_rts ? "off" : "on";
    group.add_entry(entry("rts", "off: the same for RTS", "on|off"), rts);
    // Given or not: an empty value is a mistake, not the default.
    std::optional<Glib::ustring> send_as;
    std::optional<Glib::ustring> line_delay;
    // Makes a callback that writes to the caller's optional, not to a copy. It accepts whatever
    // comes, since sending_options_from does the checking; when an option is repeated, the last
    // value stays.
    auto keep_in = [](std::optional<Glib::ustring>& kept) {
        return [&kept](const Glib::ustring&, const Glib::ustring& value, bool) {
            kept = value;
            return true;
        };
    };
    group.add_entry(entry("send-as",
                          "Send each line typed as the device's command (the default) or as text "
                          "ending in LF, CR, CR LF or nothing, for this run",
                          "command|lf|cr|crlf|none"),
                    keep_in(send_as));
    group.add_entry(entry("line-delay",
                          "Pause MS milliseconds after each line sent as text, for a boot loader "
                          "that loses what comes too fast: from 0 to 10000",
                          "MS"),
                    keep_in(line_delay));
    // Gathers what is no option, as file names, so the bytes of a path are not converted to UTF-8.
    // A vector lets a second DEVICE be noticed and refused.
    group.add_entry_filename(entry(G_OPTION_REMAINING, "", "[DEVICE]"), arguments);

    Glib::OptionContext context("");
    context.set_summary("A console for a Vantle device on a serial line.");
    context.set_description(
        "DEVICE is a terminal device to use besides the fixed ports: a serial adapter such as\n"
        "/dev/ttyUSB0, a link in /dev/serial/by-id/, or a pseudo-terminal such as one made by\n"
        "socat for a device on another machine. It gets a button of its own after \"/dev/vantle\"\n"
        "and is opened at start, as if that button had been pressed. A pseudo-terminal named\n"
        "directly is not waited for once it stops working; a link to one (socat's link=) is.");
    context.set_main_group(group);
    // GTK's own options (--display, --class, --name, --gtk-module, …); the display is opened
    // only below, so --help and --version work without one.
    g_option_context_add_group(context.gobj(), gtk_get_option_group(FALSE));

    try {
        // With --help, GLib prints the help in here and ends the process with status 0.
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
    // Kept in options.device, an empty path, as from an unset shell variable in quotes, would look
    // the same as no DEVICE.
    if (!arguments.empty() && arguments.front().empty()) {
        std::fprintf(stderr, "%s: DEVICE is empty; give the path of a terminal (see --help)\n",
                     program_name);
        return 2;
    }
    if (const auto format = record_format_named(format_name.raw())) {
        options.record_format = *format;
    } else {
        std::fprintf(stderr, "%s: --record-format is raw or text, not \"%s\" (see --help)\n",
                     program_name, format_name.c_str());
        return 2;
    }
    // Stops at the first refusal, so one line is printed even when several values are wrong.
    if (!serial_options_from(baud, dtr, rts, options.serial) ||
        !sending_options_from(send_as, line_delay, options))
        return 2;
    // A wrong value still gives 2 with --version, and --version wins over --list.
    if (options.version) {
        std::printf("%s %s\n", program_name, VANTLE_VERSION);
        return 0;
    }
    if (options.list)
        return print_port_list(stdout);
    if (!arguments.empty())
        options.device = arguments.front();

    // The desktop finds the window's launcher and icon by the application id (unless --name
    // chose another name).
    if (g_strcmp0(g_get_prgname(), program_name) == 0)
        g_set_prgname(VANTLE_APP_ID);
    // GDK's default class is the program name with its first letter in upper case; anything else
    // was chosen with --class and stays.
    if (g_strcmp0(gdk_get_program_class(), "Vantle-console") == 0)
        gdk_set_program_class(VANTLE_APP_ID);
    // Unlike gtk_init, this returns when the display fails, leaving the message and the status to
    // us.
    if (!gtk_init_check(nullptr, nullptr)) {
        // Null unless --display was given; then DISPLAY is named, or an empty text, as %s must not
        // get a null pointer.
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
