/*
 * Splits each position into a chunk number and a bit within that chunk, creating chunks on the
 * first mark and dropping them when their last bit goes. size_ follows real bit changes, so
 * repeated calls don't distort it.
 */
#include "model/PosicionesCambiadas.h"

namespace tarnel {

std::int64_t PosicionesCambiadas::chunk_de(std::int64_t posicion) {
  constexpr auto n = static_cast<std::int64_t>(kChunk);
  // Floor division: damaged files may hold negative positions.
  return posicion >= 0 ? posicion / n : -((-posicion - 1) / n) - 1;
}

std::size_t PosicionesCambiadas::slot_de(std::int64_t posicion) {
  // The slot stays within 0 to 255 even below zero: position -1 is in chunk -1, giving -1 + 256 =
  // 255.
  return static_cast<std::size_t>(posicion - chunk_de(posicion) * static_cast<std::int64_t>(kChunk));
}

void PosicionesCambiadas::marcar(std::int64_t posicion) {
  auto& bits = chunks_[chunk_de(posicion)];
  const auto slot = slot_de(posicion);
  if (!bits.test(slot)) {
    bits.set(slot);
    ++size_;
  }
}

void PosicionesCambiadas::quitar(std::int64_t posicion) {
  const auto it = chunks_.find(chunk_de(posicion));
  if (it == chunks_.end()) {
    return;
  }
  const auto slot = slot_de(posicion);
  if (it->second.test(slot)) {
    it->second.reset(slot);
    --size_;
    if (it->second.none()) {
      chunks_.erase(it);
    }
  }
}

bool PosicionesCambiadas::contiene(std::int64_t posicion) const {
  const auto it = chunks_.find(chunk_de(posicion));
  return it != chunks_.end() && it->second.test(slot_de(posicion));
}

}  // namespace tarnel
