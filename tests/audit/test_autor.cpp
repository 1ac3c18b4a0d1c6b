#include <gtest/gtest.h>

#include "audit/AutorAuditoria.h"

namespace tarnel {
namespace {

// Whatever the system says, an entry always names an account and a computer.
TEST(AutorDelSistema, NamesTheAccountAndTheComputer) {
  const AutorAuditoria autor = autor_del_sistema();
  EXPECT_FALSE(autor.usuario.empty());
  EXPECT_FALSE(autor.equipo.empty());
  EXPECT_EQ(autor.usuario.find('\0'), std::string::npos);
  EXPECT_EQ(autor.equipo.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace tarnel
