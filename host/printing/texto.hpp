#pragma once
// Small text helpers shared by the printing and device commands.
#include <string>
#include <string_view>

namespace zelvio {

// Removes Unicode white space from both ends of a UTF-8 text.
std::string aparar(std::string_view texto);

// The character of `texto` at byte `i` (advancing `i` past it); U+FFFD for an invalid
// sequence, which is skipped as one unit.
char32_t proximo_caractere(std::string_view texto, std::size_t& i);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_com_substituicao(std::string_view bytes);

}  // namespace zelvio
