// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers the benchmarks share: wall time, CPU time and the process's memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace vantle::bench {

// The value at fraction `p` of the sorted values, the nearest rank; -1 for none.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the calling thread: its own work, without other threads' and the waits between,
// so it varies far less than the wall time on a busy machine.
inline double thread_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A field of /proc/self/status in KiB, e.g. "VmRSS" (now) or "VmHWM" (peak).
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// What the program's allocations hold now, in KiB, without what the allocator keeps around them
// (unlike the RSS): small blocks in the heaps and large ones mapped on their own.
inline long heap_in_use_kib() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

} // namespace vantle::bench
