/*
 * Shortens a device name for display by counting characters, not UTF-16 units: character_starts
 * gives the index where each one begins, and compact_device_name cuts the text only at those
 * indexes, so a surrogate pair is not split.
 */
#include "ui/device_names.h"

#include <algorithm>
#include <vector>

namespace tarnel {

namespace {

// Where each character (code point) of the text starts; a surrogate pair is one.
std::vector<qsizetype> character_starts(const QString& text) {
  std::vector<qsizetype> starts;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) {
      continue;
    }
    starts.push_back(i);
  }
  return starts;
}

}  // namespace

QString compact_device_name(const QString& name, int max_length) {
  QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) {
    return QStringLiteral("Tarnel");
  }
  const std::vector<qsizetype> starts = character_starts(trimmed);
  const auto characters = static_cast<int>(starts.size());
  if (characters <= max_length) {
    return trimmed;
  }
  // The head takes the odd character: "Cámara" + "…" + "ica 1".
  const int kept = std::max(0, max_length - 1);
  // For a max_length of 12, kept is 11: head is (11 + 1) / 2 = 6 and tail is 5.
  const int head = (kept + 1) / 2;
  const int tail = kept - head;
  QString front = trimmed.left(starts[static_cast<std::size_t>(head)]);
  // A tail of 0, as when max_length is 1, must skip the lookup: starts[characters] would be past
  // the end.
  QString back = tail > 0 ? trimmed.mid(starts[static_cast<std::size_t>(characters - tail)]) : QString();
  while (!front.isEmpty() && front.back().isSpace()) {
    front.chop(1);
  }
  while (!back.isEmpty() && back.front().isSpace()) {
    back.remove(0, 1);
  }
  return front + QChar(u'\u2026') + back;
}

}  // namespace tarnel
