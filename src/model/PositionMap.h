#pragma once
// Samples keyed by flash position. A logger's positions are mostly dense runs
// from 0, so positions are grouped in chunks of 256 with an occupancy mask and
// the chunk's values packed in position order: no key and no tree node per
// sample when dense, and a cost in proportion to the samples held, not to
// their spread, when sparse. Ascending and descending walks. An insertion may
// move the values of its chunk: pointers and references stay valid only
// until the next insert_or_assign or erase.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace tarnel {

template <typename T>
class PositionMap {
 public:
  static constexpr std::int64_t kChunk = 256;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(std::int64_t pos) const { return find(pos) != nullptr; }

  const T* find(std::int64_t pos) const {
    const auto it = chunks_.find(chunk_index(pos));
    if (it == chunks_.end()) {
      return nullptr;
    }
    const auto slot = slot_index(pos);
    return it->second.used(slot) ? &it->second.values[it->second.rank(slot)] : nullptr;
  }
  T* find(std::int64_t pos) { return const_cast<T*>(std::as_const(*this).find(pos)); }

  // Stores the value at the position, replacing what it held; returns the stored value.
  T& insert_or_assign(std::int64_t pos, T value) {
    Chunk& chunk = chunks_[chunk_index(pos)];
    const auto slot = slot_index(pos);
    const auto at = chunk.rank(slot);
    if (chunk.used(slot)) {
      chunk.values[at] = std::move(value);
      return chunk.values[at];
    }
    chunk.mark(slot);
    ++size_;
    return *chunk.values.insert(chunk.values.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
  }

  // Forgets the value at the position; false when it held none.
  bool erase(std::int64_t pos) {
    const auto it = chunks_.find(chunk_index(pos));
    if (it == chunks_.end()) {
      return false;
    }
    Chunk& chunk = it->second;
    const auto slot = slot_index(pos);
    if (!chunk.used(slot)) {
      return false;
    }
    chunk.values.erase(chunk.values.begin() + static_cast<std::ptrdiff_t>(chunk.rank(slot)));
    chunk.unmark(slot);
    --size_;
    if (chunk.values.empty()) {
      chunks_.erase(it);
    }
    return true;
  }

  // Calls f(position, value) in ascending position order while f returns true.
  template <typename F>
  void for_each(F&& f) const {
    walk(*this, std::forward<F>(f));
  }
  template <typename F>
  void for_each(F&& f) {
    walk(*this, std::forward<F>(f));
  }
  // The same from position `from` up: a walk over what came after a known position.
  template <typename F>
  void for_each_from(std::int64_t from, F&& f) const {
    for (auto it = chunks_.lower_bound(chunk_index(from)); it != chunks_.end(); ++it) {
      const Chunk& chunk = it->second;
      const std::int64_t base = it->first * kChunk;
      // Only the first chunk starts inside; `from` lies within it.
      const auto first = static_cast<std::size_t>(from > base ? from - base : 0);
      std::size_t at = chunk.rank(first);
      for (std::size_t w = first / 64; w < kWords; ++w) {
        std::uint64_t bits = chunk.mask[w];
        if (w == first / 64) {
          bits &= ~((std::uint64_t{1} << (first % 64)) - 1);
        }
        for (; bits != 0; bits &= bits - 1) {
          const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
          if (!f(base + static_cast<std::int64_t>(w * 64 + bit), chunk.values[at++])) {
            return;
          }
        }
      }
    }
  }
  // Calls f(first, values) for each run of consecutive held positions, in
  // ascending order, while f returns true; values[i] is held at first + i. A
  // run ends at a chunk's edge, so a dense record comes in runs of a chunk.
  // For walks that keep their state in locals across many samples.
  template <typename F>
  void for_each_run(F&& f) const {
    walk_runs(chunks_.begin(), 0, std::forward<F>(f));
  }
  // The same for the runs from position `from` up.
  template <typename F>
  void for_each_run_from(std::int64_t from, F&& f) const {
    const auto it = chunks_.lower_bound(chunk_index(from));
    const bool inside = it != chunks_.end() && it->first == chunk_index(from);
    walk_runs(it, inside ? slot_index(from) : 0, std::forward<F>(f));
  }
  // The same from the highest position down.
  template <typename F>
  void for_each_reverse(F&& f) const {
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
      const Chunk& chunk = it->second;
      std::size_t at = chunk.values.size();
      for (std::size_t w = kWords; w-- > 0;) {
        for (std::uint64_t bits = chunk.mask[w]; bits != 0;) {
          const auto bit = static_cast<std::size_t>(63 - std::countl_zero(bits));
          bits &= ~(std::uint64_t{1} << bit);
          --at;
          if (!f(it->first * kChunk + static_cast<std::int64_t>(w * 64 + bit), chunk.values[at])) {
            return;
          }
        }
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = static_cast<std::size_t>(kChunk);
  static constexpr std::size_t kWords = kSlots / 64;

  struct Chunk {
    std::array<std::uint64_t, kWords> mask{};
    // Used slots in the words before each word, so that a lookup counts one word.
    std::array<std::uint16_t, kWords> before{};
    // One per set bit of the mask, in slot order.
    std::vector<T> values;

    bool used(std::size_t slot) const { return (mask[slot / 64] >> (slot % 64)) & 1U; }
    void mark(std::size_t slot) {
      mask[slot / 64] |= std::uint64_t{1} << (slot % 64);
      for (std::size_t w = slot / 64 + 1; w < kWords; ++w) {
        ++before[w];
      }
    }
    void unmark(std::size_t slot) {
      mask[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
      for (std::size_t w = slot / 64 + 1; w < kWords; ++w) {
        --before[w];
      }
    }
    // How many used slots lie below `slot`: its value's index.
    std::size_t rank(std::size_t slot) const {
      const auto below = (std::uint64_t{1} << (slot % 64)) - 1;
      return before[slot / 64] + static_cast<std::size_t>(std::popcount(mask[slot / 64] & below));
    }
  };

  static std::int64_t chunk_index(std::int64_t pos) {
    // Floor division, so that negative positions still map.
    return pos >= 0 ? pos / kChunk : -((-pos - 1) / kChunk) - 1;
  }
  static std::size_t slot_index(std::int64_t pos) { return static_cast<std::size_t>(pos - chunk_index(pos) * kChunk); }

  template <typename Self, typename F>
  static void walk(Self& self, F&& f) {
    for (auto& [index, chunk] : self.chunks_) {
      std::size_t at = 0;
      for (std::size_t w = 0; w < kWords; ++w) {
        for (std::uint64_t bits = chunk.mask[w]; bits != 0; bits &= bits - 1) {
          const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
          if (!f(index * kChunk + static_cast<std::int64_t>(w * 64 + bit), chunk.values[at++])) {
            return;
          }
        }
      }
    }
  }

  // The first slot at or after `slot` that is used (or free); kSlots when none.
  static std::size_t next_slot(const Chunk& chunk, std::size_t slot, bool used) {
    for (std::size_t w = slot / 64; w < kWords; ++w) {
      std::uint64_t bits = used ? chunk.mask[w] : ~chunk.mask[w];
      if (w == slot / 64) {
        bits &= ~((std::uint64_t{1} << (slot % 64)) - 1);
      }
      if (bits != 0) {
        return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      }
    }
    return kSlots;
  }

  // Runs from slot `first` of the chunk at `it`, then from every later chunk whole.
  template <typename F>
  void walk_runs(typename std::map<std::int64_t, Chunk>::const_iterator it, std::size_t first, F&& f) const {
    for (; it != chunks_.end(); ++it, first = 0) {
      const Chunk& chunk = it->second;
      std::size_t at = chunk.rank(first);
      for (std::size_t slot = next_slot(chunk, first, true); slot < kSlots;) {
        const std::size_t end = next_slot(chunk, slot, false);
        const std::span<const T> values(chunk.values.data() + at, end - slot);
        if (!f(it->first * kChunk + static_cast<std::int64_t>(slot), values)) {
          return;
        }
        at += end - slot;
        slot = end < kSlots ? next_slot(chunk, end, true) : end;
      }
    }
  }

  std::map<std::int64_t, Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace tarnel
