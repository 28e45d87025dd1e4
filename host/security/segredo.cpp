/*
 * Seals short texts with AES-256-GCM under a key derived from the deployment master key by
 * HMAC-SHA-256 over rotulo_segredo. Sealing draws a fresh 12-byte nonce each time and answers
 * Base64 of nonce, ciphertext and 16-byte tag. Opening reverses this, and any failure (bad Base64,
 * too short, no key, tag mismatch, text that is not UTF-8) answers "" instead of an error. Both
 * operations are registered as bridge commands, and the derived key is wiped when each call ends.
 */
#include "security/segredo.hpp"

#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "files/texto.hpp"
#include "security/cripto.hpp"

namespace zelvio {

namespace {

constexpr std::size_t tam_nonce = 12;
constexpr std::size_t tam_tag = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wipes the derived key when it goes out of scope.
struct ChaveTemporaria {
    // Holds the derived key for one call; the destructor overwrites it whether the call succeeds
    // or fails.
    std::array<std::uint8_t, 32> bytes;
    ~ChaveTemporaria() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

Resultado<std::array<std::uint8_t, 32>> chave_segredo() {
    const auto texto = TRY(exigir(contexto().implantacao.chave_mestra, "chave_mestra"));
    auto mestra = cripto::de_hex(texto, 32);
    if (!mestra)
        return erro("configuração de implantação inválida: \"chave_mestra\" deve ter 64 dígitos hexadecimais");
    // The decoded master key is overwritten right after derivation, and the derived key is
    // returned by value.
    auto chave = cripto::hmac_sha256(*mestra, cripto::bytes_de(rotulo_segredo));
    OPENSSL_cleanse(mestra->data(), mestra->size());
    return chave;
}

Resultado<std::string> segredo_cifrar(std::string_view texto) {
    // An empty text skips both encryption and the key lookup, so "" seals to "" even when no
    // master key is set; segredo_decifrar mirrors this.
    if (texto.empty()) return std::string();
    auto nonce = TRY(cripto::bytes_aleatorios(tam_nonce));
    const ChaveTemporaria chave{TRY(chave_segredo())};

    // The layout is 12 nonce bytes, then one ciphertext byte per text byte, then 16 tag bytes; a
    // 5-byte text gives 33 bytes, which is 44 Base64 characters.
    std::vector<std::uint8_t> saida(tam_nonce + texto.size() + tam_tag);
    std::copy(nonce.begin(), nonce.end(), saida.begin());
    Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, fim = 0;
    // The nonce length is set between the two init calls, before the key and nonce are loaded. GCM
    // output must be exactly as long as the input, which the size check enforces.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, tam_nonce, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, chave.bytes.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), saida.data() + tam_nonce, &n,
                          reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), saida.data() + tam_nonce + n, &fim) != 1 ||
        static_cast<std::size_t>(n + fim) != texto.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tam_tag, saida.data() + tam_nonce + texto.size()) != 1)
        return erro("falha ao cifrar");
    return cripto::base64(saida);
}

std::string segredo_decifrar(std::string_view cifrado) {
    if (cifrado.empty()) return {};
    const auto dados = cripto::de_base64(cifrado);
    // At least 28 bytes are needed; exactly 28 means an empty ciphertext, which still opens only
    // if its tag checks out.
    if (!dados || dados->size() < tam_nonce + tam_tag) return {};
    auto k = chave_segredo();
    if (!k) return {};
    const ChaveTemporaria chave{*k};

    const std::size_t tam_cifra = dados->size() - tam_nonce - tam_tag;
    const std::uint8_t* nonce = dados->data();
    const std::uint8_t* cifra = nonce + tam_nonce;
    // The tag is the last 16 bytes, after the ciphertext.
    std::vector<std::uint8_t> tag(cifra + tam_cifra, cifra + tam_cifra + tam_tag);
    std::string texto(tam_cifra, '\0');

    Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, fim = 0;
    // EVP_DecryptFinal_ex checks the tag with CRYPTO_memcmp (constant time).
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, tam_nonce, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, chave.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(texto.data()), &n, cifra,
                          static_cast<int>(tam_cifra)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tam_tag, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(texto.data()) + n, &fim) != 1) {
        // Plaintext written by EVP_DecryptUpdate before the tag was checked is overwritten, so
        // unauthenticated bytes do not remain in memory.
        OPENSSL_cleanse(texto.data(), texto.size());
        return {};
    }
    // A plaintext that authenticates but is not valid UTF-8 also answers "".
    if (!texto::utf8_valido(texto)) return {};
    return texto;
}

namespace {

// Callers of segredo_decifrar get "" on any failure, never an error result; only segredo_cifrar
// can fail.
const Registro registro{{
    Comando{"segredo_cifrar", {{"texto", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) -> Resultado<Json> { return Json(TRY(segredo_cifrar(a.texto(0)))); }},
    Comando{"segredo_decifrar", {{"cifrado", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) -> Resultado<Json> { return Json(segredo_decifrar(a.texto(0))); }},
}};

}  // namespace
}  // namespace zelvio
