#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A map from byte-string keys to values for the lookups made once or more per transaction
// row: open addressing over one array of slots, the keys side by side in one buffer, so that
// a look-up touches a slot and its key and nothing else. Entries are only added; clear() drops
// them all.
template <typename V> class FlatStringMap
{
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    void clear()
    {
        m_slots.clear();
        m_keys.clear();
        m_size = 0;
    }

    V* find(std::string_view key)
    {
        return const_cast<V*>(static_cast<const FlatStringMap*>(this)->find(key));
    }

    const V* find(std::string_view key) const
    {
        if (m_slots.empty())
            return nullptr;
        const uint64_t hash = hashOf(key);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = m_slots[i];
            if (!slot.used)
                return nullptr;
            if (slot.hash == hash && keyOf(slot) == key)
                return &slot.value;
        }
    }

    // The value of key, added with value if absent; second: whether it was added.
    std::pair<V*, bool> insert(std::string_view key, V value)
    {
        if ((m_size + 1) * 4 > m_slots.size() * 3)
            grow();
        const uint64_t hash = hashOf(key);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = m_slots[i];
            if (!slot.used) {
                slot.used = true;
                slot.hash = hash;
                slot.offset = m_keys.size();
                slot.length = key.size();
                m_keys.append(key.data(), key.size());
                slot.value = std::move(value);
                ++m_size;
                return {&slot.value, true};
            }
            if (slot.hash == hash && keyOf(slot) == key)
                return {&slot.value, false};
        }
    }

private:
    struct Slot
    {
        uint64_t hash = 0;
        size_t offset = 0;
        size_t length = 0;
        bool used = false;
        V value{};
    };

    static uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>()(key); }
    size_t mask() const { return m_slots.size() - 1; }
    std::string_view keyOf(const Slot& slot) const
    {
        return std::string_view(m_keys.data() + slot.offset, slot.length);
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
        for (Slot& slot : old) {
            if (!slot.used)
                continue;
            size_t i = slot.hash & mask();
            while (m_slots[i].used)
                i = (i + 1) & mask();
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::string m_keys;
    size_t m_size = 0;
};
