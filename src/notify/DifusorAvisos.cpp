#include "notify/DifusorAvisos.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <limits>

#include "foundations/hora_con_desfase.h"

namespace tarnel {

namespace {

constexpr std::array<std::pair<TipoAviso, std::string_view>, 11> NOMBRES_TIPO = {{
    {TipoAviso::temperatura, "temperatura"},
    {TipoAviso::bateria, "bateria"},
    {TipoAviso::inactividad, "inactividad"},
    {TipoAviso::sincronizacion_reanudada, "reanudacion"},
    {TipoAviso::normalizada, "normalizada"},
    {TipoAviso::excursion, "excursion"},
    {TipoAviso::fin_excursion, "fin_excursion"},
    {TipoAviso::excursiones_plegadas, "excursiones"},
    {TipoAviso::error_sensor, "error_sensor"},
    {TipoAviso::sensor_recuperado, "sensor_recuperado"},
    {TipoAviso::reconocimiento, "reconocimiento"},
}};

}  // namespace

std::string_view nombre_tipo_aviso(TipoAviso tipo) {
  for (const auto& [valor, nombre] : NOMBRES_TIPO) {
    if (valor == tipo) {
      return nombre;
    }
  }
  return "aviso";
}

std::optional<TipoAviso> tipo_aviso_desde_nombre(std::string_view nombre) {
  for (const auto& [valor, texto] : NOMBRES_TIPO) {
    if (texto == nombre) {
      return valor;
    }
  }
  return std::nullopt;
}

DifusorAvisos::DifusorAvisos(LogFn log, std::shared_ptr<Clock> reloj)
    : _log(log ? std::move(log) : LogFn([](const std::string&) {})),
      _reloj(reloj ? std::move(reloj) : system_clock()) {}

DifusorAvisos::~DifusorAvisos() { parar(); }

double DifusorAvisos::espera_tras(int intentos) {
  double espera = PRIMER_REINTENTO_S;
  for (int i = 1; i < intentos && espera < REINTENTO_MAXIMO_S; ++i) {
    espera *= 2;
  }
  return std::min(espera, REINTENTO_MAXIMO_S);
}

void DifusorAvisos::anadir_canal(CanalAvisos canal) {
  const std::lock_guard lock(_mutex);
  _canales.push_back(std::move(canal));
}

std::optional<std::size_t> DifusorAvisos::indice_canal(const std::string& nombre) const {
  for (std::size_t i = 0; i < _canales.size(); ++i) {
    if (_canales[i].nombre == nombre) {
      return i;
    }
  }
  return std::nullopt;
}

void DifusorAvisos::abrir(const std::filesystem::path& ruta_bd) {
  {
    const std::lock_guard bd(_bd_mutex);
    _almacen.emplace(ruta_bd);
  }
  sincronizar_bd(true);
}

void DifusorAvisos::iniciar() {
  const std::lock_guard lock(_mutex);
  if (!_hilos.empty()) {
    return;
  }
  _parando = false;
  _cancelar = false;
  for (std::size_t i = 0; i < _canales.size(); ++i) {
    _hilos.push_back(start_named_thread("TarnelAvisos-" + _canales[i].nombre, [this, i] { hilo(i); }));
  }
}

void DifusorAvisos::parar() {
  std::vector<std::thread> hilos;
  {
    const std::lock_guard lock(_mutex);
    _parando = true;
    _cancelar = true;
    hilos.swap(_hilos);
  }
  _cambio.notify_all();
  for (std::thread& h : hilos) {
    h.join();
  }
}

void DifusorAvisos::despertar() {
  {
    const std::lock_guard lock(_mutex);
    ++_novedades;
  }
  _cambio.notify_all();
}

void DifusorAvisos::enviar(const Aviso& aviso) {
  // The recipients first, with no lock of ours held: a channel takes its own.
  std::vector<std::pair<std::size_t, std::vector<std::string>>> destinos;
  for (std::size_t i = 0; i < _canales.size(); ++i) {
    try {
      destinos.emplace_back(i, _canales[i].destinos ? _canales[i].destinos(aviso) : std::vector<std::string>{});
    } catch (const std::exception& e) {
      _log("Error enviando aviso | " + _canales[i].nombre + " | " + e.what());
    }
  }
  {
    const std::lock_guard lock(_mutex);
    for (const auto& [canal, nombres] : destinos) {
      for (const std::string& destino : nombres) {
        Elemento e;
        e.fila = {_siguiente_orden++, _canales[canal].nombre, destino, aviso, 0};
        _colas[{canal, destino}].elementos.push_back(std::move(e));
      }
    }
    ++_novedades;
  }
  // Stored before any attempt can end: a kill from here on loses nothing.
  sincronizar_bd(false);
  _cambio.notify_all();
}

bool DifusorAvisos::hay_que_sincronizar() const {
  if (!_cargado || !_por_borrar.empty()) {
    return true;
  }
  return std::any_of(_colas.begin(), _colas.end(), [](const auto& par) {
    return std::any_of(par.second.elementos.begin(), par.second.elementos.end(),
                       [](const Elemento& e) { return !e.guardado; });
  });
}

void DifusorAvisos::incorporar_filas(std::vector<AvisoPendiente> filas) {
  std::int64_t mayor = 0;
  std::map<Clave, std::deque<Elemento>> anteriores;
  for (AvisoPendiente& f : filas) {
    mayor = std::max(mayor, f.orden);
    const auto canal = indice_canal(f.canal);
    if (!canal) {
      ++_ajenas;
      continue;
    }
    Elemento e;
    e.guardado = true;
    e.fila = std::move(f);
    anteriores[{*canal, e.fila.destino}].push_back(std::move(e));
  }
  // This run's alarms, none of them stored yet, go after the earlier runs' ones.
  std::vector<Elemento*> nuevos;
  for (auto& [clave, cola] : _colas) {
    for (Elemento& e : cola.elementos) {
      nuevos.push_back(&e);
    }
  }
  std::sort(nuevos.begin(), nuevos.end(), [](const Elemento* a, const Elemento* b) { return a->fila.orden < b->fila.orden; });
  _siguiente_orden = mayor + 1;
  for (Elemento* e : nuevos) {
    e->fila.orden = _siguiente_orden++;
  }
  for (auto& [clave, elementos] : anteriores) {
    auto& cola = _colas[clave].elementos;
    cola.insert(cola.begin(), std::make_move_iterator(elementos.begin()), std::make_move_iterator(elementos.end()));
  }
  _cargado = true;
}

void DifusorAvisos::sincronizar_bd(bool aunque_reciente_fallo) {
  const std::lock_guard bd(_bd_mutex);
  if (!_almacen) {
    return;
  }
  bool cargar = false;
  std::vector<AvisoPendiente> escribir;
  std::vector<std::int64_t> borrar;
  {
    const std::lock_guard lock(_mutex);
    if (!hay_que_sincronizar() ||
        (_fallo_guardado && !aunque_reciente_fallo && _reloj->monotonic() < _proximo_guardado)) {
      return;
    }
    cargar = !_cargado;
  }
  try {
    if (cargar) {
      auto filas = _almacen->cargar();
      const std::lock_guard lock(_mutex);
      incorporar_filas(std::move(filas));
    }
    {
      const std::lock_guard lock(_mutex);
      for (const auto& [clave, cola] : _colas) {
        for (const Elemento& e : cola.elementos) {
          if (!e.guardado) {
            escribir.push_back(e.fila);
          }
        }
      }
      borrar = _por_borrar;
    }
    _almacen->guardar(escribir);
    _almacen->borrar(borrar);
    const std::lock_guard lock(_mutex);
    for (auto& [clave, cola] : _colas) {
      for (Elemento& e : cola.elementos) {
        // Unless it failed again while it was being written.
        const bool escrito = std::any_of(escribir.begin(), escribir.end(),
                                         [&](const AvisoPendiente& f) { return f == e.fila; });
        e.guardado = e.guardado || escrito;
      }
    }
    std::erase_if(_por_borrar, [&](std::int64_t o) { return std::find(borrar.begin(), borrar.end(), o) != borrar.end(); });
    if (_fallo_guardado) {
      _fallo_guardado = false;
      _log("Avisos: la base de datos vuelve a admitir escrituras; los avisos pendientes quedan guardados en ella");
    }
  } catch (const std::exception& e) {
    const std::lock_guard lock(_mutex);
    _proximo_guardado = _reloj->monotonic() + REINTENTO_GUARDADO_S;
    if (!_fallo_guardado) {
      _fallo_guardado = true;
      _log(std::string("Avisos: no se pudieron guardar en la base de datos: ") + e.what() +
           "; se guardan en memoria hasta entregarlos");
    }
  }
}

std::optional<double> DifusorAvisos::ronda(std::size_t canal) {
  const CanalAvisos& c = _canales[canal];
  const CanalAvisos::Cancelado cancelado = [this] { return _cancelar.load(); };
  for (bool algo = true; algo;) {
    algo = false;
    std::vector<Clave> claves;
    {
      const std::lock_guard lock(_mutex);
      for (const auto& [clave, cola] : _colas) {
        if (clave.first == canal) {
          claves.push_back(clave);
        }
      }
    }
    // One attempt per recipient in turn, so that one long queue holds up no other.
    for (const Clave& clave : claves) {
      Aviso aviso;
      AvisoPendiente fila;
      {
        const std::lock_guard lock(_mutex);
        if (_parando && _cancelar) {
          return std::nullopt;
        }
        Cola& cola = _colas[clave];
        if (cola.elementos.empty() || cola.en_curso || cola.proximo > _reloj->monotonic()) {
          continue;
        }
        fila = cola.elementos.front().fila;
        const std::int64_t edad = std::max<std::int64_t>(0, _reloj->wall_seconds() - fila.aviso.hora);
        if (edad >= CADUCIDAD_S) {
          cola.elementos.pop_front();
          _por_borrar.push_back(fila.orden);
          _log("Aviso descartado tras 24 h | " + fila.canal + " " + fila.destino + " | " + fila.aviso.texto);
          algo = true;
          continue;
        }
        aviso = fila.aviso;
        if (edad > RETRASO_INDICADO_S) {
          aviso.texto += " (enviado con retraso; hora original " + texto_hora_minuto(fila.aviso.hora) + ")";
        }
        cola.en_curso = true;
      }
      Entrega resultado = Entrega::reintentar;
      try {
        resultado = c.entregar ? c.entregar(fila.destino, aviso, cancelado) : Entrega::reintentar;
      } catch (const std::exception& e) {
        _log("Error enviando aviso | " + c.nombre + " | " + e.what());
      }
      const std::lock_guard lock(_mutex);
      Cola& cola = _colas[clave];
      cola.en_curso = false;
      if (cola.elementos.empty() || cola.elementos.front().fila.orden != fila.orden) {
        continue;
      }
      if (resultado == Entrega::reintentar) {
        if (_cancelar) {
          continue;  // stopping: not a failure of the peer
        }
        Elemento& e = cola.elementos.front();
        ++e.fila.intentos;
        e.guardado = false;
        cola.proximo = _reloj->monotonic() + espera_tras(e.fila.intentos);
      } else {
        cola.elementos.pop_front();
        _por_borrar.push_back(fila.orden);
        algo = true;
      }
    }
    sincronizar_bd(false);
  }
  const std::lock_guard lock(_mutex);
  std::optional<double> proximo;
  for (const auto& [clave, cola] : _colas) {
    if (clave.first == canal && !cola.elementos.empty()) {
      proximo = std::min(proximo.value_or(std::numeric_limits<double>::max()), cola.proximo);
    }
  }
  if (_fallo_guardado && hay_que_sincronizar()) {
    proximo = std::min(proximo.value_or(std::numeric_limits<double>::max()), _proximo_guardado);
  }
  if (proximo) {
    return std::max(0.0, *proximo - _reloj->monotonic());
  }
  return std::nullopt;
}

void DifusorAvisos::entregar_pendientes() {
  sincronizar_bd(false);
  for (std::size_t i = 0; i < _canales.size(); ++i) {
    ronda(i);
  }
}

void DifusorAvisos::hilo(std::size_t canal) {
  for (;;) {
    std::uint64_t vistas = 0;
    {
      const std::lock_guard lock(_mutex);
      if (_parando) {
        return;
      }
      vistas = _novedades;
    }
    const std::optional<double> espera = ronda(canal);
    std::unique_lock lock(_mutex);
    const auto despierto = [&] { return _parando || _novedades != vistas; };
    if (espera) {
      // Real time: in the program the clock is the system's; a test that moves
      // its clock wakes the threads itself.
      _cambio.wait_for(lock, std::chrono::duration<double>(*espera), despierto);
    } else {
      _cambio.wait(lock, despierto);
    }
  }
}

std::vector<AvisoPendiente> DifusorAvisos::pendientes() const {
  const std::lock_guard lock(_mutex);
  std::vector<AvisoPendiente> todos;
  for (const auto& [clave, cola] : _colas) {
    for (const Elemento& e : cola.elementos) {
      todos.push_back(e.fila);
    }
  }
  std::sort(todos.begin(), todos.end(), [](const auto& a, const auto& b) { return a.orden < b.orden; });
  return todos;
}

}  // namespace tarnel
