// SPDX-License-Identifier: GPL-3.0-or-later
// How fast two steps of the way in take what a device floods the console with, each alone:
// decoding the bytes into text, in reads of 4 KiB as a pty gives them, and wrapping lines into
// rows of 80 cells as they grow by pieces of 32 bytes. Both for noise (every byte value) and for
// plain 80-column lines; the noise's lines are cut at its CRs and LFs.
//
//   bench_decode_and_wrap [MB per measure, default 200]
#include "bench_util.hpp"
#include "protocol/text_decoder.hpp"
#include "terminal_floods.hpp"
#include "text/cells.hpp"
#include "text/row_index.hpp"
#include "text/utf8.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vantle;

namespace {

double decode_seconds(const std::string& pattern, std::size_t total, std::size_t& out_bytes) {
    std::string chunk;
    while (chunk.size() < 256 * 1024)
        chunk += pattern;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    TextDecoder decoder;
    std::string out;
    out_bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < total;) {
        for (std::size_t at = 0; at < chunk.size() && done < total; at += 4096, done += 4096) {
            decoder.decode({bytes + at, std::min<std::size_t>(4096, chunk.size() - at)}, out);
            out_bytes += out.size();
        }
    }
    return bench::seconds_since(start);
}

// The shapes of a line as it grows by pieces, each a longer prefix of the line, found before the
// clock starts so that the wrapping's figure is the index's alone.
std::vector<LineShape> growing_shapes(const std::string& line) {
    std::vector<LineShape> shapes;
    LineShape now;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t n = std::min<std::size_t>(32, line.size() - at);
        while (at + n < line.size() && utf8::is_continuation(line[at + n]))
            ++n;
        for (const char* p = line.data() + at; p < line.data() + at + n;) {
            const std::size_t length = utf8::length(static_cast<unsigned char>(*p));
            now.ascii = now.ascii && length == 1;
            now.uniform = now.uniform && *p != '\t' && cell_width_at(p, length, 0) == 1;
            ++now.chars;
            p += length;
        }
        at += n;
        now.text = std::string_view(line).substr(0, at);
        shapes.push_back(now);
    }
    return shapes;
}

class GrowingLine : public LineShapes {
public:
    LineShape now;
    LineShape shape(std::size_t) const override { return now; }
};

// The lines of decoded text, without their CRs and LFs.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

double wrap_seconds(const std::vector<std::string>& lines, std::size_t total, std::uint64_t& rows) {
    std::vector<std::vector<LineShape>> shapes;
    for (const std::string& l : lines)
        shapes.push_back(growing_shapes(l));
    GrowingLine line;
    RowIndex index(line);
    rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < total;) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            line.now = LineShape{};
            index.changed(0, 0);
            for (const LineShape& s : shapes[i]) {
                line.now = s;
                index.changed(0);
            }
            rows += index.row_count();
            done += lines[i].size() + 1;
        }
    }
    return bench::seconds_since(start);
}

void report(const char* what, const char* flood, std::size_t bytes, double seconds) {
    std::printf("  %-8s %-16s %8.3f s  %9.1f MB/s\n", what, flood, seconds,
                static_cast<double>(bytes) / seconds / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t total = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200) * 1000 * 1000;
    const struct {
        const char* name;
        std::string bytes;
    } floods[] = {{"random bytes", bench::noise()}, {"80-column lines", bench::plain_lines()}};
    for (const auto& f : floods) {
        std::size_t decoded = 0;
        report("decode", f.name, total, decode_seconds(f.bytes, total, decoded));
        TextDecoder decoder;
        std::string text =
            decoder.decode({reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size()});
        text += decoder.flush();
        std::uint64_t rows = 0;
        // The wrapping's figure counts the decoded text that it wrapped.
        const double seconds = wrap_seconds(lines_of(text), total, rows);
        report("wrap", f.name, total, seconds);
        if (decoded == 0 || rows == 0)
            return 1;
    }
    return 0;
}
