// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/session_record.hpp"

#include "link/error_category.hpp"
#include "link/fd_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantle {

namespace {

std::string stamp_of(SessionRecord::Clock::time_point now) {
    return record_stamp(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

// Whether the file's last byte is there and is not a line feed. (Read through a descriptor of its
// own: the record's is for writing only, which is all a record needs to be allowed.)
bool ends_unfinished(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    char last = '\n';
    return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
           ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n';
}

std::error_code write_record(int fd, std::span<const std::uint8_t> bytes) {
    const std::error_code error = write_all(fd, bytes);
    if (error == std::errc::resource_unavailable_try_again)
        return RecordError::not_keeping_up;
    return error;
}

} // namespace

const std::error_category& record_category() {
    // In the order of RecordError.
    static const MessageCategory category(
        "record", {"The program reading it is not taking the record as fast as it comes",
                   "It is a terminal: what is recorded would go to a device as its input"});
    return category;
}

std::error_code make_error_code(RecordError error) {
    return {static_cast<int>(error), record_category()};
}

std::optional<RecordFormat> record_format_named(std::string_view name) {
    if (name == "raw")
        return RecordFormat::raw;
    if (name == "text")
        return RecordFormat::text;
    return std::nullopt;
}

const char* record_format_name(RecordFormat format) {
    return format == RecordFormat::raw ? "raw" : "text";
}

std::error_code SessionRecord::open(const std::string& path, RecordFormat format) {
    close();
    // Non-blocking: a FIFO with no reader fails at once, and one whose reader falls behind
    // refuses the write instead of holding up the window.
    unique_fd fd = open_nonblocking(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (!fd)
        return last_error();
    // As a port must be a terminal, a record must not be one: --record /dev/ttyUSB1 would type
    // one device's log into another.
    if (::isatty(fd.get()))
        return RecordError::terminal;
    // Text added to a file whose last line is unfinished starts a line of its own.
    if (format == RecordFormat::text && ends_unfinished(path)) {
        const std::uint8_t line_feed = '\n';
        if (auto error = write_all(fd.get(), {&line_feed, 1}))
            return error;
    }
    m_fd = std::move(fd);
    m_path = path;
    m_format = format;
    m_text = RecordText();
    return {};
}

std::error_code SessionRecord::close() {
    if (!m_fd)
        return {};
    if (::close(m_fd.release()) != 0)
        return last_error();
    return {};
}

std::error_code SessionRecord::write_bytes(std::span<const std::uint8_t> bytes) {
    if (!m_fd || m_format != RecordFormat::raw)
        return {};
    return write_record(m_fd.get(), bytes);
}

std::error_code SessionRecord::write_text(std::string_view text, Clock::time_point now) {
    if (!m_fd || m_format != RecordFormat::text || text.empty())
        return {};
    return put(m_text.feed(text, stamp_of(now)));
}

std::error_code SessionRecord::put(std::string_view text) {
    return write_record(m_fd.get(),
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

} // namespace vantle
