#pragma once
// Cryptographic building blocks over OpenSSL and the OS random source.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio::cripto {

using Digest256 = std::array<std::uint8_t, 32>;

inline std::span<const std::uint8_t> bytes_de(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Bytes from the operating system's cryptographic random source.
Resultado<std::vector<std::uint8_t>> bytes_aleatorios(std::size_t n);

// Random version-4 UUID, lowercase hyphenated (36 characters).
Resultado<std::string> uuid_v4();

Digest256 hmac_sha256(std::span<const std::uint8_t> chave, std::span<const std::uint8_t> dados);
Digest256 sha256(std::span<const std::uint8_t> dados);
std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> dados);

// Constant-time equality of two byte strings of the same length.
bool iguais_em_tempo_constante(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

std::string hex(std::span<const std::uint8_t> dados);
// Exactly `tamanho` bytes from hexadecimal text (either case); nullopt otherwise.
std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto, std::size_t tamanho);

// Standard Base64 (RFC 4648, "+", "/", "=" padding).
std::string base64(std::span<const std::uint8_t> dados);
// Strict decoding: standard alphabet, canonical padding, no white space.
std::optional<std::vector<std::uint8_t>> de_base64(std::string_view texto);

}  // namespace zelvio::cripto
