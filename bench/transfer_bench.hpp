// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the transfer benchmarks share: the file they send, and the check of what the device took.
#include "support/sim_transfer.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vantle::bench {

// Random bytes in a folder of its own under the temporary folder, beside a folder for what the
// device saves; all removed again with the object.
struct TransferFiles {
    TransferFiles(const std::string& folder, const std::string& name, std::size_t size,
                  std::uint64_t seed)
        : dir(std::filesystem::temp_directory_path() / (folder + "-" + std::to_string(::getpid()))),
          receive_dir(dir / "received"), path(dir / name), content(test::random_file(size, seed)) {
        std::filesystem::create_directories(receive_dir);
        test::write_file(path, content);
    }
    ~TransferFiles() {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    TransferFiles(const TransferFiles&) = delete;
    TransferFiles& operator=(const TransferFiles&) = delete;

    const std::filesystem::path dir;
    const std::filesystem::path receive_dir; // the device saves what it receives here
    const std::filesystem::path path;        // the file to send
    const test::Bytes content;               // what it holds
};

// Whether the device ended the transfer with "ack", took each of the `blocks` once, every frame
// right, and saved the file it was sent.
inline bool all_taken(const test::DeviceReport& r, std::size_t blocks) {
    return r.ended == "ack" && r.frames_ok == blocks && r.frames_bad == 0 && r.frames_wrong == 0 &&
           r.line_faults == 0 && r.saved_equal;
}

// What went wrong, for the end of a row whose check failed.
inline void print_faults(const test::DeviceReport& r) {
    std::printf("  (ended \"%s\", %zu frames taken, %zu refused, %zu wrong, %zu line faults, file "
                "%s; first fault: %s)",
                r.ended.c_str(), r.frames_ok, r.frames_bad, r.frames_wrong, r.line_faults,
                r.saved_equal ? "equal" : "NOT equal", r.first_fault.c_str());
}

} // namespace vantle::bench
