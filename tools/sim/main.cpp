// SPDX-License-Identifier: GPL-3.0-or-later
// vantle-sim: the device on a pseudo-terminal, for trying the console by hand.
//
// It closes its own descriptor of the slave once the line is raw, so that the device sees each
// host open and close the line, and greets each one.

#include "link/unique_fd.hpp"
#include "sim/boot_log.hpp"
#include "sim/device.hpp"
#include "sim/script.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a simulated device on a new pseudo-terminal until SIGINT or SIGTERM arrives. The options
// are parsed and the link's path is checked before anything is opened; then the signals are
// blocked, the terminal is made raw and the device starts on its master side. Only after that are
// the link made and the path printed. The main thread then waits in a read of the signalfd, and a
// signal leads to stop() and the removal of the link. The exit status is 2 for a wrong command
// line, 1 for a later failure and 0 otherwise.
constexpr const char* usage = R"(Usage: vantle-sim [options]
Plays the Vantle device on a new pseudo-terminal and prints the terminal's path.

  --link PATH      also make PATH a symbolic link to the terminal (removed at exit);
                   an existing file that is not a symbolic link is never replaced,
                   and PATH must be in a folder that exists, other than the root
                   of the file system (where "$XDG_RUNTIME_DIR/vantle-sim" puts
                   it when XDG_RUNTIME_DIR is unset: use
                   "${XDG_RUNTIME_DIR:-/tmp}/vantle-sim")
  --dir DIR        folder for received files, made when missing
                   (default: the current folder)
  --greeting TEXT  line printed each time a program opens the terminal, CR LF
                   added; "" prints none (default: "Vantle simulator ready")
  --boot-log       after the greeting, a short boot log as firmware prints it:
                   log levels in colour, a countdown rubbed out with backspaces,
                   a status line rewritten in place, and a prompt
  --shell          play a board's shell instead of the device: keys read raw and
                   echoed, Backspace and DEL rubbing out, the arrows editing the
                   line and walking its history (it asks for application cursor
                   keys), Tab completing its commands (echo, help, history,
                   version), Ctrl+C dropping the line; a line ending in CR or LF
                   is run, and it asks for bracketed paste
  --script STEPS   which blocks to request, instead of 0 .. SIZE/512 then ack;
                   steps separated by commas:
                     N            request block N (may be negative or past the end)
                     ack, can     end the transfer
                     raw:TEXT     write TEXT exactly (escapes \n \r \t \\ \, \xHH)
                     raw@N:TEXT   write TEXT exactly, then wait for the frame of block N
                   e.g. --script "0,0,1,-1,2,ack"
  --baud RATE      carry what the device writes and what it reads at RATE bit/s,
                   RATE/10 bytes a second each way, as a serial line does
                   (default: as fast as it goes)
  --split          deliver what the device writes in random pieces of 1 to 16
                   bytes, most at once, now and then one after a pause of up to
                   20 ms, as a line's FIFO and a USB adapter cut it
  --seed N         the pieces and pauses of --split (default: a new seed each
                   run, printed at start, so that a run can be repeated)
  --help           this text

Events are logged to standard error, one a line. SIGINT or SIGTERM ends the run.
)";

// What the command line gave. The device gets only `options`; main() uses the rest itself, adding
// the boot log to the greeting and drawing a seed when none was given.
struct Arguments {
    std::optional<std::filesystem::path> link;
    bool boot_log = false;
    std::optional<std::uint64_t> seed;
    vantle::sim::Options options;
};

// Returns nothing after printing why on standard error.
std::optional<Arguments> parse_arguments(int argc, char** argv, bool& help) {
    Arguments args;
    // Options without a value end in `continue`; what falls through takes the next argument as its
    // value. A valued option given twice keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Ends the parsing at once, so a wrong option after --help goes unreported, while one
        // before it is still an error.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return args;
        }
        if (arg == "--split") {
            args.options.split = true;
            continue;
        }
        if (arg == "--boot-log") {
            args.boot_log = true;
            continue;
        }
        if (arg == "--shell") {
            args.options.shell = true;
            continue;
        }
        // Tested before the value is fetched, so a misspelt option is called unknown even as the
        // last argument. The last `else` below relies on this list: what reaches it can only be
        // --script.
        if (arg != "--link" && arg != "--dir" && arg != "--greeting" && arg != "--script" &&
            arg != "--baud" && arg != "--seed") {
            std::fprintf(stderr, "vantle-sim: unknown option %s\n", argv[i]);
            return std::nullopt;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "vantle-sim: %s wants a value\n", argv[i]);
            return std::nullopt;
        }
        // The value is taken as it stands, even when it begins with dashes. From here `i` is at
        // the value, so messages name the option through argv[i - 1].
        const std::string value = argv[++i];
        if (arg == "--link") {
            args.link = value;
        } else if (arg == "--dir") {
            args.options.receive_dir = value;
        } else if (arg == "--baud" || arg == "--seed") {
            std::uint64_t number = 0;
            // from_chars() stops at the first character it can't use, so for 9600x `end` falls
            // short of the text's end and the value is refused. It skips no leading blank and
            // takes no plus sign.
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            // The upper limit lets the cast to unsigned below keep the whole number. Zero is
            // refused as a rate, since LinePace takes 0 for a line without wire time; as a seed it
            // is valid.
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                (arg == "--baud" && (number == 0 || number > 100'000'000))) {
                std::fprintf(stderr, "vantle-sim: %s wants a %s, not \"%s\"\n", argv[i - 1],
                             arg == "--baud" ? "rate of 1 to 100000000" : "whole number",
                             value.c_str());
                return std::nullopt;
            }
            if (arg == "--baud")
                args.options.baud = static_cast<unsigned>(number);
            else
                args.seed = number;
        } else if (arg == "--greeting") {
            // An empty value stays empty, without CR LF, or it would print a blank line.
            args.options.greeting = value.empty() ? value : value + "\r\n";
        } else {
            std::string error;
            // Parsed here, so that a wrong step ends the program before a terminal is opened.
            auto script = vantle::sim::parse_script(value, error);
            if (!script) {
                std::fprintf(stderr, "vantle-sim: --script: %s\n", error.c_str());
                return std::nullopt;
            }
            args.options.script = std::move(*script);
        }
    }
    return args;
}

// Raw mode turns off echo, line editing, signal keys and the changing of CR and LF, which would
// otherwise alter the bytes between device and host. The settings are read first, as cfmakeraw()
// changes only some of them; if that fails, the terminal stays as it is.
void make_raw(int fd) {
    termios t;
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

// Says why `link` names no folder the simulator may make it in, or nothing when it does. A
// link at the root of the file system is what a shell makes of "$XDG_RUNTIME_DIR/vantle-sim"
// with the variable unset (a root shell, a container), not a place the user chose.
std::optional<std::string> unusable_link(const std::filesystem::path& link) {
    // A path that ends in a slash, such as /tmp/, has no file name and is refused like an empty
    // one.
    if (link.empty() || !link.has_filename())
        return "is no path of a link";
    // A bare name has no parent path, so the current folder is checked instead.
    const std::filesystem::path folder = link.has_parent_path() ? link.parent_path() : ".";
    // The folder of /vantle-sim is /, which equals its own root path; that of /tmp/vantle-sim is
    // /tmp and passes.
    if (folder.is_absolute() && folder == folder.root_path())
        return "would be at the root of the file system; is XDG_RUNTIME_DIR unset? Use "
               "\"${XDG_RUNTIME_DIR:-/tmp}/vantle-sim\"";
    std::error_code error;
    // With the error_code this doesn't throw: a folder that is missing or can't be examined counts
    // as no folder.
    if (!std::filesystem::is_directory(folder, error))
        return "is in " + folder.string() + ", which is no folder";
    return std::nullopt;
}

bool make_link(const std::filesystem::path& link, const std::string& target) {
    struct stat st;
    // lstat() looks at the link itself and doesn't follow it, so a link left behind by a run whose
    // terminal is gone is still found and replaced.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "vantle-sim: %s exists and is not a symbolic link; not replaced\n",
                         link.c_str());
            return false;
        }
        ::unlink(link.c_str());
    }
    // symlink() fails when the name exists, so the old link has to go first; if its removal
    // failed, that shows here.
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "vantle-sim: symlink %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the link only while it still points at this run's terminal.
void remove_link(const std::filesystem::path& link, const std::string& target) {
    std::error_code error;
    // Another run with the same PATH may have replaced the link since, and its link must stay. An
    // error in reading the link gives an empty path, which doesn't match either.
    if (std::filesystem::is_symlink(link, error) &&
        std::filesystem::read_symlink(link, error) == target)
        ::unlink(link.c_str());
}

} // namespace

int main(int argc, char** argv) {
    bool help = false;
    auto args = parse_arguments(argc, argv, help);
    if (help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!args) {
        std::fputs("Try 'vantle-sim --help'.\n", stderr);
        return 2;
    }

    if (args->link)
        if (const auto why = unusable_link(*args->link)) {
            std::fprintf(stderr, "vantle-sim: --link %s %s\n", args->link->c_str(), why->c_str());
            return 2;
        }

    // Blocked before the device thread starts, so it inherits the mask and the signals reach
    // only the signalfd.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // The mask has to be set before this is relied on: an unblocked SIGINT would take its default
    // action and end the process with the link still in place.
    const vantle::unique_fd signal_fd(::signalfd(-1, &signals, SFD_CLOEXEC));
    if (!signal_fd) {
        std::perror("vantle-sim: signalfd");
        return 1;
    }

    int master = -1;
    int slave = -1;
    char name[256] = {};
    // Also writes the slave's path into `name`; this is the path that is printed and that the link
    // points to.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("vantle-sim: openpty");
        return 1;
    }
    vantle::unique_fd master_fd(master);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    make_raw(slave);
    make_raw(master);
    ::close(slave);
    const std::string slave_path = name;

    std::error_code error;
    // create_directories() makes missing parents too and reports no error for a folder that
    // exists. `error` stays clear when this is skipped.
    if (!args->options.receive_dir.empty())
        std::filesystem::create_directories(args->options.receive_dir, error);
    if (error) {
        std::fprintf(stderr, "vantle-sim: %s: %s\n", args->options.receive_dir.c_str(),
                     error.message().c_str());
        return 1;
    }

    if (args->boot_log)
        args->options.greeting += vantle::sim::boot_log();
    // Settled here and not left to the device, so that it can be printed below for repeating the
    // run.
    args->options.seed = args->seed ? *args->seed : std::random_device{}();
    args->options.on_event = [](const vantle::sim::Event& event) {
        std::fprintf(stderr, "vantle-sim: %s\n", vantle::sim::describe(event).c_str());
    };
    // Copied now, because the options are moved into the device below and must not be read after
    // that.
    const bool split = args->options.split;
    const auto seed = static_cast<unsigned long long>(args->options.seed);
    int status = 0;
    // Declared outside the try block, so that the link is removed after an exception too.
    bool linked = false;
    try {
        // Before the link is made, so that a console waiting for the link finds the device
        // listening.
        vantle::sim::Device device(std::move(master_fd), std::move(args->options));
        device.start();
        // Stays false without --link; with it, false means that make_link() has already printed
        // why.
        linked = args->link && make_link(*args->link, slave_path);
        if (args->link && !linked)
            return 1;
        std::printf("vantle-sim: device on %s\n", slave_path.c_str());
        if (split)
            std::printf("vantle-sim: output cut with seed %llu (--seed %llu repeats it)\n", seed,
                        seed);
        // Output to a pipe or file is held in a buffer, and the read below may block for hours;
        // without the flush, a script waiting for the path would not get it.
        std::fflush(stdout);

        signalfd_siginfo info;
        // Blocks until one of the two signals is pending. Which one it was makes no difference,
        // and an error other than EINTR ends the wait as well.
        while (::read(signal_fd.get(), &info, sizeof info) < 0 && errno == EINTR) {
        }
        device.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantle-sim: %s\n", error.what());
        status = 1;
    }
    // Only args->options was moved from, so the link's path is still there to use.
    if (linked)
        remove_link(*args->link, slave_path);
    return status;
}
