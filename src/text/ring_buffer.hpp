// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A queue of lines in one block of memory, a ring: added at the back, dropped at the front,
// each found by its index in a few instructions. A flood adds and drops a line for each line
// it prints, and looks up the last one many times for each, so what std::deque does there (a
// block of a few lines allocated and freed again and again, an index divided into block and
// place) costs the scrollback more than the rest of its bookkeeping.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vantle {

template <typename T> class RingBuffer {
public:
    RingBuffer() = default;
    explicit RingBuffer(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            emplace_back();
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_slots[slot(i)]; }
    const T& operator[](std::size_t i) const { return m_slots[slot(i)]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    // The index of the first element for which `holds` does not, where those for which it holds
    // all come first: a binary search.
    template <typename Pred> std::size_t partition_point(Pred holds) const {
        std::size_t lo = 0;
        std::size_t hi = m_size;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (holds((*this)[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    void push_back(T&& value) {
        // Half as many again: a full scrollback's ring has room for not many more lines than it
        // holds.
        if (m_size == m_slots.size())
            move_to(std::max(min_slots, m_slots.size() + m_slots.size() / 2));
        (*this)[m_size++] = std::move(value);
    }
    void emplace_back() { push_back(T{}); }
    // The slot that is left holds nothing of the line, so that its room is given back.
    void pop_front() {
        front() = T{};
        m_head = slot(1);
        --m_size;
        shrink();
        // A full scrollback drops the oldest lines, whose slots were last seen a scrollback ago,
        // several at a time: those a few places on are fetched ahead, to be at hand when they go.
        if (m_size > prefetch_ahead) {
            const char* next = reinterpret_cast<const char*>(&(*this)[prefetch_ahead]);
            __builtin_prefetch(next, 1);
            __builtin_prefetch(next + sizeof(T) - 1, 1);
        }
    }
    void pop_back() {
        back() = T{};
        --m_size;
        shrink();
    }
    void clear() {
        std::vector<T>().swap(m_slots);
        m_head = m_size = 0;
    }

private:
    static constexpr std::size_t min_slots = 16;
    static constexpr std::size_t prefetch_ahead = 8;

    // Once a quarter of the ring or less is used, it is halved: a scrollback made smaller does
    // not keep the room of the larger one.
    void shrink() {
        if (m_slots.size() > min_slots && 4 * m_size <= m_slots.size())
            move_to(m_slots.size() / 2);
    }
    std::size_t slot(std::size_t i) const {
        const std::size_t at = m_head + i;
        return at < m_slots.size() ? at : at - m_slots.size();
    }
    void move_to(std::size_t slots) {
        std::vector<T> moved(slots);
        for (std::size_t i = 0; i < m_size; ++i)
            moved[i] = std::move((*this)[i]);
        m_slots = std::move(moved);
        m_head = 0;
    }

    std::vector<T> m_slots;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

} // namespace vantle
