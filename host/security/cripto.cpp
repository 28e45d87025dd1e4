/*
 * Gives the cryptographic primitives used by the signing and secret code: random bytes from
 * getentropy, version-4 UUIDs built on them, HMAC-SHA-256, SHA-256 and MD5 through OpenSSL,
 * constant-time comparison, and hex and Base64 in both directions. The two decoders are strict and
 * answer nullopt rather than guessing at malformed text.
 */
#include "security/cripto.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

namespace zelvio::cripto {

Resultado<std::vector<std::uint8_t>> bytes_aleatorios(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // getentropy reads the kernel's CSPRNG and serves at most 256 bytes per call.
    for (std::size_t i = 0; i < n;) {
        // For example, n = 600 is filled in pieces of 256, 256 and 88 bytes.
        const std::size_t pedaco = std::min<std::size_t>(256, n - i);
        if (getentropy(v.data() + i, pedaco) != 0)
            return erro(std::system_category().message(errno));
        i += pedaco;
    }
    return v;
}

Resultado<std::string> uuid_v4() {
    auto b = TRY(bytes_aleatorios(16));
    // The high nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become 10
    // (the variant).
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    const std::string h = hex(b);
    // The 32 hex digits are grouped 8-4-4-4-12.
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

Digest256 hmac_sha256(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> dados) {
    Digest256 out{};
    unsigned int tam = 0;
    // A zero-length key needs a non-null pointer for OpenSSL.
    static const std::uint8_t vazio = 0;
    // The key length is passed as an int.
    HMAC(EVP_sha256(), chave.empty() ? &vazio : chave.data(), static_cast<int>(chave.size()),
         dados.data(), dados.size(), out.data(), &tam);
    return out;
}

Digest256 sha256(std::span<const std::uint8_t> dados) {
    Digest256 out{};
    EVP_Digest(dados.data(), dados.size(), out.data(), nullptr, EVP_sha256(), nullptr);
    return out;
}

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> dados) {
    std::array<std::uint8_t, 16> out{};
    EVP_Digest(dados.data(), dados.size(), out.data(), nullptr, EVP_md5(), nullptr);
    return out;
}

bool iguais_em_tempo_constante(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Lengths are compared openly first; only the contents are compared in constant time.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hex(std::span<const std::uint8_t> dados) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string s;
    s.reserve(dados.size() * 2);
    for (auto c : dados) {
        // High nibble first, lowercase digits.
        s += digitos[c >> 4];
        s += digitos[c & 0x0F];
    }
    return s;
}

std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto, std::size_t tamanho) {
    // The length must be exactly twice tamanho, so a "0x" prefix, white space or an odd digit
    // count all give nullopt.
    if (texto.size() != tamanho * 2) return std::nullopt;
    auto valor = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> v(tamanho);
    for (std::size_t i = 0; i < tamanho; ++i) {
        const int hi = valor(texto[2 * i]), lo = valor(texto[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return v;
}

static constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::span<const std::uint8_t> d) {
    std::string s;
    // The output is 4 characters per started group of 3 bytes; a 32-byte digest is 10 full groups
    // plus 2 bytes, giving 44 characters.
    s.reserve((d.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= d.size(); i += 3) {
        // The bytes are promoted to int before shifting, and 0xFF << 16 still fits.
        const std::uint32_t v = d[i] << 16 | d[i + 1] << 8 | d[i + 2];
        s += alfabeto[v >> 18 & 63];
        s += alfabeto[v >> 12 & 63];
        s += alfabeto[v >> 6 & 63];
        s += alfabeto[v & 63];
    }
    // A trailing 1 or 2 bytes are padded with "=". For example the single byte 0x4D gives v =
    // 0x4D0000, which encodes as "TQ==".
    if (const std::size_t resto = d.size() - i) {
        const std::uint32_t v = d[i] << 16 | (resto == 2 ? d[i + 1] << 8 : 0);
        s += alfabeto[v >> 18 & 63];
        s += alfabeto[v >> 12 & 63];
        s += resto == 2 ? alfabeto[v >> 6 & 63] : '=';
        s += '=';
    }
    return s;
}

std::optional<std::vector<std::uint8_t>> de_base64(std::string_view t) {
    if (t.size() % 4 != 0) return std::nullopt;
    auto valor = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    out.reserve(t.size() / 4 * 3);
    for (std::size_t i = 0; i < t.size(); i += 4) {
        // Padding is honoured only in the final quartet; an "=" anywhere else reaches valor and
        // fails.
        const bool ultimo = i + 4 == t.size();
        int preenchimento = 0;
        // "==" counts only when the last character is also "="; a text like "A=B=" takes one
        // padding and then fails on the "=" at position 1.
        if (ultimo && t[i + 3] == '=') preenchimento = t[i + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (int k = 0; k < 4 - preenchimento; ++k) {
            const int x = valor(t[i + k]);
            if (x < 0) return std::nullopt;
            v = v << 6 | static_cast<std::uint32_t>(x);
        }
        // The shift lines the bits up as if all four characters were present, so the byte
        // extraction below is the same in every case.
        v <<= 6 * preenchimento;
        // Canonical form: the bits below the last full byte must be zero.
        if (preenchimento == 2 && (v & 0xFFFF) != 0) return std::nullopt;
        if (preenchimento == 1 && (v & 0xFF) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (preenchimento < 2) out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
        if (preenchimento < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return out;
}

}  // namespace zelvio::cripto
