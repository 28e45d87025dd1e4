#pragma once
// Request signatures and tokens that identify the terminal to the ERP, the MD5 helper
// and the support-password check. Keys come from the deployment settings.
#include <optional>
#include <string>
#include <string_view>

#include "bridge/resultado.hpp"

namespace zelvio {

inline constexpr std::string_view id_da_chave = "pdv";

// Base64 of HMAC-SHA-256(signing key, mensagem): 44 characters.
Resultado<std::string> assinar_hmac(std::string_view mensagem);
Resultado<std::string> wb_signature(std::string_view data_auth);
// {"data-auth": fresh UUID, "wb-signature": its signature}, in that order.
Resultado<Json> wb_auth();
// "HMAC key_id=pdv, ts=…, nonce=…, sig=…" over method, path, time, nonce and body hash.
Resultado<std::string> passaporte_auth(std::string_view metodo, std::string_view caminho,
                                       const std::optional<std::string>& corpo);
// Same with the time given (seconds since the epoch), for the canonical text's tests.
Resultado<std::string> passaporte_auth_em(std::string_view metodo, std::string_view caminho,
                                          const std::optional<std::string>& corpo, long long ts);
Resultado<std::string> canal_token();
std::string md5_hex(std::string_view texto);
Resultado<bool> senha_suporte_ok(std::string_view senha);

}  // namespace zelvio
