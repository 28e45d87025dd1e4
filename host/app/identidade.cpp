/*
 * Derives a per-installation identifier from the folder that holds the executable. The folder text
 * is decoded as UTF-8 with each bad sequence turned into U+FFFD, trailing slashes and backslashes
 * are dropped, and the code points are lowercased and re-encoded. SHA-256 of that text then gives
 * 16 hex digits appended to the base identifier. nome_dbus separately adapts an identifier to
 * message-bus naming.
 */
#include "app/identidade.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <openssl/sha.h>

namespace zelvio {

namespace {

// Decodes UTF-8, replacing every invalid sequence by U+FFFD.
std::u32string decodificar_utf8(const std::string& s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        char32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the text replaces only its lead byte; the bytes after
        // it are then handled one at a time.
        if (i + n > s.size()) { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms are rejected by the smallest code point each length may carry: C0 80
        // decodes to 0, below minimo[2] = 0x80, so C0 gives U+FFFD and the lone 80 then gives
        // another.
        static const char32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

void codificar_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string minusculas(const std::u32string& texto) {
    // Created once per process; if the locale can't be made the handle is null, and code points
    // above 0x7F then pass through unchanged.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    for (char32_t cp : texto) {
        if (cp == 0x130) {  // İ lowers to "i" + combining dot above
            out += "i\xCC\x87";
            continue;
        }
        char32_t m = cp;
        if (cp < 0x80) m = (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
        else if (utf8) m = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
        codificar_utf8(m, out);
    }
    return out;
}

}  // namespace

std::string identificador_da_pasta(const std::string& identificador, const std::string& pasta) {
    auto texto = decodificar_utf8(pasta);
    while (!texto.empty() && (texto.back() == U'/' || texto.back() == U'\\')) texto.pop_back();
    // Trailing separators were dropped above, so "/opt/App/" and "/opt/app" hash the same
    // lowercased text.
    auto normalizado = minusculas(texto);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(normalizado.data()), normalizado.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string sufixo;
    // Only the first 8 digest bytes are used, each as two hex digits with the high nibble first:
    // 0x3a gives "3a".
    for (int i = 0; i < 8; ++i) {
        sufixo += hex[digest[i] >> 4];
        sufixo += hex[digest[i] & 15];
    }
    return identificador + "." + sufixo;
}

std::optional<std::string> identificador_da_instalacao(const std::string& identificador, const std::filesystem::path& executavel) {
    // A bare file name such as "app" has no parent path and gives nullopt.
    if (executavel.empty() || !executavel.has_parent_path()) return std::nullopt;
    auto pasta = executavel.parent_path();
    if (pasta.empty()) return std::nullopt;
    return identificador_da_pasta(identificador, pasta.string());
}

std::string nome_dbus(const std::string& identificador) {
    std::string out;
    size_t inicio = 0;
    for (;;) {
        auto fim = identificador.find('.', inicio);
        auto seg = identificador.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        // "com.1app" becomes "com.i1app"; empty segments, as in "a..b", are kept as they are.
        if (!seg.empty() && seg[0] >= '0' && seg[0] <= '9') seg = "i" + seg;
        out += seg;
        if (fim == std::string::npos) break;
        out += '.';
        inicio = fim + 1;
    }
    return out;
}

}  // namespace zelvio
