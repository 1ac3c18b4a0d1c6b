#pragma once
// Small text steps of the Telegram files and commands: blanks, fields, case.

#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// The fields between runs of blanks; none for a blank text.
std::vector<std::string_view> campos(std::string_view texto);
// The text without the bytes that do not form valid UTF-8.
std::string sin_utf8_invalido(std::string_view texto);
// Equality whose time depends only on the length of `esperado`.
bool iguales_tiempo_constante(std::string_view candidato, std::string_view esperado);

}  // namespace tarnel
