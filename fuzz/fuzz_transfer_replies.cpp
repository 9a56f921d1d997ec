// SPDX-License-Identifier: GPL-3.0-or-later
// Reply lines from arbitrary bytes, checked against the C library's own reading of the number
// and against splitting the read at its line ends by hand; and the same bytes assembled across
// reads cut anywhere, checked against the whole.

#include "fuzz_check.hpp"
#include "protocol/transfer_replies.hpp"
#include "support/reply_exchange.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantle::Reply;
using vantle::ReplyKind;

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// strtoll skips the same white space, takes the same sign and saturates on overflow; the copy
// ends at the first zero byte, as the line does for the device.
std::int32_t clamped_atoi(std::string_view s) {
    const std::string c_string(s);
    const long long v = std::strtoll(c_string.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

Reply expected_reply(std::string_view line) {
    auto has_prefix = [&](const char* p) {
        const std::size_t n = std::strlen(p);
        return line.size() >= n && std::memcmp(line.data(), p, n) == 0;
    };
    if (has_prefix("send"))
        return {ReplyKind::send, clamped_atoi(line.substr(4))};
    if (has_prefix("can"))
        return {ReplyKind::cancel, 0};
    if (has_prefix("ack"))
        return {ReplyKind::ack, 0};
    return {};
}

// The read cut after every CR and LF; each piece keeps its line end.
std::vector<std::string_view> pieces_of(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_line_end(text[i])) {
            pieces.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

std::string_view without_line_end(std::string_view piece) {
    if (!piece.empty() && is_line_end(piece.back()))
        piece.remove_suffix(1);
    return piece;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Reply> replies = vantle::parse_replies(bytes);

    FUZZ_CHECK(vantle::parse_replies(text) == replies);
    const auto line_ends =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_line_end));
    FUZZ_CHECK(replies.size() <= line_ends + 1);

    const std::vector<std::string_view> pieces = pieces_of(text);
    std::vector<Reply> expected;
    std::vector<Reply> concatenated;
    for (const std::string_view piece : pieces) {
        const Reply want = expected_reply(without_line_end(piece));
        FUZZ_CHECK(vantle::parse_reply_line(without_line_end(piece)) == want);
        if (want.kind != ReplyKind::none)
            expected.push_back(want);
        const std::vector<Reply> part = vantle::parse_replies(piece);
        concatenated.insert(concatenated.end(), part.begin(), part.end());
    }
    FUZZ_CHECK(replies == expected);
    FUZZ_CHECK(concatenated == replies);

    // One cut at a line end the first byte picks: the two reads give the replies of one.
    if (pieces.size() > 1) {
        std::size_t cut = 0;
        for (std::size_t k = 0; k <= data[0] % (pieces.size() - 1); ++k)
            cut += pieces[k].size();
        std::vector<Reply> two = vantle::parse_replies(text.substr(0, cut));
        const std::vector<Reply> rest = vantle::parse_replies(text.substr(cut));
        two.insert(two.end(), rest.begin(), rest.end());
        FUZZ_CHECK(two == replies);
    }
    for (const Reply& r : replies) {
        FUZZ_CHECK(r.kind != ReplyKind::none);
        FUZZ_CHECK(r.kind == ReplyKind::send || r.block == 0);
    }

    // Across reads: one cut the first byte picks, and byte by byte, give what the whole gives;
    // while no line outgrows the assembler, that is the one read's replies up to the first end.
    const vantle::test::ExchangeOutcome whole = vantle::test::feed_exchange(bytes, {});
    FUZZ_CHECK(vantle::test::feed_exchange(bytes, {size > 0 ? data[0] % (size + 1) : 0}) == whole);
    if (size <= 4096) {
        std::vector<std::size_t> every(size > 0 ? size - 1 : 0);
        std::iota(every.begin(), every.end(), std::size_t{1});
        FUZZ_CHECK(vantle::test::feed_exchange(bytes, every) == whole);
    }
    const bool lines_fit = std::all_of(pieces.begin(), pieces.end(), [](std::string_view p) {
        return without_line_end(p).size() <= vantle::ReplyAssembler::max_line;
    });
    if (lines_fit) {
        std::vector<Reply> until_end;
        for (const Reply& r : replies) {
            until_end.push_back(r);
            if (r.kind != ReplyKind::send)
                break;
        }
        FUZZ_CHECK(whole.replies == until_end);
        FUZZ_CHECK(whole.text.size() <= size);
        FUZZ_CHECK(text.ends_with(whole.text));
    }

    // The whole read as one line: CR and LF now meet the number as white space.
    FUZZ_CHECK(vantle::parse_reply_line(text) == expected_reply(text));
    return 0;
}
