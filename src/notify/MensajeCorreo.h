#pragma once
// One e-mail as it goes on the wire (RFC 5322 with MIME): the subject encoded
// for UTF-8 (RFC 2047), a text/plain UTF-8 body, "Date" and "Message-ID", and
// attachments in base64 under multipart/mixed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct AdjuntoCorreo {
  std::string nombre;  // the file name the reader sees
  std::string tipo = "application/pdf";
  std::string datos;   // the bytes
};

struct MensajeCorreo {
  std::string remitente;
  std::vector<std::string> para;
  std::string asunto;
  // Lines separated by "\n"; they go as CRLF.
  std::string cuerpo;
  std::vector<AdjuntoCorreo> adjuntos;
  // Unix seconds of the "Date" header.
  std::int64_t hora = 0;
  // The "Message-ID" without its angle brackets; the same on every attempt,
  // so that a message sent twice reads as one.
  std::string id;
};

// `texto` as the value of an unstructured header: as it is when it is
// printable ASCII, else UTF-8 encoded words of at most 75 characters (whole
// characters in each), folded onto continuation lines.
std::string codificar_encabezado(std::string_view texto);
// "Thu, 01 Jan 1970 00:00:00 +0000": the time in UTC, the names in English.
std::string fecha_correo(std::int64_t unix_seconds);
// "{16 hex digits}.{hex of `hora`}@{the sender's domain}" from a stable key.
std::string id_mensaje(std::string_view clave, std::int64_t hora, std::string_view remitente);

// The whole message, lines ended by CRLF, ready for the DATA of SMTP.
std::string componer_mime(const MensajeCorreo& mensaje);

}  // namespace tarnel
