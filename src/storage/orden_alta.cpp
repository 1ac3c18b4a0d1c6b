/*
 * Numbers devices by registration and lists them in that order. Each number given is one above the
 * highest in use, so devices that already have one keep it and a second normalising pass changes
 * nothing. The number inside a default name only decides who goes first among the unnumbered.
 */
#include "storage/orden_alta.h"
#include "foundations/text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

namespace tarnel {

namespace {

// ASCII only, whatever the C locale says about other bytes.
char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool es_digito(char c) { return c >= '0' && c <= '9'; }

// Stays at the maximum instead of overflowing, which is undefined for signed integers. Devices
// numbered there share a value, and en_orden_de_alta then separates them by key.
std::int64_t uno_mas(std::int64_t n) { return n < std::numeric_limits<std::int64_t>::max() ? n + 1 : n; }

}  // namespace

std::optional<std::int64_t> numero_nombre_por_defecto(std::string_view nombre) {
  constexpr std::string_view palabra = "tarnel";
  constexpr std::size_t max_digitos = 18;
  std::string_view s = trim_blanks(nombre);
  if (s.size() < palabra.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < palabra.size(); ++i) {
    if (minuscula(s[i]) != palabra[i]) {
      return std::nullopt;
    }
  }
  s.remove_prefix(palabra.size());
  std::size_t blancos = 0;
  while (blancos < s.size() && is_blank(s[blancos])) {
    ++blancos;
  }
  s.remove_prefix(blancos);
  // "Tarnel 007" gives 7, while "Tarnel7" fails for want of a blank. Eighteen digits fit in an
  // int64, so the from_chars below cannot overflow and its result needs no check.
  if (blancos == 0 || s.empty() || s.size() > max_digitos || !std::all_of(s.begin(), s.end(), es_digito)) {
    return std::nullopt;
  }
  std::int64_t numero = 0;
  std::from_chars(s.data(), s.data() + s.size(), numero);
  return numero;
}

std::int64_t siguiente_orden_alta(const MapaDispositivos& mapa) {
  std::optional<std::int64_t> mayor;
  for (const auto& entrada : mapa.entradas()) {
    if (const auto& orden = entrada.dispositivo->orden_alta; orden && (!mayor || *orden > *mayor)) {
      mayor = orden;
    }
  }
  return mayor ? uno_mas(*mayor) : 1;
}

void normalizar_orden_alta(MapaDispositivos& mapa) {
  struct Pendiente {
    int grupo;  // 0: default name, 1: any other
    std::int64_t numero;
    std::size_t lugar;
    Dispositivo* dispositivo;
  };
  std::vector<Pendiente> pendientes;
  const auto& entradas = mapa.entradas();
  for (std::size_t lugar = 0; lugar < entradas.size(); ++lugar) {
    Dispositivo& d = *entradas[lugar].dispositivo;
    if (d.orden_alta) {
      continue;
    }
    const auto numero = numero_nombre_por_defecto(d.configuracion.get_nombre());
    pendientes.push_back({numero ? 0 : 1, numero.value_or(0), lugar, &d});
  }
  // The place in the map makes each sort key unique, so std::sort, which is not stable, still
  // keeps map order between equals. With 4 the highest in use, "Bodega", "Tarnel 3" and "Tarnel 2"
  // become 7, 6 and 5.
  std::sort(pendientes.begin(), pendientes.end(), [](const Pendiente& a, const Pendiente& b) {
    return std::tie(a.grupo, a.numero, a.lugar) < std::tie(b.grupo, b.numero, b.lugar);
  });
  std::int64_t siguiente = siguiente_orden_alta(mapa);
  for (const auto& p : pendientes) {
    p.dispositivo->orden_alta = siguiente;
    siguiente = uno_mas(siguiente);
  }
}

std::vector<std::shared_ptr<Dispositivo>> en_orden_de_alta(const MapaDispositivos& mapa) {
  std::vector<const MapaDispositivos::Entrada*> orden;
  orden.reserve(mapa.size());
  for (const auto& entrada : mapa.entradas()) {
    orden.push_back(&entrada);
  }
  const auto clave = [](const MapaDispositivos::Entrada* e) {
    const auto& alta = e->dispositivo->orden_alta;
    // False sorts before true, so numbered devices come first.
    return std::make_tuple(!alta.has_value(), alta.value_or(0), e->clave);
  };
  std::sort(orden.begin(), orden.end(), [&](const auto* a, const auto* b) { return clave(a) < clave(b); });
  std::vector<std::shared_ptr<Dispositivo>> out;
  out.reserve(orden.size());
  for (const auto* e : orden) {
    out.push_back(e->dispositivo);
  }
  return out;
}

}  // namespace tarnel
