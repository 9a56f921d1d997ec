// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/transfer.hpp"

#include "protocol/block_frame.hpp"
#include "protocol/command_line.hpp"

#include <algorithm>
#include <limits>

namespace vantle {

// Keeps the host's count of a transfer, and checks and words the announcement of its file. start()
// fixes the total from the file size, requests go through count_request(), and the percentage and
// fraction are worked out from those counts when asked for. check_announcement() measures the very
// text announcement_text() builds, so the length limit and the line cannot drift apart.
std::int32_t total_blocks_for(std::int64_t file_size) {
    const std::int64_t blocks = file_size / static_cast<std::int64_t>(block_size) + 1;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(blocks, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

TransferProgress TransferProgress::start(std::int64_t file_size) {
    TransferProgress progress;
    progress.total_blocks = total_blocks_for(file_size);
    return progress;
}

void TransferProgress::count_request(std::int32_t block) {
    // last_block starts at -1, so a first request for block 0 counts. Requests for 0, 1, 1, 0 give
    // three.
    if (block == last_block)
        return;
    last_block = block;
    // Saturates instead of overflowing on a device that never stops alternating.
    if (blocks_done < std::numeric_limits<std::int32_t>::max())
        ++blocks_done;
}

int TransferProgress::pct() const {
    if (total_blocks == 0)
        return 0;
    // Widened before the multiplication, since a large count times 100 does not fit 32 bits; 1 of
    // 3 blocks gives 33.
    const std::int64_t p = std::int64_t{blocks_done} * 100 / total_blocks;
    return static_cast<int>(std::clamp<std::int64_t>(p, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

double TransferProgress::fraction() const {
    if (total_blocks == 0)
        return 0.0;
    return static_cast<double>(blocks_done) / total_blocks;
}

std::string TransferProgress::pct_text() const {
    return std::to_string(pct()) + " pct";
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

AnnounceProblem check_announcement(std::string_view base_name, std::int64_t size) {
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max())
        return AnnounceProblem::too_large;
    const bool has_control = std::any_of(base_name.begin(), base_name.end(), [](char c) {
        // Compared as unsigned: where char is signed, a UTF-8 byte of 0x80 or above would be
        // negative and pass for a control character.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
    if (has_control)
        return AnnounceProblem::control_character;
    if (announcement_text(base_name, size).size() > max_command_text)
        return AnnounceProblem::too_long;
    return AnnounceProblem::none;
}

std::string announcement_text(std::string_view base_name, std::int64_t size) {
    std::string text = "rcv ";
    text += base_name;
    text += ' ';
    text += std::to_string(size);
    return text;
}

} // namespace vantle
