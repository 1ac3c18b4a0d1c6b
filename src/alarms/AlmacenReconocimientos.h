#pragma once
// The numbered excursions and their acknowledgements in the device database
// (`excursiones_numeradas`, `reconocimientos`). A number is given once, to
// the excursion the check-ins see from its first reading beyond, or to a row
// of the record that no such one covers, and never given again: the record's
// row of an excursion the check-ins saw takes the number they gave it, so
// every message about one excursion carries one number. Numbers, their
// messages and acknowledgements outlive the record's rows (a recomputed
// record, an erased logger, a deleted device): who answered for what stays.
//
// Every operation opens its own connection and runs one short transaction, as
// the device store does; nothing here holds a lock or calls anybody. Reads go
// through a connection that refuses writes and find nothing in a database
// without the tables, so the exporter can read a running program's database.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "alarms/ExcursionNumerada.h"
#include "foundations/Mac.h"

namespace tarnel {

// A row of the record (`excursiones` or `errores_sensor`) to be numbered.
struct FilaNumerable {
  std::int64_t fila = 0;
  TramoExcursion tramo;
  std::optional<std::int64_t> umbral;
};

class AlmacenReconocimientos {
 public:
  explicit AlmacenReconocimientos(std::filesystem::path ruta_bd) : _ruta(std::move(ruta_bd)) {}

  // Creates the tables when missing (the database must exist).
  void crear_tablas() const;

  // The number of the excursion the check-ins see, which began at
  // `tramo.inicio`: given the first time, its view updated after.
  std::int64_t numerar_en_vivo(const Mac& mac, ClaseExcursion clase, const TramoExcursion& tramo,
                               std::optional<std::int64_t> umbral) const;
  // The number of that live excursion, if it has one.
  std::optional<std::int64_t> numero_en_vivo(const Mac& mac, ClaseExcursion clase, std::int64_t inicio) const;
  // The numbered excursion `numerar_en_vivo` would give that live one's number
  // of (its own, or the record's it is part of), without writing.
  std::optional<ExcursionNumerada> de_la_viva(const Mac& mac, ClaseExcursion clase, const TramoExcursion& tramo) const;
  // Numbers the record's rows of one class; returns row → number. A row
  // numbered before keeps its number (and the view is updated) while it is
  // the same excursion; a new one takes the number of the oldest live
  // excursion of its class it overlaps that no row took yet, else a new one.
  // With `todas`, `filas` are every row of that class the record holds: a
  // numbered row not among them is no longer held.
  std::map<std::int64_t, std::int64_t> numerar_registro(const Mac& mac, ClaseExcursion clase,
                                                        std::span<const FilaNumerable> filas, bool todas) const;
  // The number of a row of the record, if it has one.
  std::optional<std::int64_t> numero_de_fila(const Mac& mac, ClaseExcursion clase, std::int64_t fila) const;
  // The first message that carried the number (later ones change nothing).
  void anotar_aviso(std::int64_t numero, std::int64_t hora, const std::string& texto) const;

  // What else an acknowledgement or an escalation writes, in its transaction (its audit entry).
  using Ademas = std::function<void(SQLite::Database&)>;
  // False (nothing written) when it was escalated already.
  bool anotar_escalado(std::int64_t numero, std::int64_t hora, const Ademas& ademas = {}) const;
  // False (nothing written) when there is no such number or it was acknowledged already.
  bool reconocer(std::int64_t numero, const Reconocimiento& reconocimiento, const Ademas& ademas = {}) const;
  // The record of an erased logger starts anew: its numbered excursions are no longer held.
  void olvidar(const Mac& mac) const;

  std::optional<ExcursionNumerada> excursion(std::int64_t numero) const;
  // The device's excursions by start: those held, and those acknowledged.
  std::vector<ExcursionNumerada> excursiones(const Mac& mac) const;
  // Every device's excursions someone must still answer for (see
  // ExcursionNumerada::pendiente), by start.
  std::vector<ExcursionNumerada> pendientes() const;
  // The excursions held, told of, not acknowledged and not escalated yet.
  std::vector<ExcursionNumerada> por_escalar() const;
  // The device's acknowledged excursions that overlap [desde, hasta), by start.
  std::vector<ExcursionNumerada> reconocidas(const Mac& mac, std::int64_t desde, std::int64_t hasta) const;

  const std::filesystem::path& ruta_bd() const { return _ruta; }

 private:
  std::filesystem::path _ruta;
};

}  // namespace tarnel
