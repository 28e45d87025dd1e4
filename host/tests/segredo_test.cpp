// Secrets at rest: AES-256-GCM under a key derived from the master key, checked
// against an independent decryption made here with OpenSSL directly.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "security/cripto.hpp"
#include "security/segredo.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using teste::chamar;

// Two master keys of 64 hex digits each, which chave_independente turns into 32 bytes; mestra_b
// serves only as a key different from mestra_a.
const std::string mestra_a = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string mestra_b = "F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566778899AABBCCDDEEFF";

class Segredo : public testing::Test {
protected:
    // This is captured when the fixture is built, before SetUp overwrites it, so TearDown restores
    // whatever the shared context held and the test key never reaches other tests.
    std::string anterior = contexto().implantacao.chave_mestra;
    void SetUp() override { contexto().implantacao.chave_mestra = mestra_a; }
    void TearDown() override { contexto().implantacao.chave_mestra = anterior; }

    static std::string cifrar(const std::string& t) { return chamar("segredo_cifrar", {{"texto", t}})->get<std::string>(); }
    static std::string decifrar(const std::string& c) {
        return chamar("segredo_decifrar", {{"cifrado", c}})->get<std::string>();
    }

    // The key and the layout computed here, without the code under test.
    static std::vector<unsigned char> chave_independente(const std::string& mestra_hex) {
        std::vector<unsigned char> mestra;
        // Each pair of hex digits becomes one byte, so 64 digits give the 32-byte HMAC key; the
        // string must have at least 64 characters.
        for (std::size_t i = 0; i < 64; i += 2) mestra.push_back(static_cast<unsigned char>(std::stoi(mestra_hex.substr(i, 2), nullptr, 16)));
        // Its 30 characters match the length the first test requires of rotulo_segredo.
        const std::string rotulo = "zelvio-pdv/segredo-em-disco/v1";
        std::vector<unsigned char> k(32);
        unsigned int n = 0;
        // The derived key is HMAC-SHA256 of the label keyed by the master bytes, and it fills all
        // 32 bytes of k.
        HMAC(EVP_sha256(), mestra.data(), 32, reinterpret_cast<const unsigned char*>(rotulo.data()), rotulo.size(), k.data(), &n);
        return k;
    }
    static std::vector<unsigned char> de_base64(const std::string& b64) {
        // EVP_DecodeBlock works in whole 4-character groups and counts padding as zero bytes, so
        // each trailing '=' is subtracted: "QUI=" decodes to 3 bytes, less one, giving 2.
        std::vector<unsigned char> out(b64.size());
        const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
        int preenchimento = 0;
        for (auto it = b64.rbegin(); it != b64.rend() && *it == '='; ++it) ++preenchimento;
        out.resize(static_cast<std::size_t>(n - preenchimento));
        return out;
    }
    static std::string cifrar_independente(const std::vector<unsigned char>& chave, const std::string& texto) {
        // The first 12 bytes double as the nonce handed to EVP_EncryptInit_ex, the ciphertext goes
        // after them and the tag fills the last 16, which is the layout the code under test must
        // accept.
        std::vector<unsigned char> saida(12 + texto.size() + 16, 0x42);  // fixed nonce: test only
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, f = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, chave.data(), saida.data());
        EVP_EncryptUpdate(ctx, saida.data() + 12, &n, reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size()));
        EVP_EncryptFinal_ex(ctx, saida.data() + 12 + n, &f);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, saida.data() + 12 + texto.size());
        EVP_CIPHER_CTX_free(ctx);
        return cripto::base64(saida);
    }
};

TEST_F(Segredo, RotuloDeDerivacaoTem30CaracteresAscii) {
    EXPECT_EQ(rotulo_segredo.size(), 30u);
    for (char c : rotulo_segredo) EXPECT_TRUE(c > 0x20 && c < 0x7F);
}

TEST_F(Segredo, IdaEVolta) {
    const std::string textos[] = {"s", "senha123", "çãõ 🙂 ñ", std::string(10000, 'x'), "com\nquebra\0nul"};
    for (const auto& t : textos) {
        const auto c = cifrar(t);
        // Once the base64 is undone, every text has grown by exactly a 12-byte nonce and a 16-byte
        // tag.
        EXPECT_EQ(cripto::de_base64(c)->size(), 12 + t.size() + 16);
        EXPECT_EQ(decifrar(c), t);
    }
    // Empty maps to empty in both directions rather than to a 28-byte envelope.
    EXPECT_EQ(cifrar(""), "");
    EXPECT_EQ(decifrar(""), "");
}

TEST_F(Segredo, DuasCifragensDiferemEAmbasAbrem) {
    const auto a = cifrar("senha"), b = cifrar("senha");
    // Equal plaintexts must still give different texts, so each encryption uses its own nonce, and
    // both texts must still open.
    EXPECT_NE(a, b);
    EXPECT_EQ(decifrar(a), "senha");
    EXPECT_EQ(decifrar(b), "senha");
}

TEST_F(Segredo, FormatoConfereComCifraIndependente) {
    // Our text opens with an independently derived key: nonce ‖ ciphertext ‖ tag.
    const auto chave = chave_independente(mestra_a);
    const auto dados = de_base64(cifrar("abre-te sésamo"));
    // "abre-te sésamo" is 15 bytes in UTF-8 (é takes two), so 43 bytes are expected, and texto
    // then gets 43 − 28 = 15 bytes.
    ASSERT_EQ(dados.size(), 12 + std::string("abre-te sésamo").size() + 16);
    std::string texto(dados.size() - 28, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, f = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, chave.data(), dados.data());
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(texto.data()), &n, dados.data() + 12, static_cast<int>(texto.size()));
    // The tag, taken from the last 16 bytes, must be set before EVP_DecryptFinal_ex, which returns
    // 1 only when it matches.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(dados.data() + dados.size() - 16));
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(texto.data()) + n, &f), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(texto, "abre-te sésamo");
    // And the other way round.
    EXPECT_EQ(decifrar(cifrar_independente(chave, "feito fora")), "feito fora");
}

TEST_F(Segredo, QualquerCaractereTrocadoDaVazio) {
    const auto c = cifrar("senha do caixa");
    for (std::size_t i = 0; i < c.size(); ++i) {
        std::string alterado = c;
        // Writing 'A', or 'B' where an 'A' already stood, always changes the character, whether it
        // falls in the nonce, the ciphertext, the tag or the base64 padding, and every variant
        // must decrypt to empty.
        alterado[i] = alterado[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(decifrar(alterado), "") << "position " << i;
    }
}

TEST_F(Segredo, TextosQueNaoAbremDaoVazio) {
    const auto chave = chave_independente(mestra_a);
    // 28 bytes is the bare envelope of nonce and tag, and 27 and 29 lie just below and above it,
    // none made with the key; every case, even an authentic text whose plaintext is not UTF-8,
    // must yield empty rather than an error.
    const std::string casos[] = {
        cripto::base64(std::vector<std::uint8_t>(28, 7)),  // nonce and tag only
        cripto::base64(std::vector<std::uint8_t>(27, 7)),
        cripto::base64(std::vector<std::uint8_t>(29, 7)),
        "não é base64",
        "QUJD",       // 3 bytes
        "QUI",        // padding missing
        "QUI==",      // wrong padding
        "QUJ=",       // non-canonical: unused bits set
        cifrar("x") + "\n",
        "enc:v1:" + cifrar("x"),  // the prefix belongs to the settings file, not here
        cifrar_independente(chave, "\xff\xfe inválido"),  // authentic but not UTF-8
    };
    for (const auto& c : casos) EXPECT_EQ(decifrar(c), "") << c;
}

TEST_F(Segredo, OutraChaveMestraDaVazio) {
    // A text made under mestra_a no longer opens once the key changes, while a fresh round trip
    // under mestra_b works.
    const auto c = cifrar("senha");
    contexto().implantacao.chave_mestra = mestra_b;
    EXPECT_EQ(decifrar(c), "");
    EXPECT_EQ(decifrar(cifrar("senha")), "senha");
}

TEST_F(Segredo, ChaveMestraAusenteOuMalFormada) {
    contexto().implantacao.chave_mestra = "";
    // An empty key makes encryption fail with an error naming chave_mestra, yet decryption still
    // answers empty.
    const auto r = chamar("segredo_cifrar", {{"texto", "x"}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("chave_mestra"), std::string::npos) << r.error();
    EXPECT_EQ(decifrar(cripto::base64(std::vector<std::uint8_t>(40, 1))), "");
    // The three malformed keys are one hex digit short, one byte too long and a non-hex first
    // pair, and each must be refused the same way.
    for (const std::string& ruim : std::vector<std::string>{mestra_a.substr(1), mestra_a + "00", "zz" + mestra_a.substr(2)}) {
        contexto().implantacao.chave_mestra = ruim;
        const auto r2 = chamar("segredo_cifrar", {{"texto", "x"}});
        ASSERT_FALSE(r2);
        EXPECT_NE(r2.error().find("chave_mestra"), std::string::npos) << r2.error();
    }
}

}  // namespace
}  // namespace zelvio
