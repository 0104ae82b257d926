// A growing array of plain records in the platform's large blocks: the one container
// of the big per-script data (its bytes, its program, its name tables).
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "platform.h"

namespace tarnix {

template <typename Record>
class large_array {
    static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>,
                  "records are moved with memcpy and never destroyed one by one");

  public:
    large_array() = default;
    large_array(const large_array&) = delete;
    large_array& operator=(const large_array&) = delete;
    large_array(large_array&& other) noexcept
        : records(std::exchange(other.records, nullptr)),
          used(std::exchange(other.used, 0)),
          room(std::exchange(other.room, 0)) {}
    large_array& operator=(large_array&& other) noexcept {
        std::swap(records, other.records);
        std::swap(used, other.used);
        std::swap(room, other.room);
        return *this;
    }
    ~large_array() { release(); }

    // `count` records, each a copy of `fill`.
    explicit large_array(std::size_t count, const Record& fill = Record{}) {
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            records[i] = fill;
        }
        used = count;
    }

    void push_back(const Record& record) {
        if (used == room) {
            reserve(room < 16 ? 16 : 2 * room);
        }
        records[used++] = record;
    }

    // Grows the room to at least `count` records; never shrinks.
    void reserve(std::size_t count) {
        if (count <= room) {
            return;
        }
        auto* grown = static_cast<Record*>(platform::allocate_large(count * sizeof(Record)));
        if (used > 0) {
            std::memcpy(static_cast<void*>(grown), records, used * sizeof(Record));
        }
        release();
        records = grown;
        room = count;
    }

    // Sets the count of records; new ones are left uninitialised, to be written.
    void resize_for_overwrite(std::size_t count) {
        if (count > room) {
            reserve(count > 2 * room ? count : 2 * room);
        }
        used = count;
    }

    // Replaces records [first, last) by `added`, moving those after them.
    void replace(std::size_t first, std::size_t last, std::span<const Record> added) {
        const std::size_t after = used - last;
        const std::size_t count = used - (last - first) + added.size();
        if (added.size() != last - first) {
            resize_for_overwrite(used > count ? used : count);
            std::memmove(static_cast<void*>(records + first + added.size()), records + last,
                         after * sizeof(Record));
            used = count;
        }
        if (!added.empty()) {
            std::memcpy(static_cast<void*>(records + first), added.data(),
                        added.size() * sizeof(Record));
        }
    }

    Record* data() { return records; }
    const Record* data() const { return records; }
    std::size_t size() const { return used; }
    std::size_t capacity() const { return room; }
    bool empty() const { return used == 0; }
    Record& operator[](std::size_t i) { return records[i]; }
    const Record& operator[](std::size_t i) const { return records[i]; }
    Record* begin() { return records; }
    Record* end() { return records + used; }
    const Record* begin() const { return records; }
    const Record* end() const { return records + used; }

  private:
    void release() {
        if (records != nullptr) {
            platform::release_large(records, room * sizeof(Record));
        }
    }

    Record* records = nullptr;
    std::size_t used = 0;
    std::size_t room = 0;
};

}  // namespace tarnix
