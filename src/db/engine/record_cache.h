// The buffer cache of a data file: a bounded set of record images, found by
// record number through the most recently used buffers or a sorted index.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace db {

class TRecordCache {
public:
    // Capacity in records from the engine's buffer limits.
    static int CapacityFor(int recordLength, int maxBufferSize, int maxBufferCount);

    void Configure(int capacity, int recordLength);
    int Capacity() const { return capacity_; }
    // The cached image of record n, or nullptr.
    const std::uint8_t* Find(std::int32_t recordNumber);
    // Stores count records read from first on, skipping those for which
    // wanted is false and keeping those already cached. count must not
    // exceed the capacity.
    template <typename Wanted>
    void StoreRun(std::int32_t first, std::int32_t count, const std::uint8_t* images, Wanted wanted);
    void Clear();

private:
    std::uint8_t* SlotData(int slot) { return slab_.data() + static_cast<std::size_t>(slot) * recordLength_; }
    void Rebuild();
    std::vector<int> Victims(std::size_t needed, std::int32_t first, std::int32_t last);
    void Put(int slot, std::int32_t recordNumber, const std::uint8_t* image);

    int capacity_ = 0;
    std::size_t recordLength_ = 0;
    std::vector<std::uint8_t> slab_;
    std::vector<std::int32_t> slotRecord_;  // 0: free
    std::vector<std::uint64_t> slotStamp_;
    std::vector<std::pair<std::int32_t, int>> sorted_;  // (record number, slot)
    int recent_[4] = {-1, -1, -1, -1};
    std::uint64_t clock_ = 0;
};

template <typename Wanted>
void TRecordCache::StoreRun(std::int32_t first, std::int32_t count, const std::uint8_t* images, Wanted wanted) {
    std::vector<std::int32_t> missing;
    for (std::int32_t i = 0; i < count; ++i)
        if (wanted(first + i) && !Find(first + i)) missing.push_back(first + i);
    if (missing.size() > static_cast<std::size_t>(capacity_)) missing.resize(static_cast<std::size_t>(capacity_));
    const std::vector<int> slots = Victims(missing.size(), first, first + count - 1);
    for (std::size_t i = 0; i < slots.size(); ++i)
        Put(slots[i], missing[i], images + static_cast<std::size_t>(missing[i] - first) * recordLength_);
    Rebuild();
}

}  // namespace db
