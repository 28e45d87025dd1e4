#pragma once
// Small UTF-8 helpers shared by the host and the fiscal agent (header-only, no deps).
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvio::texto {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid there
// (overlong forms, surrogates and values past U+10FFFF are invalid).
inline std::size_t sequencia_utf8(std::string_view s, std::size_t i, char32_t* cp = nullptr) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        if (cp) *cp = c;
        return 1;
    }
    std::size_t n;
    char32_t v;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; v = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3; v = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4; v = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = b(i + k);
        if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return 0;
        v = (v << 6) | (d & 0x3F);
    }
    if (cp) *cp = v;
    return n;
}

inline bool utf8_valido(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequencia_utf8(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Decodes as UTF-8, putting U+FFFD in place of each maximal invalid subpart.
inline std::string utf8_com_substituicao(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = sequencia_utf8(s, i)) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        out += "\xEF\xBF\xBD";
        // Skip the lead byte and the continuation bytes that still fitted its form.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t esperado = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
        std::size_t k = 1;
        for (; k < esperado && i + k < s.size(); ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            unsigned char lo = 0x80, hi = 0xBF;
            if (k == 1) {
                if (c == 0xE0) lo = 0xA0;
                if (c == 0xED) hi = 0x9F;
                if (c == 0xF0) lo = 0x90;
                if (c == 0xF4) hi = 0x8F;
            }
            if (d < lo || d > hi) break;
        }
        i += k;
    }
    return out;
}

// Unicode White_Space.
inline bool espaco(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Trims white space from both ends of valid UTF-8 text.
inline std::string_view aparar(std::string_view s) {
    std::size_t ini = 0;
    while (ini < s.size()) {
        char32_t cp;
        const std::size_t n = sequencia_utf8(s, ini, &cp);
        if (n == 0 || !espaco(cp)) break;
        ini += n;
    }
    std::size_t fim = s.size();
    while (fim > ini) {
        // Walk back to the start of the last character.
        std::size_t k = fim - 1;
        while (k > ini && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        char32_t cp;
        const std::size_t n = sequencia_utf8(s, k, &cp);
        if (n == 0 || k + n != fim || !espaco(cp)) break;
        fim = k;
    }
    return s.substr(ini, fim - ini);
}

}  // namespace zelvio::texto
