// SPDX-License-Identifier: GPL-3.0-or-later
// A device on another machine, as a lab serves one: a TCP server in front of its serial line
// (here socat in front of the device simulator, as ser2net would be), and socat on this side
// making a local pty that is the remote port, which the console opens as its DEVICE. All of it
// on the loopback.
#include "support/child_process.hpp"
#include "support/console_fixture.hpp"
#include "support/scratch_dir.hpp"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <signal.h>
#include <sys/socket.h>
#include <thread>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::pump_until;

// A TCP port on the loopback that nothing listens on now.
int free_port() {
    const unique_fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    return ntohs(address.sin_port);
}

// Whether something listens on 127.0.0.1:`port`, as the kernel lists it (a probing connection
// would be the one the server accepts).
bool listening(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line))
        if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

std::vector<char> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class RemoteDevice : public test::ScratchDir {};

TEST_F(RemoteDevice, ACommandAndA64KiBFileCrossTheNetworkByteForByte) {
    ASSERT_EQ(std::system("command -v socat >/dev/null"), 0)
        << "socat is missing: tools/deps.sh installs it";
    const fs::path device = dir / "device", lab = dir / "vantle-lab1", received = dir / "received";
    fs::create_directories(received);
    const int port = free_port();
    ASSERT_GT(port, 0);
    const std::string tcp = std::to_string(port);

    // The lab's machine: the device and the server in front of its line. The device writes each
    // reply whole: cut into pieces with pauses, a reply could wait past the console's 50 ms
    // quiet rule on a loaded machine, on its way through two socats. Cut replies are tested
    // where the test can lengthen that rule (the transfer and soak tests).
    ChildProcess sim({VANTLE_SIM_PROGRAM, "--link", device, "--dir", received, "--greeting", ""},
                     false, true);
    ASSERT_TRUE(pump_until([&] { return fs::exists(device); }, 20s));
    const std::vector<std::string> server_args = {"/usr/bin/env", "socat",
                                                  "TCP-LISTEN:" + tcp + ",bind=127.0.0.1,reuseaddr",
                                                  "FILE:" + device.string() + ",rawer"};
    // This machine: the recipe of the README.
    const std::vector<std::string> bridge_args = {
        "/usr/bin/env", "socat", "pty,link=" + lab.string() + ",rawer", "tcp:127.0.0.1:" + tcp};
    ChildProcess server(server_args, false, true);
    ASSERT_TRUE(pump_until([&] { return listening(port); }, 20s));
    ChildProcess bridge(bridge_args, false, true);
    ASSERT_TRUE(pump_until([&] { return fs::exists(lab); }, 20s));

    ConsoleApp app(port_table_for(lab));
    app.window().show();
    app.open_start_device();
    ASSERT_TRUE(app.port().is_open());

    Gtk::Entry& entry = app.window().command_entry();
    entry.set_text("hello lab");
    entry.activate();
    EXPECT_TRUE(pump_until([&] { return app.window().console().text() == "hello lab\r\n"; }, 20s))
        << app.window().console().text();

    std::vector<char> content(64 * 1024);
    std::mt19937 rng(11);
    for (char& c : content)
        c = static_cast<char>(rng());
    const fs::path file = dir / "firmware.bin";
    std::ofstream(file, std::ios::binary).write(content.data(), content.size());
    app.transfer().on_file_chosen(file.string());
    ASSERT_TRUE(app.transfer().active());
    EXPECT_TRUE(pump_until([&] { return !app.transfer().active(); }, 60s));
    EXPECT_TRUE(pump_until([&] { return read_file(received / "firmware.bin") == content; }, 20s));

    // The connection drops: socat ends and its pty goes. Once socat is started again, the console
    // is back on the device by itself.
    bridge.end_with(SIGTERM);
    server.finish(); // it ends with its connection; until then it would read the device's line
    EXPECT_TRUE(
        pump_until([&] { return !app.port().is_open() && !app.port().waiting_path().empty(); }));
    ChildProcess server_again(server_args, false, true);
    ASSERT_TRUE(pump_until([&] { return listening(port); }, 20s));
    ChildProcess bridge_again(bridge_args, false, true);
    EXPECT_TRUE(pump_until([&] { return app.port().is_open(); }, 20s));
    app.window().console().clear();
    entry.set_text("back again");
    entry.activate();
    EXPECT_TRUE(pump_until([&] { return app.window().console().text() == "back again\r\n"; }, 20s))
        << app.window().console().text();

    app.port().close_port();
}

} // namespace
} // namespace vantle
