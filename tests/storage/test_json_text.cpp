// Members of stored objects looked up without trusting the document's shape:
// a text that is no object, a missing member or one of another type reads
// as absent, never as a fault.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/json_text.h"

namespace tarnel {
namespace {

struct CasoMiembro {
  const char* nombre;
  const char* json;
  bool presente;
  std::optional<std::string> texto;
};

class MiembroJson : public testing::TestWithParam<CasoMiembro> {};

TEST_P(MiembroJson, ReadsAsAbsentWhateverTheShape) {
  const CasoMiembro& c = GetParam();
  const rapidjson::Document doc = parse_json(c.json);
  EXPECT_EQ(miembro_json(doc, "clave") != nullptr, c.presente);
  EXPECT_EQ(texto_miembro_json(doc, "clave"), c.texto);
}

INSTANTIATE_TEST_SUITE_P(
    Formas, MiembroJson,
    testing::Values(CasoMiembro{"texto", R"({"otra": 1, "clave": "sala 1"})", true, "sala 1"},
                    CasoMiembro{"texto_con_nul", R"({"clave": "a\u0000b"})", true, std::string("a\0b", 3)},
                    CasoMiembro{"numero", R"({"clave": 7})", true, std::nullopt},
                    CasoMiembro{"nulo", R"({"clave": null})", true, std::nullopt},
                    CasoMiembro{"ausente", R"({"otra": "x"})", false, std::nullopt},
                    CasoMiembro{"lista", R"(["clave"])", false, std::nullopt},
                    CasoMiembro{"texto_suelto", R"("clave")", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace tarnel
