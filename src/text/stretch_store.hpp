// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte strings of many owners in a few large blocks, each string one stretch of a block, so that
// a flood of short strings, made and dropped a line at a time, costs no allocation of its own.
//
// A stretch grows in place while it is the last in its block and the block has room; otherwise it
// moves to the end of the newest block, or to a new one, as a vector does when it grows. A block
// is freed once nothing in it is in use. Strings are made and dropped in about the order of the
// lines they belong to, so blocks fill at the back and empty at the front; a block is a fraction
// of what is in use (within bounds), so the room held beyond it stays a fraction too.

#include "text/ring_buffer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace vantle {

class StretchStore {
public:
    // Where a string is; empty: nowhere.
    struct Stretch {
        std::uint32_t block = 0;
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };

    std::string_view view(const Stretch& s) const {
        if (s.size == 0)
            return {};
        return {block(s.block).data.get() + s.at, s.size};
    }
    // Bytes in use, in all.
    std::size_t bytes() const { return m_bytes; }

    // `bytes`, and `more` after them, follow the string of `s`. They may be another string of
    // the store: a block's bytes stay where they are, and a block is not freed while any of them
    // is in use.
    void append(Stretch& s, std::string_view bytes, std::string_view more = {}) {
        const std::size_t n = bytes.size() + more.size();
        if (n == 0)
            return;
        if (s.size > 0) {
            // The usual case, a character or a few at the end of the line being written.
            Block& b = block(s.block);
            if (s.at + s.size == b.used && b.capacity - b.used >= n) {
                char* w = b.data.get() + b.used;
                if (!bytes.empty())
                    std::memcpy(w, bytes.data(), bytes.size());
                if (!more.empty())
                    std::memcpy(w + bytes.size(), more.data(), more.size());
                b.used += static_cast<std::uint32_t>(n);
                b.live += static_cast<std::uint32_t>(n);
                s.size += static_cast<std::uint32_t>(n);
                m_bytes += n;
                return;
            }
        }
        move_and_append(s, bytes, more);
    }

    // The string of `s` is `bytes` and `more` after them, which are not in the store: a long one
    // in its own room, where it has its block to itself and that has room enough, and the others
    // where strings are added, so that a block whose strings are all written again is freed.
    void assign(Stretch& s, std::string_view bytes, std::string_view more = {}) {
        const std::size_t n = bytes.size() + more.size();
        if (s.size > 0) {
            Block& b = block(s.block);
            if (n > block_size() / 2 && b.live == s.size && b.capacity >= n) {
                b.live = b.used = 0;
                m_bytes -= s.size;
                s.size = 0;
                const std::uint32_t id = s.block;
                append_at(s, id, bytes);
                append_at(s, id, more);
                return;
            }
        }
        drop(s);
        append(s, bytes, more);
    }
    // The string of `from` follows that of `to`, and `from` is empty: in place when it is the
    // stretch right after, as the bytes of a line end that came apart from its line are.
    void move_to_end(Stretch& to, Stretch& from) {
        if (from.size > 0 && to.size > 0 && to.block == from.block && to.at + to.size == from.at) {
            to.size += from.size;
            from = {};
            return;
        }
        append(to, view(from));
        drop(from);
    }
    // The string of `s` is empty.
    void drop(Stretch& s) {
        if (s.size > 0)
            give_back(s.block, s.at, s.size);
        s = {};
    }
    // Its first or last `n` bytes go.
    void drop_front(Stretch& s, std::size_t n) {
        n = std::min<std::size_t>(n, s.size);
        if (n == s.size)
            return drop(s);
        give_back(s.block, s.at, static_cast<std::uint32_t>(n));
        s.at += static_cast<std::uint32_t>(n);
        s.size -= static_cast<std::uint32_t>(n);
        // A long string cut again and again from the front, alone in its block, moves to one of
        // its size once it uses no more than half of it.
        const Block& b = block(s.block);
        if (b.live == s.size && b.capacity > 2 * std::size_t{s.size} + largest_block) {
            Stretch moved;
            const std::uint32_t to = new_block(s.size + s.size / 2);
            append_at(moved, to, view(s));
            drop(s);
            s = moved;
        }
    }
    void drop_back(Stretch& s, std::size_t n) {
        n = std::min<std::size_t>(n, s.size);
        if (n == s.size)
            return drop(s);
        s.size -= static_cast<std::uint32_t>(n);
        give_back(s.block, s.at + s.size, static_cast<std::uint32_t>(n));
    }
    void clear() {
        m_blocks.clear();
        m_first = 0;
        m_bytes = 0;
    }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0; // bytes from the start that may be in use
        std::uint32_t live = 0; // bytes in use
    };
    static constexpr std::size_t smallest_block = 4 * 1024;
    static constexpr std::size_t largest_block = 256 * 1024;

    // A fraction of what is in use, within bounds.
    std::size_t block_size() const {
        return std::clamp(m_bytes / 8, smallest_block, largest_block);
    }

    Block& block(std::uint32_t id) { return m_blocks[id - m_first]; }
    const Block& block(std::uint32_t id) const { return m_blocks[id - m_first]; }

    // `bytes` at the end of block `to`, which has room for them, after the string of `s`, which
    // ends there or is empty.
    void append_at(Stretch& s, std::uint32_t to, std::string_view bytes) {
        if (bytes.empty())
            return;
        Block& b = block(to);
        if (s.size == 0)
            s = {to, b.used, 0};
        std::memcpy(b.data.get() + b.used, bytes.data(), bytes.size());
        const auto n = static_cast<std::uint32_t>(bytes.size());
        b.used += n;
        b.live += n;
        s.size += n;
        m_bytes += n;
    }

    // The string of `s` moves to where it has room to grow by `bytes` and `more`, and they follow.
    void move_and_append(Stretch& s, std::string_view bytes, std::string_view more) {
        const std::size_t need = s.size + bytes.size() + more.size();
        Stretch moved;
        const std::uint32_t to = block_with_room(need, s.size > 0);
        // The old stretch's block stays where it is while blocks are added, its bytes too.
        append_at(moved, to, view(s));
        append_at(moved, to, bytes);
        append_at(moved, to, more);
        drop(s);
        s = moved;
    }

    std::uint32_t new_block(std::size_t capacity) {
        Block b;
        b.data = std::make_unique_for_overwrite<char[]>(capacity);
        b.capacity = static_cast<std::uint32_t>(capacity);
        m_blocks.push_back(std::move(b));
        return m_first + static_cast<std::uint32_t>(m_blocks.size() - 1);
    }

    // The block, the newest or a new one, with room for `need` bytes at its end; `growing`: for
    // a string that grows.
    std::uint32_t block_with_room(std::size_t need, bool growing) {
        if (!m_blocks.empty()) {
            Block& newest = m_blocks.back();
            if (newest.capacity - newest.used >= need)
                return m_first + static_cast<std::uint32_t>(m_blocks.size() - 1);
            if (newest.live == 0)
                newest = Block{}; // too small, and no longer the newest
        }
        // A string longer than half a block has one of its own: half as large again when it
        // grows, so that one that keeps growing moves a number of times that grows with the log
        // of its size.
        const std::size_t size = block_size();
        if (need <= size / 2)
            return new_block(size);
        return new_block(std::max(size, growing ? need + need / 2 : need));
    }

    void give_back(std::uint32_t id, std::uint32_t at, std::uint32_t n) {
        Block& b = block(id);
        b.live -= n;
        m_bytes -= n;
        // Room at the end of a block is used again, by the string that grows there.
        if (at + n == b.used)
            b.used = at;
        if (b.live > 0)
            return;
        b.used = 0;
        // The newest block is kept for the strings to come, unless it was one string's own.
        const bool newest = id - m_first == m_blocks.size() - 1;
        if (!newest || b.capacity > block_size())
            b = Block{};
        while (m_blocks.size() > 1 && !m_blocks.front().data) {
            m_blocks.pop_front();
            ++m_first;
        }
    }

    RingBuffer<Block> m_blocks;
    std::uint32_t m_first = 0; // the id of the first block kept
    std::size_t m_bytes = 0;
};

} // namespace vantle
