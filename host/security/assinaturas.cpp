/*
 * Builds the terminal's request signatures from the deployment signing key and exposes them, with
 * the MD5 helper and the support-password check, as bridge commands. passaporte_auth_em joins six
 * fields (key id, uppercased method, path, timestamp, fresh nonce, hex SHA-256 of the body) with
 * line feeds, signs that text with hex HMAC-SHA-256 and puts key id, timestamp, nonce and
 * signature into the header text. wb_auth pairs a fresh UUID with its Base64 HMAC. The table at
 * the end maps each command name and its parameter types to its handler.
 */
#include "security/assinaturas.hpp"

#include <chrono>

#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "security/cripto.hpp"

namespace zelvio {

namespace {

// The key is read again from contexto() on every call, so each signature uses whatever the setting
// holds at that moment.
Resultado<std::string> chave_de_assinatura() {
    return exigir(contexto().implantacao.chave_assinatura, "chave_assinatura");
}

// Only ASCII a to z change, whatever the locale; "get" becomes "GET" and non-ASCII bytes pass
// through unchanged.
std::string maiusculas_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace

Resultado<std::string> assinar_hmac(std::string_view mensagem) {
    const auto chave = TRY(chave_de_assinatura());
    return cripto::base64(cripto::hmac_sha256(cripto::bytes_de(chave), cripto::bytes_de(mensagem)));
}

Resultado<std::string> wb_signature(std::string_view data_auth) { return assinar_hmac(data_auth); }

Resultado<Json> wb_auth() {
    const auto uuid = TRY(cripto::uuid_v4());
    const auto assinatura = TRY(assinar_hmac(uuid));
    Json r = Json::object();
    r["data-auth"] = uuid;
    r["wb-signature"] = assinatura;
    return r;
}

Resultado<std::string> passaporte_auth_em(std::string_view metodo, std::string_view caminho,
                                          const std::optional<std::string>& corpo, long long ts) {
    const auto chave = TRY(chave_de_assinatura());
    const auto nonce = TRY(cripto::uuid_v4());
    // An absent body and an empty body both hash "", so they give the same canonical text.
    const std::string hash_corpo = cripto::hex(cripto::sha256(cripto::bytes_de(corpo.value_or(""))));
    std::string canonico;
    // A verifier must rebuild this exact text. For example, with ts 100 it reads
    // "pdv\nPOST\n/caminho\n100\n<nonce>\n<hash>", with no line feed after the hash.
    canonico.append(id_da_chave).append("\n");
    canonico.append(maiusculas_ascii(metodo)).append("\n");
    canonico.append(caminho).append("\n");
    canonico.append(std::to_string(ts)).append("\n");
    canonico.append(nonce).append("\n");
    canonico.append(hash_corpo);
    const std::string sig = cripto::hex(cripto::hmac_sha256(cripto::bytes_de(chave), cripto::bytes_de(canonico)));
    // Method, path and body are not sent in the header, so the receiver must take them from the
    // request itself; ts and nonce are the same values that were signed.
    return "HMAC key_id=" + std::string(id_da_chave) + ", ts=" + std::to_string(ts) + ", nonce=" + nonce +
           ", sig=" + sig;
}

Resultado<std::string> passaporte_auth(std::string_view metodo, std::string_view caminho,
                                       const std::optional<std::string>& corpo) {
    using namespace std::chrono;
    // Whole seconds since the epoch, with any fraction dropped.
    const auto ts = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    if (ts < 0) return erro("o relógio do sistema está antes de 1970-01-01 00:00:00 UTC");
    return passaporte_auth_em(metodo, caminho, corpo, ts);
}

Resultado<std::string> canal_token() { return exigir(contexto().implantacao.token_canal, "token_canal"); }

std::string md5_hex(std::string_view texto) { return cripto::hex(cripto::md5(cripto::bytes_de(texto))); }

Resultado<bool> senha_suporte_ok(std::string_view senha) {
    const auto texto = TRY(exigir(contexto().implantacao.senha_suporte_sha256, "senha_suporte_sha256"));
    // Asking for 32 bytes means the setting must be exactly 64 hexadecimal digits, in either case.
    const auto esperado = cripto::de_hex(texto, 32);
    if (!esperado)
        return erro("configuração de implantação inválida: \"senha_suporte_sha256\" deve ter 64 dígitos hexadecimais");
    const auto digest = cripto::sha256(cripto::bytes_de(senha));
    // The password's SHA-256 is compared with the configured digest in constant time.
    return cripto::iguais_em_tempo_constante(digest, *esperado);
}

namespace {

Resultado<Json> comando_wb_signature(const Args& a) { return Json(TRY(wb_signature(a.texto(0)))); }
Resultado<Json> comando_wb_auth(const Args&) { return wb_auth(); }
Resultado<Json> comando_passaporte_auth(const Args& a) {
    return Json(TRY(passaporte_auth(a.texto(0), a.texto(1), a.texto_opcional(2))));
}
// Several requests signed in one call (an outbox pass signs its next rows together); each
// gets its own nonce, exactly as one `passaporte_auth` call would give it.
Resultado<Json> comando_passaporte_auth_lote(const Args& a) {
    // Each item must be an object with string metodo and caminho and a corpo that is a string,
    // null or absent.
    const Json& pedidos = a.json(0);
    Json r = Json::array();
    for (std::size_t i = 0; i < pedidos.size(); ++i) {
        const Json& p = pedidos[i];
        // Gives the field only when p is an object and the value is a string, so a non-object item
        // fails through metodo being null.
        const auto texto = [&](const char* campo) -> const Json* {
            auto it = p.is_object() ? p.find(campo) : p.end();
            return it != p.end() && it->is_string() ? &*it : nullptr;
        };
        const Json* metodo = texto("metodo");
        const Json* caminho = texto("caminho");
        // A null or absent corpo passes and is signed as an empty body.
        const bool corpo_ok = !p.is_object() || !p.contains("corpo") || p["corpo"].is_null() || p["corpo"].is_string();
        // The first bad item fails the whole batch, counting items from 1; no partial list is
        // answered.
        if (!metodo || !caminho || !corpo_ok)
            return erro("pedido de assinatura " + std::to_string(i + 1) +
                        " inválido: esperado {metodo: texto, caminho: texto, corpo: texto ou null}");
        std::optional<std::string> corpo;
        if (const Json* c = texto("corpo")) corpo = c->get<std::string>();
        // A signing failure, such as a missing key, also stops the batch at this item.
        r.push_back(TRY(passaporte_auth(metodo->get<std::string>(), caminho->get<std::string>(), corpo)));
    }
    return r;
}

Resultado<Json> comando_canal_token(const Args&) { return Json(TRY(canal_token())); }
Resultado<Json> comando_md5_hex(const Args& a) { return Json(md5_hex(a.texto(0))); }
Resultado<Json> comando_senha_suporte_ok(const Args& a) { return Json(TRY(senha_suporte_ok(a.texto(0)))); }

const Registro registro{{
    Comando{"wb_signature", {{"dataAuth", Tipo::Texto}}, Execucao::Livre, comando_wb_signature},
    Comando{"wb_auth", {}, Execucao::Livre, comando_wb_auth},
    Comando{"passaporte_auth",
            {{"metodo", Tipo::Texto}, {"caminho", Tipo::Texto}, {"corpo", Tipo::TextoOpcional}},
            Execucao::Livre, comando_passaporte_auth},
    Comando{"passaporte_auth_lote", {{"pedidos", Tipo::Valores}}, Execucao::Livre, comando_passaporte_auth_lote},
    Comando{"canal_token", {}, Execucao::Livre, comando_canal_token},
    Comando{"md5_hex", {{"text", Tipo::Texto}}, Execucao::Livre, comando_md5_hex},
    Comando{"senha_suporte_ok", {{"senha", Tipo::Texto}}, Execucao::Livre, comando_senha_suporte_ok},
}};

}  // namespace
}  // namespace zelvio
