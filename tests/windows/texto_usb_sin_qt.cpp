// Stands in for the case folding of the link's Qt enumeration file, which this
// build leaves out: white space runs as one blank, trimmed, and Unicode's
// simple lower case from the system's tables. Enough for the receiver's product
// string; the Qt folding itself is tested natively.
#include <windows.h>

#include <string>

#include "link/receiver_ports.h"

namespace tarnel {

std::string _normalized_usb_text(const std::optional<std::string>& text) {
  if (!text || text->empty()) {
    return {};
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, text->data(), static_cast<int>(text->size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text->data(), static_cast<int>(text->size()), wide.data(), n);
  CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  std::wstring simplified;
  for (const wchar_t c : wide) {
    if (iswspace(c)) {
      if (!simplified.empty() && simplified.back() != L' ') {
        simplified += L' ';
      }
    } else {
      simplified += c;
    }
  }
  if (!simplified.empty() && simplified.back() == L' ') {
    simplified.pop_back();
  }
  const int m = WideCharToMultiByte(CP_UTF8, 0, simplified.data(), static_cast<int>(simplified.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, simplified.data(), static_cast<int>(simplified.size()), out.data(), m, nullptr,
                      nullptr);
  return out;
}

}  // namespace tarnel
