#pragma once
// A set of flash positions, kept as one bit per position in 256-position
// chunks: the samples of a tree that changed since the store last wrote them.
// A download changes dense runs, and the first close after a load may mark a
// whole million-sample tree, so neither case costs a node per position.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>

namespace tarnel {

class PosicionesCambiadas {
 public:
  void marcar(std::int64_t posicion);
  void quitar(std::int64_t posicion);
  bool contiene(std::int64_t posicion) const;
  void clear() {
    chunks_.clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls f(position) in ascending order.
  template <typename F>
  void for_each(F&& f) const {
    for (const auto& [indice, bits] : chunks_) {
      for (std::size_t slot = 0; slot < kChunk; ++slot) {
        if (bits.test(slot)) {
          f(indice * static_cast<std::int64_t>(kChunk) + static_cast<std::int64_t>(slot));
        }
      }
    }
  }

 private:
  static constexpr std::size_t kChunk = 256;
  static std::int64_t chunk_de(std::int64_t posicion);
  static std::size_t slot_de(std::int64_t posicion);

  std::map<std::int64_t, std::bitset<kChunk>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace tarnel
