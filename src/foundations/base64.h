#pragma once
// Base64 (RFC 4648, with padding) of bytes, for what the program writes in
// that form: mail headers and attachments.

#include <string>
#include <string_view>

namespace tarnel {

std::string base64(std::string_view bytes);
// The base64 of `bytes` in lines of `ancho` characters, each ended by CRLF.
std::string base64_en_lineas(std::string_view bytes, std::size_t ancho = 76);

}  // namespace tarnel
