/*
 * Checks that an alarm channel that fails does not hold back the others: a single enviar goes
 * through one channel that throws and one that records, and must leave a complete record in the
 * second and one log line about the first.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "notify/DifusorAvisos.h"

namespace tarnel {
namespace {

TEST(DifusorAvisos, EveryChannelGetsTheAlarmEvenAfterOneFails) {
  std::vector<std::string> lineas;
  std::vector<std::string> recibidos;
  DifusorAvisos difusor([&](const std::string &linea) { lineas.push_back(linea); });
  // The failing channel is added first, so an exception escaping from it would keep the alarm from
  // the channel added after it.
  difusor.anadir_canal("Roto", [](const Aviso &) { throw std::runtime_error("sin red"); });
  difusor.anadir_canal("Otro", [&](const Aviso &a) {
    recibidos.push_back(std::string(nombre_tipo_aviso(a.tipo)) + "|" + a.texto + "|" + std::to_string(a.hora) + "|" +
                        a.mac.value().to_decimal_string());
  });

  difusor.enviar({TipoAviso::bateria, "Alarma Bateria Baja en Dispositivo Sala: 9%", 1742216400,
                  Mac::from_decimal_string("250317000001")});

  EXPECT_EQ(recibidos, std::vector<std::string>{"bateria|Alarma Bateria Baja en Dispositivo Sala: "
                                                "9%|1742216400|250317000001"});
  EXPECT_EQ(lineas, std::vector<std::string>{"Error enviando aviso | Roto | sin red"});
}

}  // namespace
}  // namespace tarnel
