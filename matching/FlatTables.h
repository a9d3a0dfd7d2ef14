#pragma once

// The search's lookups by number, kept in flat arrays: a set and a map of 64-bit keys by open
// addressing, and a memo of values per text number of the pool. A run looks them up millions
// of times, and a node per entry (as the standard maps keep them) costs a cache miss each.

#include "PracticeSnapshot.h"

#include <cstdint>
#include <utility>
#include <vector>

// A map of 64-bit keys to values; with T = bool and only insert/contains, a set.
template <typename T> class FlatMap64
{
public:
    FlatMap64() { m_slots.resize(16); }

    const T* find(uint64_t key) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = slotOf(key);; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (!slot.used)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }
    bool contains(uint64_t key) const { return find(key) != nullptr; }
    // Asks the processor to fetch the key's first slot into its cache ahead of a lookup.
    void prefetch(uint64_t key) const { __builtin_prefetch(&m_slots[slotOf(key)]); }

    // Adds key with value unless it is there; true when added.
    bool insert(uint64_t key, T value)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t at = slotOf(key);; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.used) {
                slot = Slot{key, std::move(value), true};
                ++m_count;
                return true;
            }
            if (slot.key == key)
                return false;
        }
    }

private:
    struct Slot
    {
        uint64_t key = 0;
        T value{};
        bool used = false;
    };

    size_t slotOf(uint64_t key) const
    {
        // Fibonacci hashing: the keys are pairs of small numbers, which only the product's
        // top bits mix well.
        return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        --m_shift;
        m_count = 0;
        for (Slot& slot : old) {
            if (slot.used)
                insert(slot.key, std::move(slot.value));
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    int m_shift = 64 - 4; // the slots are 2 to the power (64 - m_shift)
};

// A value per text number of the pool, and one for no text (YearRow::kNoText); unknown until
// set.
template <typename T> class TextMemo
{
public:
    explicit TextMemo(T unknown) : m_unknown(unknown), m_none(unknown) {}

    void reserve(size_t texts) { m_values.resize(texts, m_unknown); }
    bool known(const T& value) const { return value != m_unknown; }
    T& operator[](uint32_t id)
    {
        if (id == YearRow::kNoText)
            return m_none;
        if (id >= m_values.size())
            m_values.resize(size_t(id) + 1 + m_values.size() / 2, m_unknown);
        return m_values[id];
    }

private:
    T m_unknown;
    T m_none;
    std::vector<T> m_values;
};
