// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace vantle::test {

// What the program writes to standard error while this lives.
class StandardError {
public:
    StandardError() : m_file(std::tmpfile()), m_saved(::dup(STDERR_FILENO)) {
        // Text buffered earlier still goes to the old standard error, not into the capture.
        std::fflush(stderr);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StandardError() {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        std::fclose(m_file);
    }
    // A copy would restore and close the same descriptors a second time.
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    std::string text() {
        std::fflush(stderr);
        // Standard error shares this file's offset, so the read must run to the end: later writes
        // then append instead of overwriting.
        std::rewind(m_file);
        std::string out;
        for (int c; (c = std::fgetc(m_file)) != EOF;)
            out.push_back(static_cast<char>(c));
        return out;
    }

private:
    std::FILE* m_file;
    int m_saved;
};

} // namespace vantle::test
