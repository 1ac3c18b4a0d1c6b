/*
 * Checks the text that describes a change of settings: it lists the changed fields before and
 * after, and says of the password merely that it changed.
 */
#include <gtest/gtest.h>

#include "shell/cambios_ajustes.h"

namespace tarnel {
namespace {

TEST(CambiosAjustes, WhatChangedWithoutThePassword) {
  AjustesMqtt antes;
  antes.contrasena = "secreta-1";
  // Equal settings give no text at all, not an empty object.
  EXPECT_EQ(cambios_ajustes(antes, antes), std::nullopt);
  AjustesMqtt despues = antes;
  despues.activado = true;
  despues.servidor = "broker.planta";
  despues.contrasena = "secreta-2";
  const auto mqtt = cambios_ajustes(antes, despues);
  ASSERT_TRUE(mqtt);
  EXPECT_EQ(*mqtt, R"({"contrasena_cambiada":true,"antes":{"activado":false,"servidor":"localhost"},)"
                   R"("despues":{"activado":true,"servidor":"broker.planta"}})");
  EXPECT_EQ(mqtt->find("secreta"), std::string::npos);

  AjustesCorreo correo;
  AjustesCorreo otro = correo;
  otro.destinatarios = {"calidad@planta.es", "jefe@planta.es"};
  otro.seguridad = SeguridadCorreo::tls;
  // Unchanged fields are left out, and the recipients are joined with a comma and a blank into one
  // string.
  EXPECT_EQ(*cambios_ajustes(correo, otro),
            R"({"antes":{"seguridad":"starttls","destinatarios":""},)"
            R"("despues":{"seguridad":"tls","destinatarios":"calidad@planta.es, jefe@planta.es"}})");
}

}  // namespace
}  // namespace tarnel
