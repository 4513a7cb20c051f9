/*
 * Keeps up to capacity_ record images in one slab, each slot tagged in slotRecord_ and listed in
 * sorted_, which stays ordered by record number so Find can binary-search it. StoreRun takes slots
 * from ChooseVictims and fills them in Replace. Sequential reads call ReserveContiguous, read into
 * the buffers it returns, then call CommitContiguous with the same numbers before anything else
 * moves hand_. Both paths drop the reused slots' entries from sorted_, append the new entries in
 * ascending order and merge the two sorted halves.
 */
#include "db/engine/record_cache.h"

#include <algorithm>
#include <cstring>

namespace db {
namespace {

// Bookkeeping per cached record besides its image.
constexpr int kBufferOverhead = 32;

}  // namespace

// Example: record length 96, a byte limit of 4096 raised to 8192, and 100 buffers give min(100,
// 8192 / 128) = 64 records; the result is never below 1.
int TRecordCache::CapacityFor(int recordLength, int maxBufferSize, int maxBufferCount) {
    const int size = std::max(maxBufferSize, 8192);
    const int bySize = size / (std::max(recordLength, 1) + kBufferOverhead);
    return std::max(1, std::min(maxBufferCount, bySize));
}

void TRecordCache::Configure(int capacity, int recordLength) {
    capacity_ = std::max(1, capacity);
    recordLength_ = static_cast<std::size_t>(recordLength);
    slab_.assign(static_cast<std::size_t>(capacity_) * recordLength_, 0);
    slotRecord_.assign(static_cast<std::size_t>(capacity_), 0);
    sorted_.reserve(static_cast<std::size_t>(capacity_));
    merged_.reserve(static_cast<std::size_t>(capacity_));
    Clear();
}

void TRecordCache::Clear() {
    std::fill(slotRecord_.begin(), slotRecord_.end(), 0);
    hand_ = 0;
    sorted_.clear();
    lastHit_ = 0;
}

const std::uint8_t* TRecordCache::Hit(int slot, std::size_t sortedIndex) {
    lastHit_ = sortedIndex;
    return SlotData(slot);
}

const std::uint8_t* TRecordCache::Find(std::int32_t n) {
    // Record numbers start at 1 because 0 tags a free slot, so 0 and below are never looked up.
    if (n <= 0 || sorted_.empty()) return nullptr;
    // Reading in order asks for the neighbour of the last record found.
    for (std::size_t i = lastHit_; i < sorted_.size() && i <= lastHit_ + 1; ++i)
        if (sorted_[i].first == n) return Hit(sorted_[i].second, i);
    // Slot numbers are 0 or more, so (n, -1) sorts before any entry for n and lower_bound lands on
    // it when it is cached.
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(n, -1));
    if (it == sorted_.end() || it->first != n) return nullptr;
    return Hit(it->second, static_cast<std::size_t>(it - sorted_.begin()));
}

void TRecordCache::ChooseVictims(std::size_t needed, std::int32_t first, std::int32_t last) {
    std::vector<int>& slots = victims_;
    slots.clear();
    // At most one lap: slots holding a record of the run are skipped, so fewer slots than needed
    // may come back, and StoreRun then stores only that many records.
    for (int step = 0; step < capacity_ && slots.size() < needed; ++step) {
        const int s = hand_;
        hand_ = hand_ + 1 == capacity_ ? 0 : hand_ + 1;
        const std::int32_t record = slotRecord_[s];
        if (record != 0 && record >= first && record <= last) continue;  // kept as it is
        slots.push_back(s);
    }
}

void TRecordCache::Replace(std::int32_t first, const std::uint8_t* images) {
    const std::vector<int>& slots = victims_;
    const std::vector<std::int32_t>& records = missing_;
    if (slots.empty()) return;
    for (int s : slots) slotRecord_[s] = 0;  // given up
    std::erase_if(sorted_, [&](const auto& e) { return slotRecord_[e.second] == 0; });
    const std::size_t kept = sorted_.size();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int s = slots[i];
        // records and slots are parallel; a record's image lies (record - first) record lengths
        // into the run.
        std::memcpy(SlotData(s), images + static_cast<std::size_t>(records[i] - first) * recordLength_,
                    recordLength_);
        slotRecord_[s] = records[i];
        sorted_.emplace_back(records[i], s);  // records are ascending
    }
    merged_.resize(sorted_.size());
    const auto middle = sorted_.begin() + static_cast<std::ptrdiff_t>(kept);
    // Kept entries are already sorted and new ones were appended in ascending order, so one merge
    // restores the order; lastHit_ is reset because positions in sorted_ moved.
    std::merge(sorted_.begin(), middle, middle, sorted_.end(), merged_.begin());
    sorted_.swap(merged_);
    lastHit_ = 0;
}

std::uint8_t* TRecordCache::ReserveContiguous(std::int32_t first, std::int32_t count) {
    if (count < 1 || count > capacity_) return nullptr;
    const auto cached = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(first, -1));
    if (cached != sorted_.end() && cached->first < first + count) return nullptr;
    // Example: capacity 10, hand at 8 and count 4 would run past slot 9, so the stretch starts at
    // slot 0 and covers slots 0..3.
    if (hand_ + count > capacity_) hand_ = 0;  // the stretch must not wrap
    return SlotData(hand_);
}

void TRecordCache::CommitContiguous(std::int32_t first, std::int32_t count) {
    missing_.clear();
    victims_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        missing_.push_back(first + i);
        // These are the slots ReserveContiguous handed out, which holds only while hand_ is
        // unchanged since that call.
        victims_.push_back(hand_ + i);
    }
    hand_ = hand_ + count == capacity_ ? 0 : hand_ + count;
    for (int s : victims_) slotRecord_[s] = 0;  // given up
    std::erase_if(sorted_, [&](const auto& e) { return slotRecord_[e.second] == 0; });
    const std::size_t kept = sorted_.size();
    for (std::int32_t i = 0; i < count; ++i) {
        slotRecord_[victims_[i]] = first + i;
        sorted_.emplace_back(first + i, victims_[i]);
    }
    merged_.resize(sorted_.size());
    const auto middle = sorted_.begin() + static_cast<std::ptrdiff_t>(kept);
    std::merge(sorted_.begin(), middle, middle, sorted_.end(), merged_.begin());
    sorted_.swap(merged_);
    lastHit_ = 0;
}

}  // namespace db
