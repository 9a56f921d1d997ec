// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The session record, while one is on: the file, its note in the status line and the menu
// item's words. A record that fails stops, with one message saying why; the console goes on.

#include "app/file_choosers.hpp"
#include "link/session_record.hpp"
#include "ui/main_window.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace vantle {

class RecordSession {
public:
    RecordSession(MainWindow& window, FileChoosers& choosers);
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;

    // Starts recording what the device sends to `path` (appended to), saying so in the status
    // line. A file that cannot be opened is said in a message; returns whether recording started.
    bool start_recording(const std::string& path, RecordFormat format);
    // Stops recording; a failure to finish the file is said in a message.
    void stop_recording();
    // "Record to File…" or "Stop Recording".
    void on_record_chosen();
    // The device's bytes (raw), or its text as the console decoded it (text), go to the record;
    // a failed write stops recording and says why.
    void record_bytes(std::span<const std::uint8_t> bytes);
    void record_text(const std::string& text);

    bool recording() const { return m_record.is_open(); }
    const SessionRecord& record() const { return m_record; }

private:
    void show_recording();
    void record_failed(const std::string& path, std::error_code error);

    MainWindow& m_window;
    FileChoosers& m_choosers;
    SessionRecord m_record;
};

} // namespace vantle
