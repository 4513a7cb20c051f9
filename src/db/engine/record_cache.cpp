#include "db/engine/record_cache.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace db {
namespace {

// Bookkeeping per cached record besides its image.
constexpr int kBufferOverhead = 32;

}  // namespace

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
    slotStamp_.assign(static_cast<std::size_t>(capacity_), 0);
    sorted_.clear();
    sorted_.reserve(static_cast<std::size_t>(capacity_));
    std::fill(std::begin(recent_), std::end(recent_), -1);
}

void TRecordCache::Clear() {
    std::fill(slotRecord_.begin(), slotRecord_.end(), 0);
    std::fill(slotStamp_.begin(), slotStamp_.end(), 0);
    sorted_.clear();
    std::fill(std::begin(recent_), std::end(recent_), -1);
}

const std::uint8_t* TRecordCache::Find(std::int32_t n) {
    if (n <= 0) return nullptr;
    for (int slot : recent_)
        if (slot >= 0 && slotRecord_[slot] == n) {
            slotStamp_[slot] = ++clock_;
            return SlotData(slot);
        }
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(n, -1));
    if (it == sorted_.end() || it->first != n) return nullptr;
    const int slot = it->second;
    slotStamp_[slot] = ++clock_;
    std::memmove(recent_ + 1, recent_, 3 * sizeof(int));
    recent_[0] = slot;
    return SlotData(slot);
}

std::vector<int> TRecordCache::Victims(std::size_t needed, std::int32_t first, std::int32_t last) {
    std::vector<int> order(static_cast<std::size_t>(capacity_));
    std::iota(order.begin(), order.end(), 0);
    // Free slots first, then the least recently used; buffers inside the run
    // being stored stay.
    std::erase_if(order, [&](int s) { return slotRecord_[s] >= first && slotRecord_[s] <= last; });
    const std::size_t take = std::min(needed, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(take), order.end(),
                      [&](int a, int b) {
                          const std::uint64_t sa = slotRecord_[a] == 0 ? 0 : slotStamp_[a] + 1;
                          const std::uint64_t sb = slotRecord_[b] == 0 ? 0 : slotStamp_[b] + 1;
                          return sa < sb;
                      });
    order.resize(take);
    return order;
}

void TRecordCache::Put(int slot, std::int32_t n, const std::uint8_t* image) {
    std::memcpy(SlotData(slot), image, recordLength_);
    slotRecord_[slot] = n;
    slotStamp_[slot] = ++clock_;
}

void TRecordCache::Rebuild() {
    sorted_.clear();
    for (int s = 0; s < capacity_; ++s)
        if (slotRecord_[s] != 0) sorted_.emplace_back(slotRecord_[s], s);
    std::sort(sorted_.begin(), sorted_.end());
    std::fill(std::begin(recent_), std::end(recent_), -1);
}

}  // namespace db
