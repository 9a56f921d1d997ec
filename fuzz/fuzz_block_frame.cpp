// SPDX-License-Identifier: GPL-3.0-or-later
// Block frames for any block number and up to a block of data, rebuilt field by field with a
// bit-at-a-time CRC-32.

#include "fuzz_check.hpp"
#include "protocol/block_frame.hpp"
#include "protocol/crc32.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

std::uint32_t bitwise_crc32(std::span<const std::uint8_t> data) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const std::uint8_t b : data) {
        c ^= b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320U & (0U - (c & 1U)));
    }
    return ~c;
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

} // namespace

// The first eight bytes are the block number, the rest (cut to one block) the data; one more
// byte past the block decides the length of a prefix already in the buffer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    std::int64_t block = 0;
    std::memcpy(&block, data, sizeof block);
    const std::span<const std::uint8_t> rest(data + 8, size - 8);
    const auto payload = rest.first(std::min(rest.size(), vantle::block_size));

    std::vector<std::uint8_t> want = {0x43};
    put_le(want, static_cast<std::uint64_t>(block) & 0xFFFF, 2);
    put_le(want, payload.size(), 2);
    want.insert(want.end(), payload.begin(), payload.end());
    put_le(want, bitwise_crc32(std::span(want).subspan(1)), 4);

    const std::vector<std::uint8_t> frame = vantle::block_frame(block, payload);
    FUZZ_CHECK(frame.size() == payload.size() + vantle::block_frame_overhead);
    FUZZ_CHECK(frame == want);

    // Appending after other bytes leaves them alone and checks only the new frame.
    const std::size_t prefix_size = rest.size() > payload.size() ? rest[payload.size()] : 0;
    std::vector<std::uint8_t> buffer(prefix_size, 0xA5);
    vantle::append_block_frame(buffer, block, payload);
    FUZZ_CHECK(std::all_of(buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(prefix_size),
                           [](std::uint8_t b) { return b == 0xA5; }));
    FUZZ_CHECK(std::equal(frame.begin(), frame.end(),
                          buffer.begin() + static_cast<std::ptrdiff_t>(prefix_size), buffer.end()));

    // A CRC continued over the second part of the data is the CRC of all of it.
    const std::size_t cut = payload.empty() ? 0 : data[0] % (payload.size() + 1);
    FUZZ_CHECK(vantle::crc32_update(vantle::crc32(payload.first(cut)), payload.subspan(cut)) ==
               vantle::crc32(payload));

    // Where the data of a request comes from: requests are 32-bit numbers.
    const auto request = static_cast<std::int32_t>(static_cast<std::uint64_t>(block));
    FUZZ_CHECK(vantle::block_offset(request) == std::int64_t{request} * 512);
    return 0;
}
