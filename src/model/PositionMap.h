#pragma once
// Samples keyed by flash position. A logger's positions are dense runs from 0,
// so values live in fixed-size chunks with an occupancy mask: no key and no
// tree node per sample, stable addresses, ascending and descending walks.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace tarnel {

template <typename T>
class PositionMap {
 public:
  static constexpr std::int64_t kChunk = 256;

  PositionMap() = default;
  PositionMap(const PositionMap& other) { *this = other; }
  PositionMap& operator=(const PositionMap& other) {
    if (this != &other) {
      chunks_.clear();
      for (const auto& [index, chunk] : other.chunks_) {
        chunks_.emplace(index, std::make_unique<Chunk>(*chunk));
      }
      size_ = other.size_;
    }
    return *this;
  }
  PositionMap(PositionMap&&) noexcept = default;
  PositionMap& operator=(PositionMap&&) noexcept = default;
  ~PositionMap() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(std::int64_t pos) const { return find(pos) != nullptr; }

  const T* find(std::int64_t pos) const {
    const auto it = chunks_.find(chunk_index(pos));
    if (it == chunks_.end()) {
      return nullptr;
    }
    const auto slot = slot_index(pos);
    return it->second->used.test(slot) ? &it->second->values[slot] : nullptr;
  }
  T* find(std::int64_t pos) { return const_cast<T*>(std::as_const(*this).find(pos)); }

  // Stores the value at the position, replacing what it held; returns the stored value.
  T& insert_or_assign(std::int64_t pos, T value) {
    auto& chunk = chunks_[chunk_index(pos)];
    if (!chunk) {
      chunk = std::make_unique<Chunk>();
    }
    const auto slot = slot_index(pos);
    if (!chunk->used.test(slot)) {
      chunk->used.set(slot);
      ++size_;
    }
    chunk->values[slot] = std::move(value);
    return chunk->values[slot];
  }

  // Forgets the value at the position; false when it held none.
  bool erase(std::int64_t pos) {
    const auto it = chunks_.find(chunk_index(pos));
    if (it == chunks_.end()) {
      return false;
    }
    const auto slot = slot_index(pos);
    if (!it->second->used.test(slot)) {
      return false;
    }
    it->second->used.reset(slot);
    it->second->values[slot] = T{};
    --size_;
    if (it->second->used.none()) {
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
  // The same from the highest position down.
  template <typename F>
  void for_each_reverse(F&& f) const {
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
      for (std::int64_t slot = kChunk - 1; slot >= 0; --slot) {
        if (it->second->used.test(static_cast<std::size_t>(slot)) &&
            !f(it->first * kChunk + slot, static_cast<const T&>(it->second->values[static_cast<std::size_t>(slot)]))) {
          return;
        }
      }
    }
  }

 private:
  struct Chunk {
    std::bitset<kChunk> used;
    T values[kChunk]{};
  };

  static std::int64_t chunk_index(std::int64_t pos) {
    // Floor division, so that negative positions from damaged files still map.
    return pos >= 0 ? pos / kChunk : -((-pos - 1) / kChunk) - 1;
  }
  static std::size_t slot_index(std::int64_t pos) { return static_cast<std::size_t>(pos - chunk_index(pos) * kChunk); }

  template <typename Self, typename F>
  static void walk(Self& self, F&& f) {
    for (auto& [index, chunk] : self.chunks_) {
      for (std::size_t slot = 0; slot < static_cast<std::size_t>(kChunk); ++slot) {
        if (chunk->used.test(slot) && !f(index * kChunk + static_cast<std::int64_t>(slot), chunk->values[slot])) {
          return;
        }
      }
    }
  }

  std::map<std::int64_t, std::unique_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace tarnel
