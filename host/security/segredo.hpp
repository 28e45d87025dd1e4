#pragma once
// Small secrets at rest (remembered passwords): AES-256-GCM under a key derived from
// the deployment's master key. The web UI only ever sees the sealed text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/resultado.hpp"

namespace zelvio {

// Derivation label: 30 ASCII characters; changing it makes every stored secret unreadable.
inline constexpr std::string_view rotulo_segredo = "zelvio-pdv/segredo-em-disco/v1";

// HMAC-SHA-256(master key, label). Fails only when the master key setting is missing
// or is not 64 hexadecimal digits.
Resultado<std::array<std::uint8_t, 32>> chave_segredo();

// Base64(nonce ‖ ciphertext ‖ tag); "" for "".
Resultado<std::string> segredo_cifrar(std::string_view texto);
// The plaintext, or "" for anything that cannot be opened.
std::string segredo_decifrar(std::string_view cifrado);

}  // namespace zelvio
