// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One exchange of the device's replies fed to ReplyAssembler in reads that end at given cuts, as
// the console feeds a transfer's replies: what it gives is the replies, in order, and what
// follows the end of the transfer, which is the device's text again. An unfinished last line is
// completed at the end, as the console does once the device has been quiet for a while. Shared
// by the reply tests and the reply fuzz target.

#include "protocol/transfer_replies.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantle::test {

struct ExchangeOutcome {
    std::vector<Reply> replies;
    std::string text;
    bool operator==(const ExchangeOutcome&) const = default;
};

inline ExchangeOutcome feed_exchange(std::span<const std::uint8_t> bytes,
                                     const std::vector<std::size_t>& cuts) {
    ReplyAssembler assembler;
    ExchangeOutcome out;
    bool ended = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        std::span<const std::uint8_t> piece = bytes.subspan(from, to - from);
        from = to;
        if (!ended) {
            piece = piece.subspan(assembler.feed(piece, out.replies));
            ended = !out.replies.empty() && out.replies.back().kind != ReplyKind::send;
        }
        if (ended) {
            piece = piece.subspan(assembler.line_end_rest(piece));
            out.text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        }
    }
    if (!ended && assembler.has_rest()) {
        const Reply last = assembler.finish_rest();
        if (last.kind != ReplyKind::none)
            out.replies.push_back(last);
    }
    return out;
}

} // namespace vantle::test
