// A table from names to values, for variables, labels and loops. Names are compared
// exactly, byte for byte; nothing depends on the order of the entries, so it hashes:
// open addressing over a flat array of slots. Entries are only added, never removed
// or replaced.
//
// Every name a table holds lies inside one text, the script, so an entry keeps only
// the name's offset and length there.
//
// Names are hashed with FNV-1a, which is fastest on the short names scripts use. Names
// crafted so that their hashes coincide, or fill a run of neighbouring slots, would make
// insertions or lookups walk the whole run, so once any probe runs long, a lookup's as
// much as an insertion's, the table switches for good to a hash keyed with random bits,
// which no script can predict, and rebuilds its slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "large_array.h"

namespace tarnix {

// SipHash-1-3 of `text` under `key`.
std::uint64_t keyed_hash(std::string_view text, const std::uint64_t (&key)[2]);

// The hash of a name until the table meets a long probe: 32-bit FNV-1a.
inline std::uint32_t unkeyed_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

template <typename Value>
class name_table {
  public:
    // Names inserted later must lie inside `names_text`, which outlives the table.
    explicit name_table(std::string_view names_text) : base(names_text.data()) {}

    // The value stored under `name`, or nullptr; valid until the next insertion.
    const Value* find(std::string_view name) const {
        // Scripts mostly name again the name they named last.
        if (last_found != no_entry && same_name(entries[last_found], name)) {
            return &entries[last_found].value;
        }
        if (slots.empty()) {
            return nullptr;
        }
        const slot& found = slots[fair_locate(name).position];
        if (found.index == no_entry) {
            return nullptr;
        }
        last_found = found.index;
        return &entries[found.index].value;
    }
    Value* find(std::string_view name) {
        return const_cast<Value*>(static_cast<const name_table&>(*this).find(name));
    }

    // Adds `value` under `name` unless the name is present; false then, and the
    // table is unchanged.
    bool insert(std::string_view name, Value value) {
        if (2 * (entries.size() + 1) > slots.size()) {
            grow();
        }
        const probe found = fair_locate(name);
        if (slots[found.position].index != no_entry) {
            return false;
        }
        entries.push_back({static_cast<std::uint32_t>(name.data() - base),
                           static_cast<std::uint32_t>(name.size()), value});
        last_found = static_cast<std::uint32_t>(entries.size() - 1);
        slots[found.position] = {last_found, found.hash};
        return true;
    }

    std::size_t size() const { return entries.size(); }

    // The order in which the entry that `value` (found in this table) was inserted.
    std::uint32_t index_of(const Value* value) const {
        // Addresses as numbers: the entry's place in the one block of entries.
        const auto first = reinterpret_cast<std::uintptr_t>(&entries.data()->value);
        return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(value) - first) /
                                          sizeof(entry));
    }

    bool uses_keyed_hash() const { return keyed; }

    // For an incremental parse, which keeps the entries in the order their names stand in
    // the text: the entries by their place in that order.
    std::string_view name_at(std::size_t i) const { return name_of(entries[i]); }
    std::uint32_t name_offset(std::size_t i) const { return entries[i].offset; }
    const Value& value_at(std::size_t i) const { return entries[i].value; }
    Value& value_at(std::size_t i) { return entries[i].value; }
    // The first entry whose name starts at or after byte `offset` of the text.
    std::size_t first_at_or_after(std::uint32_t offset) const {
        std::size_t low = 0;
        std::size_t high = entries.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (entries[middle].offset < offset) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }
    // The names of the entries from `first` on moved by `delta` bytes.
    void move_names(std::size_t first, std::int64_t delta) {
        for (std::size_t i = first; i < entries.size(); ++i) {
            entries[i].offset = static_cast<std::uint32_t>(entries[i].offset + delta);
        }
    }
    // The text the names lie in moved to `names_text`.
    void rebase(std::string_view names_text) { base = names_text.data(); }
    // Entries [first, last) are found no more, though they stay until replace_entries
    // takes them away; their names must still be readable.
    void forget_entries(std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            erase_slot_of(static_cast<std::uint32_t>(i));
        }
        last_found = no_entry;
    }
    // Replaces entries [first, last), forgotten, by `added`, whose names lie in the text
    // and are not in the table.
    void replace_entries(std::size_t first, std::size_t last,
                         std::span<const std::pair<std::string_view, Value>> added) {
        const std::size_t removed = last - first;
        if (removed == 0 && added.empty()) {
            return;
        }
        large_array<entry> fresh;
        fresh.reserve(added.size());
        for (const auto& [name, value] : added) {
            fresh.push_back({static_cast<std::uint32_t>(name.data() - base),
                             static_cast<std::uint32_t>(name.size()), value});
        }
        entries.replace(first, last, {fresh.data(), fresh.size()});
        last_found = no_entry;
        if (2 * (entries.size() + 1) > slots.size()) {
            reindex(
                [&](std::uint32_t index) {
                    return moved_index(index, last, added.size(), removed);
                },
                first, added.size());
            return;
        }
        if (added.size() != removed) {
            for (slot& each : slots) {
                if (each.index != no_entry && each.index >= last) {
                    each.index = moved_index(each.index, last, added.size(), removed);
                }
            }
        }
        for (std::size_t i = first; i < first + added.size(); ++i) {
            place({static_cast<std::uint32_t>(i), hash_of(name_of(entries[i]))});
        }
    }
    // Keeps the first `count` entries.
    void keep_first(std::size_t count) {
        if (count >= entries.size()) {
            return;
        }
        entries.resize_for_overwrite(count);
        reindex([count](std::uint32_t index) { return index < count ? index : no_entry; }, count,
                0);
    }

  private:
    static constexpr std::uint32_t no_entry = 0xffffffff;
    // Far beyond what random names reach in a table at most half full.
    static constexpr std::size_t longest_fair_probe = 64;

    struct slot {
        std::uint32_t index = no_entry;
        std::uint32_t hash = 0;
    };
    struct entry {
        std::uint32_t offset;
        std::uint32_t length;
        Value value;
    };
    struct probe {
        std::size_t position;
        std::size_t length;
        std::uint32_t hash;
    };

    std::string_view name_of(const entry& each) const { return {base + each.offset, each.length}; }

    // Names are short: a plain loop beats a call to memcmp.
    bool same_name(const entry& each, std::string_view name) const {
        if (each.length != name.size()) {
            return false;
        }
        const char* held = base + each.offset;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (held[i] != name[i]) {
                return false;
            }
        }
        return true;
    }

    std::uint32_t hash_of(std::string_view name) const {
        return keyed ? static_cast<std::uint32_t>(keyed_hash(name, key)) : unkeyed_hash(name);
    }

    // The slot holding `name`, or the empty slot where it belongs.
    probe locate(std::string_view name) const {
        const std::uint32_t hash = hash_of(name);
        const std::size_t mask = slots.size() - 1;
        std::size_t length = 0;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask, ++length) {
            const slot& candidate = slots[i];
            if (candidate.index == no_entry ||
                (candidate.hash == hash && same_name(entries[candidate.index], name))) {
                return {i, length, hash};
            }
        }
    }

    // As locate(), after a switch to the keyed hash if the probe ran long: a run that
    // one lookup walks, every lookup of a name hashed into it would walk again.
    probe fair_locate(std::string_view name) const {
        const probe found = locate(name);
        if (found.length <= longest_fair_probe || keyed) {
            return found;
        }
        switch_to_keyed_hash();
        return locate(name);
    }

    // Changes only where entries are found, never the entries, so it is done on a
    // lookup too.
    void switch_to_keyed_hash() const {
        platform::random_key(key);
        keyed = true;
        for (slot& each : slots) {
            if (each.index != no_entry) {
                each.hash = hash_of(name_of(entries[each.index]));
            }
        }
        rebuild(slots.size());
    }

    // Doubles the slots, which stay at most half full so that probes stay short.
    void grow() { rebuild(slots.empty() ? 16 : 2 * slots.size()); }

    // Where entry `index` stands once entries [last - removed, last) were replaced by
    // `added` others.
    static std::uint32_t moved_index(std::uint32_t index, std::size_t last, std::size_t added,
                                     std::size_t removed) {
        return index < last ? index : static_cast<std::uint32_t>(index - removed + added);
    }

    // Puts `added` in the first free slot from where its hash points.
    void place(slot added) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = added.hash & mask;
        while (slots[i].index != no_entry) {
            i = (i + 1) & mask;
        }
        slots[i] = added;
    }

    // Frees the slot of entry `index`, if it has one, moving back the slots after it that
    // would not be found across the gap.
    void erase_slot_of(std::uint32_t index) {
        if (slots.empty()) {
            return;
        }
        const std::size_t mask = slots.size() - 1;
        std::size_t gap = hash_of(name_of(entries[index])) & mask;
        while (slots[gap].index != index) {
            if (slots[gap].index == no_entry) {
                return;
            }
            gap = (gap + 1) & mask;
        }
        for (std::size_t next = (gap + 1) & mask;; next = (next + 1) & mask) {
            if (slots[next].index == no_entry) {
                slots[gap] = slot{};
                return;
            }
            // The slot stays unless the gap lies between where its hash points and it.
            const std::size_t home = slots[next].hash & mask;
            const bool past_gap =
                gap <= next ? (home <= gap || home > next) : (home <= gap && home > next);
            if (past_gap) {
                slots[gap] = slots[next];
                gap = next;
            }
        }
    }

    // Slots again after the entries changed: each kept entry by its hash, at the index
    // `moved` gives it (no_entry: gone), and the `fresh` entries from `first_fresh` on
    // hashed anew.
    template <typename Moved>
    void reindex(Moved moved, std::size_t first_fresh, std::size_t fresh) {
        last_found = no_entry;
        std::size_t count = slots.empty() ? 16 : slots.size();
        while (2 * (entries.size() + 1) > count) {
            count *= 2;
        }
        large_array<slot> old = std::exchange(slots, large_array<slot>(count));
        for (const slot& kept : old) {
            if (kept.index != no_entry) {
                if (const std::uint32_t index = moved(kept.index); index != no_entry) {
                    place({index, kept.hash});
                }
            }
        }
        for (std::size_t i = first_fresh; i < first_fresh + fresh; ++i) {
            place({static_cast<std::uint32_t>(i), hash_of(name_of(entries[i]))});
        }
    }

    void rebuild(std::size_t count) const {
        large_array<slot> old = std::exchange(slots, large_array<slot>(count));
        const std::size_t mask = count - 1;
        for (const slot& moved : old) {
            if (moved.index == no_entry) {
                continue;
            }
            std::size_t i = moved.hash & mask;
            while (slots[i].index != no_entry) {
                i = (i + 1) & mask;
            }
            slots[i] = moved;
        }
    }

    const char* base;
    // Slots and the hash are the table's index into its entries, which a lookup may
    // rebuild.
    mutable large_array<slot> slots;
    large_array<entry> entries;
    mutable std::uint32_t last_found = no_entry;  // the entry found or added last
    mutable bool keyed = false;
    mutable std::uint64_t key[2] = {0, 0};
};

}  // namespace tarnix
