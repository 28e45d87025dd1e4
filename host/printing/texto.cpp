/*
 * Decodes and repairs UTF-8. decodificar accepts one well-formed sequence and rejects truncated,
 * overlong, surrogate and above-U+10FFFF forms. invalido measures how many bytes one U+FFFD should
 * replace. proximo_caractere, aparar and utf8_com_substituicao each build on these two: one steps
 * a cursor, one trims Unicode white space from both ends, and one rewrites a byte string as valid
 * UTF-8.
 */
#include "printing/texto.hpp"

#include <cstdint>

namespace zelvio {

namespace {

// Length of the valid UTF-8 sequence starting at s[i] and its code point; 0 when invalid.
std::size_t decodificar(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t c = b(i);
    if (c < 0x80) { cp = c; return 1; }
    std::size_t n;
    char32_t minimo;
    // 0xC0 and 0xC1 are left out because any sequence they start is overlong, and 0xF5 and above
    // are left out because they would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; minimo = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; minimo = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; minimo = 0x10000; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, which is at least 0x800, so 3 is
    // returned; E0 80 80 gives 0, which is below the minimum and so is rejected as overlong.
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool espaco_unicode(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the maximal prefix of an invalid sequence, so that it is replaced by one U+FFFD.
std::size_t invalido(std::string_view s, std::size_t i) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    // Continuation bytes are taken up to the length the lead byte implies. For example F0 9F 41
    // gives k = 2, so one U+FFFD covers F0 9F and 41 is then decoded on its own; a lone 0x80 gives
    // 1.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t k = 1;
    while (k < n && i + k < s.size() && (static_cast<std::uint8_t>(s[i + k]) & 0xC0) == 0x80) ++k;
    return n == 1 ? 1 : k;
}

}  // namespace

char32_t proximo_caractere(std::string_view texto, std::size_t& i) {
    char32_t cp;
    if (std::size_t n = decodificar(texto, i, cp)) {
        i += n;
        return cp;
    }
    i += invalido(texto, i);
    return 0xFFFD;
}

std::string aparar(std::string_view texto) {
    std::size_t inicio = 0;
    // An invalid sequence stops the leading trim, so it is kept as content.
    while (inicio < texto.size()) {
        char32_t cp;
        std::size_t n = decodificar(texto, inicio, cp);
        if (n == 0 || !espaco_unicode(cp)) break;
        inicio += n;
    }
    std::size_t fim = inicio;  // end of the last character that is not white space
    for (std::size_t i = inicio; i < texto.size();) {
        char32_t cp;
        std::size_t n = decodificar(texto, i, cp);
        // An invalid byte counts as content that is not white space, so it is never trimmed from
        // the end. For example " \xC2\xA0ab \n" trims to "ab".
        if (n == 0) { ++i; fim = i; continue; }
        i += n;
        if (!espaco_unicode(cp)) fim = i;
    }
    return std::string(texto.substr(inicio, fim - inicio));
}

std::string utf8_com_substituicao(std::string_view bytes) {
    std::string saida;
    // This is only a starting size: each invalid unit becomes three bytes, so the output can be
    // longer than the input.
    saida.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t n = decodificar(bytes, i, cp);
        if (n) {
            saida.append(bytes.substr(i, n));
            i += n;
        } else {
            // The UTF-8 encoding of U+FFFD.
            saida += "\xEF\xBF\xBD";
            i += invalido(bytes, i);
        }
    }
    return saida;
}

}  // namespace zelvio
