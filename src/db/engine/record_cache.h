// The buffer cache of a data file: a bounded set of record images, found by
// record number next to the last one found or through a sorted index. Room
// for a new run is taken round-robin through the buffers, so the buffers
// filled longest ago are given up first.
#pragma once

#include <algorithm>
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
    // Stores the wanted ones of count records read from first on, keeping
    // those already cached; the least recently used others make room.
    template <typename Wanted>
    void StoreRun(std::int32_t first, std::int32_t count, const std::uint8_t* images, Wanted wanted);
    void Clear();

    // Sequential reading: buffers next to each other for count records from
    // first on, none of which is cached, so that a run can be read straight
    // into them; nullptr when no such stretch is at hand. The records count
    // as cached once CommitContiguous is called with the same numbers.
    std::uint8_t* ReserveContiguous(std::int32_t first, std::int32_t count);
    void CommitContiguous(std::int32_t first, std::int32_t count);

private:
    std::uint8_t* SlotData(int slot) { return slab_.data() + static_cast<std::size_t>(slot) * recordLength_; }
    const std::uint8_t* Hit(int slot, std::size_t sortedIndex);
    // Slots to reuse, filled longest ago first, none holding a record of
    // first..last.
    void ChooseVictims(std::size_t needed, std::int32_t first, std::int32_t last);
    // Fills the chosen slots with the missing records.
    void Replace(std::int32_t first, const std::uint8_t* images);

    int capacity_ = 0;
    std::size_t recordLength_ = 0;
    std::vector<std::uint8_t> slab_;
    std::vector<std::int32_t> slotRecord_;  // 0: free
    int hand_ = 0;                          // the buffer filled longest ago
    std::vector<std::pair<std::int32_t, int>> sorted_;  // (record number, slot)
    std::vector<std::pair<std::int32_t, int>> merged_;  // scratch for merging a run in
    std::size_t lastHit_ = 0;                           // where in sorted_ the last lookup ended
    std::vector<std::int32_t> missing_;                 // scratch of StoreRun: records to add
    std::vector<int> victims_;                          // and the slots they go to
};

template <typename Wanted>
void TRecordCache::StoreRun(std::int32_t first, std::int32_t count, const std::uint8_t* images, Wanted wanted) {
    missing_.clear();
    // One walk through the sorted index alongside the run.
    auto cached = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(first, -1));
    for (std::int32_t n = first; n < first + count; ++n) {
        while (cached != sorted_.end() && cached->first < n) ++cached;
        const bool have = cached != sorted_.end() && cached->first == n;
        if (!have && wanted(n)) missing_.push_back(n);
    }
    ChooseVictims(missing_.size(), first, first + count - 1);
    missing_.resize(victims_.size());
    Replace(first, images);
}

}  // namespace db
