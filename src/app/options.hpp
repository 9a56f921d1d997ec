// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/serial_options.hpp"
#include "link/session_record.hpp"
#include "protocol/send_as.hpp"

#include <optional>
#include <string>

namespace vantle {

// What the command line asks for. Adding an option: a field here and one entry in options.cpp.
struct Options {
    bool version = false;
    bool list = false;  // --list: print the ports present and exit
    std::string device; // DEVICE: a terminal to open at start, with a button of its own
    std::string record; // --record FILE: the session record, started at launch
    RecordFormat record_format = RecordFormat::text;
    SerialOptions serial; // --baud RATE, --dtr on|off, --rts on|off
    // For this run only, whatever the settings kept across runs say.
    bool show_control_codes = false;
    bool show_time = false;
    std::optional<SendAs> send_as; // --send-as command|lf|cr|crlf|none
    unsigned line_delay_ms = 0;    // --line-delay MS: the pause after each line of text
};

// Parses the command line with GLib, GTK's standard options included, then opens the display.
// Returns the exit status when the program is to end now: 0 after --help, --version or --list
// (which need no display), 2 for
// a refused command line, 1 when the display cannot be opened; each with its one line printed.
std::optional<int> parse_command_line(int& argc, char**& argv, Options& options);

} // namespace vantle
