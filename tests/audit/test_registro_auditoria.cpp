/*
 * Checks the audit trail itself: how entries are chained and read back, that the database refuses
 * edits to them, how reading filters them, and how the JSON of their detail is built. The fixture
 * opens the database once so that it is ready, and the tests then write with anotar and read with
 * leer or ultima. Times come from the clock in RegistroPrueba, which a test sets before noting an
 * entry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <limits>
#include <string>

#include "audit/DetalleAuditoria.h"
#include "audit/registro_prueba.h"
#include "audit/resumen_hex.h"
#include "foundations/time_texts.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::mac_n;

class RegistroAuditoriaTest : public ::testing::Test {
 protected:
  // The store that abrir returns is dropped at once; these tests need only the prepared database.
  // Opening an empty one notes no entry, so the first id in a test is 1.
  RegistroAuditoriaTest() : prueba(dir / "tarnel.db") { prueba.abrir(); }

  test::TempDir dir;
  test::RegistroPrueba prueba;
};

TEST_F(RegistroAuditoriaTest, EntriesChainWhoWhatWhenAndWhy) {
  const auto& r = *prueba.registro;
  const auto a = r.anotar("nombre", mac_n(1), DetalleAuditoria().cambio("nombre", "Sala", "Cámara 1").json());
  prueba.reloj->set_wall(1742220000);
  const auto b = r.anotar("eliminacion", mac_n(1), "", "retirado del servicio");
  EXPECT_EQ(a.id, 1);
  EXPECT_EQ(b.id, 2);
  // The first entry follows the zero digest and the second follows the hash of the first, as the
  // sample blocks do.
  EXPECT_EQ(a.anterior, RESUMEN_CERO);
  EXPECT_EQ(b.anterior, a.hash);
  const auto leidas = r.leer();
  ASSERT_EQ(leidas.size(), 2u);
  const auto& e = leidas[1];
  EXPECT_EQ(e.utc, 1742220000);
  EXPECT_EQ(e.hora_local, timestamp_to_string(1742220000));
  EXPECT_EQ(e.usuario, "ana");
  EXPECT_EQ(e.nombre_completo, "Ana Pérez");
  EXPECT_EQ(e.equipo, "sala-frio");
  EXPECT_EQ(e.accion, "eliminacion");
  EXPECT_EQ(e.dispositivo, mac_n(1).to_decimal_string());
  // An empty detail is stored as an empty JSON object, so the column holds valid JSON even when
  // there is nothing to tell.
  EXPECT_EQ(e.detalle, "{}");
  EXPECT_EQ(e.motivo, "retirado del servicio");
  // Computed again from the fields as read, so a field that changed on its way through the
  // database would show up here.
  EXPECT_EQ(e.hash, huella_entrada(e));
  EXPECT_EQ(leidas[0].detalle, R"({"antes":{"nombre":"Sala"},"despues":{"nombre":"Cámara 1"}})");
  EXPECT_THAT(prueba.primera_linea(), StartsWith("Registro íntegro: 0 muestras en 0 bloques, 2 entradas de auditoría; "
                                                 "cabeza " +
                                                 a_hex(b.hash).substr(0, 12)));
}

TEST_F(RegistroAuditoriaTest, TheDatabaseRefusesToChangeOrDeleteAnEntry) {
  prueba.registro->anotar("inicio", std::nullopt, "");
  // Uses a connection of its own, so the refusal has to come from the database and not from the
  // class that writes entries.
  SQLite::Database bd(prueba.registro->ruta_bd(), SQLite::OPEN_READWRITE);
  for (const char* sql : {"UPDATE auditoria SET motivo = 'otro'", "DELETE FROM auditoria"}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(bd.exec(sql), SQLite::Exception);
  }
  // The entry was noted without a reason, so finding one row with an empty motivo shows that
  // neither statement took effect.
  EXPECT_EQ(prueba.contar("SELECT COUNT(*) FROM auditoria WHERE motivo = ''"), 1);
}

TEST_F(RegistroAuditoriaTest, TheViewFiltersByDeviceAndPeriod) {
  const auto& r = *prueba.registro;
  prueba.reloj->set_wall(1000);
  r.anotar("nombre", mac_n(1), "");
  prueba.reloj->set_wall(2000);
  r.anotar("nombre", mac_n(2), "");
  prueba.reloj->set_wall(3000);
  r.anotar("umbrales", mac_n(1), "");
  // Has no device and the same second as the entry before it. A filter by device leaves it out,
  // and reading keeps both in id order.
  r.anotar("telegram", std::nullopt, "");
  const auto ids = [&](const FiltroAuditoria& f) {
    std::vector<std::int64_t> out;
    for (const auto& e : r.leer(f)) {
      out.push_back(e.id);
    }
    return out;
  };
  EXPECT_THAT(ids({}), ::testing::ElementsAre(1, 2, 3, 4));
  const std::string uno = mac_n(1).to_decimal_string();
  EXPECT_THAT(ids({.dispositivo = uno, .desde = {}, .hasta = {}}), ::testing::ElementsAre(1, 3));
  // The period includes desde and excludes hasta: the entry at 2000 is in, the two at 3000 are
  // out.
  EXPECT_THAT(ids({.dispositivo = {}, .desde = 2000, .hasta = 3000}), ::testing::ElementsAre(2));
  EXPECT_THAT(ids({.dispositivo = uno, .desde = 1500, .hasta = {}}), ::testing::ElementsAre(3));
  EXPECT_EQ(r.ultima()->id, 4);
  // The newest entry with that action, whichever its device: 2 belongs to the second device.
  EXPECT_EQ(r.ultima("nombre")->id, 2);
  EXPECT_FALSE(r.ultima("cierre"));
}

TEST(DetalleAuditoria, JsonOfEveryKindOfValue) {
  const std::optional<std::string> ninguno;
  const std::string detalle = DetalleAuditoria()
                                  .con("ruta", "C:\\Datos\\\"a\"")
                                  .con("muestras", std::int64_t{1} << 40)
                                  .con("activado", true)
                                  .con("grados", 25.5)
                                  .con("nada", ninguno)
                                  .con("infinito", std::numeric_limits<double>::infinity())
                                  .con("lista", ValorDetalle::json("[1,2]"))
                                  .cambio("umbral_alta", 30.0, 8.5)
                                  .cambio("usuario", "", std::optional<std::string>("pepe"))
                                  .json();
  // JSON has no infinity, so it becomes null like the missing value. Values from
  // ValorDetalle::json go in unquoted, and the cambio calls gather into one antes and one despues
  // object after the other fields.
  EXPECT_EQ(detalle,
            R"({"ruta":"C:\\Datos\\\"a\"","muestras":1099511627776,"activado":true,"grados":25.5,"nada":null,)"
            R"("infinito":null,"lista":[1,2],"antes":{"umbral_alta":30.0,"usuario":""},)"
            R"("despues":{"umbral_alta":8.5,"usuario":"pepe"}})");
}

}  // namespace
}  // namespace tarnel
