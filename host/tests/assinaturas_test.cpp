// Signatures and identity, cross-checked against OpenSSL's one-shot HMAC and digests.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "security/assinaturas.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using teste::chamar;

// The fixture installs this signing key, and the independent helpers below sign with the same key.
const std::string chave = "8c1f6e2a-3b4d-4e5f-9a6b-7c8d9e0f1a2b";
const std::string token = "0123456789abcdef0123456789abcdef";

// Lowercase hex, high nibble first: the byte 0xAB becomes "ab", so n bytes give 2n characters.
std::string hex(const unsigned char* d, std::size_t n) {
    static const char* h = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += h[d[i] >> 4];
        s += h[d[i] & 15];
    }
    return s;
}
// Reference HMAC-SHA256 computed straight from OpenSSL, so the code under test is checked against
// results it does not share. The 32-byte digest is returned either as 64 hex characters or in
// Base64.
std::string hmac_independente(const std::string& msg, bool em_base64) {
    unsigned char d[32];
    unsigned int n = 0;
    HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), d, &n);
    if (!em_base64) return hex(d, n);
    unsigned char b64[64];
    // EVP_EncodeBlock pads its output to a multiple of four, so 32 bytes become 44 characters, the
    // length the wb_signature test expects.
    const int m = EVP_EncodeBlock(b64, d, static_cast<int>(n));
    return std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(m));
}
std::string digest_independente(const EVP_MD* md, const std::string& s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, md, nullptr);
    return hex(d, n);
}

// Shape of a version 4 UUID: the 13th hex digit is 4 and the 17th is one of 8, 9, a or b.
const std::regex forma_uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

class Assinaturas : public testing::Test {
protected:
    // Copied when the fixture is constructed, before SetUp changes anything, so TearDown restores
    // the whole deployment setting.
    Implantacao anterior = contexto().implantacao;
    void SetUp() override {
        contexto().implantacao.chave_assinatura = chave;
        contexto().implantacao.token_canal = token;
        // Only the SHA-256 hex of the support password is stored, which is the form
        // senha_suporte_ok compares against.
        contexto().implantacao.senha_suporte_sha256 = digest_independente(EVP_sha256(), "suporte#2024");
    }
    void TearDown() override { contexto().implantacao = anterior; }
};

TEST_F(Assinaturas, WbSignatureEOHmacEmBase64DoTextoComoVeio) {
    // The empty message, the surrounding spaces and the non-ASCII bytes check that the text is
    // signed exactly as received, with no trimming or re-encoding.
    for (const std::string msg : {"", "abc", " com espaços ", "ção\n", "8c1f6e2a-0000-4000-8000-000000000000"}) {
        const auto r = chamar("wb_signature", {{"dataAuth", msg}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, hmac_independente(msg, true)) << msg;
        EXPECT_EQ(r->get<std::string>().size(), 44u);
        // A second call must give the same value, so the signature has no random or time-based
        // input.
        EXPECT_EQ(chamar("wb_signature", {{"dataAuth", msg}}), r) << "deterministic";
    }
}

TEST_F(Assinaturas, WbAuthAssinaUmUuidNovoACadaVez) {
    const auto a = chamar("wb_auth"), b = chamar("wb_auth");
    ASSERT_TRUE(a && b);
    // Exactly two keys: the UUID and its signature.
    EXPECT_EQ(a->size(), 2u);
    const auto uuid = (*a)["data-auth"].get<std::string>();
    EXPECT_TRUE(std::regex_match(uuid, forma_uuid_v4)) << uuid;
    EXPECT_EQ((*a)["wb-signature"], hmac_independente(uuid, true));
    EXPECT_NE((*a)["data-auth"], (*b)["data-auth"]);
    // Key order in the serialized text is checked as well, so data-auth must come before
    // wb-signature.
    EXPECT_TRUE(a->dump().starts_with("{\"data-auth\":")) << "data-auth comes first";
}

struct Cabecalho {
    std::string ts, nonce, sig;
};
Cabecalho decompor(const std::string& h) {
    // Splits the header into timestamp, nonce and a 64-hex signature. The ts field rejects leading
    // zeros except for a lone 0.
    static const std::regex forma("^HMAC key_id=pdv, ts=(0|[1-9][0-9]*), nonce=([^,]+), sig=([0-9a-f]{64})$");
    std::smatch m;
    if (!std::regex_match(h, m, forma)) {
        ADD_FAILURE() << "unexpected header: " << h;
        // After recording the failure it returns empty fields, so later checks fail instead of the
        // test crashing.
        return {};
    }
    return {m[1], m[2], m[3]};
}

TEST_F(Assinaturas, PassaporteAuthAssinaOTextoCanonico) {
    const std::string vazio = digest_independente(EVP_sha256(), "");
    struct Caso {
        Json args;
        std::string metodo_canonico, hash_corpo;
    } casos[] = {
        {{{"metodo", "post"}, {"caminho", "/api/v1/vendas?x=1"}}, "POST", vazio},
        {{{"metodo", "get"}, {"caminho", "/a"}, {"corpo", nullptr}}, "GET", vazio},
        {{{"metodo", "PUT"}, {"caminho", "/a"}, {"corpo", ""}}, "PUT", vazio},
        {{{"metodo", "Patch"}, {"caminho", "/ç b/"}, {"corpo", "{\"a\":1}"}}, "PATCH",
         digest_independente(EVP_sha256(), "{\"a\":1}")},
    };
    for (const auto& c : casos) {
        // Taken before the call, so the header's ts must fall between antes and antes + 2 seconds.
        const auto antes = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
        const auto r = chamar("passaporte_auth", c.args);
        ASSERT_TRUE(r) << r.error();
        const auto h = decompor(r->get<std::string>());
        EXPECT_TRUE(std::regex_match(h.nonce, forma_uuid_v4)) << h.nonce;
        EXPECT_GE(std::stoll(h.ts), antes);
        EXPECT_LE(std::stoll(h.ts), antes + 2);
        // The canonical text joins, one per line: the key id, the uppercased method, the path as
        // given with its query, ts, nonce and the SHA-256 hex of the body. A missing, null or
        // empty body all hash as the empty string.
        const std::string canonico = "pdv\n" + c.metodo_canonico + "\n" + c.args["caminho"].get<std::string>() + "\n" +
                                     h.ts + "\n" + h.nonce + "\n" + c.hash_corpo;
        EXPECT_EQ(h.sig, hmac_independente(canonico, false)) << c.args.dump();
    }
}

TEST_F(Assinaturas, LoteAssinaCadaPedidoComoUmaChamadaSozinha) {
    const std::string vazio = digest_independente(EVP_sha256(), "");
    const Json pedidos = Json::array({
        Json{{"metodo", "post"}, {"caminho", "/api/v1/pdv/T/upload/v2"}, {"corpo", "{\"a\":1}"}},
        Json{{"metodo", "POST"}, {"caminho", "/api/v1/pdv/T/upload/v2"}, {"corpo", "{\"a\":1}"}},
        Json{{"metodo", "get"}, {"caminho", "/a"}, {"corpo", nullptr}},
        Json{{"metodo", "GET"}, {"caminho", "/a"}},
    });
    const auto r = chamar("passaporte_auth_lote", Json{{"pedidos", pedidos}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), pedidos.size());
    std::set<std::string> nonces;
    for (std::size_t i = 0; i < pedidos.size(); ++i) {
        const auto h = decompor((*r)[i].get<std::string>());
        nonces.insert(h.nonce);
        const auto& p = pedidos[i];
        // Only a string body is hashed. A missing or null body counts as empty, as the third and
        // fourth requests show.
        const bool com_corpo = p.contains("corpo") && p["corpo"].is_string();
        std::string metodo = p["metodo"].get<std::string>();
        for (auto& ch : metodo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string canonico = "pdv\n" + metodo + "\n" + p["caminho"].get<std::string>() + "\n" + h.ts + "\n" + h.nonce +
                                     "\n" + (com_corpo ? digest_independente(EVP_sha256(), p["corpo"].get<std::string>()) : vazio);
        EXPECT_EQ(h.sig, hmac_independente(canonico, false)) << i;
    }
    // the same request twice still gets two nonces: a signature is never reused
    EXPECT_EQ(nonces.size(), pedidos.size());

    const auto nenhum = chamar("passaporte_auth_lote", Json{{"pedidos", Json::array()}});
    ASSERT_TRUE(nenhum) << nenhum.error();
    EXPECT_EQ(*nenhum, Json::array());
    for (const Json& ruim : {Json::array({Json{{"caminho", "/a"}}}), Json::array({Json{{"metodo", "GET"}, {"caminho", "/a"}, {"corpo", 5}}}),
                             Json::array({Json{{"metodo", "GET"}, {"caminho", "/a"}}, Json("GET /a")})}) {
        const auto e = chamar("passaporte_auth_lote", Json{{"pedidos", ruim}});
        ASSERT_FALSE(e) << ruim.dump();
        // The position in the error is one-based, and each bad list puts its bad request last, so
        // the expected number equals the list size: 1, 1, then 2.
        EXPECT_NE(e.error().find("pedido de assinatura " + std::to_string(ruim.size()) + " inválido"), std::string::npos) << e.error();
    }
}

TEST_F(Assinaturas, DuasChamadasDiferemNoNonceENaAssinatura) {
    // This form takes the timestamp as an argument, so two calls in the same second can differ
    // only through the nonce.
    const auto a = decompor(*passaporte_auth_em("GET", "/x", std::nullopt, 1700000000));
    const auto b = decompor(*passaporte_auth_em("GET", "/x", std::nullopt, 1700000000));
    EXPECT_EQ(a.ts, "1700000000");
    EXPECT_EQ(a.ts, b.ts);
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(a.sig, b.sig);
    // A zero timestamp is printed as a plain "0", which decompor's pattern accepts.
    EXPECT_EQ(decompor(*passaporte_auth_em("GET", "/x", std::nullopt, 0)).ts, "0");
}

TEST_F(Assinaturas, Md5HexEmMinusculas) {
    // Known digests for the short inputs, then OpenSSL as the reference for the rest, including
    // 1000 bytes that span several MD5 blocks.
    EXPECT_EQ(chamar("md5_hex", {{"text", ""}}), Json("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(chamar("md5_hex", {{"text", "abc"}}), Json("900150983cd24fb0d6963f7d28e17f72"));
    for (const std::string& s : std::vector<std::string>{"Senha", "ção", std::string(1000, 'z')})
        EXPECT_EQ(chamar("md5_hex", {{"text", s}}), Json(digest_independente(EVP_md5(), s)));
}

TEST_F(Assinaturas, CanalToken) { EXPECT_EQ(chamar("canal_token"), Json(token)); }

TEST_F(Assinaturas, SenhaDeSuporte) {
    struct Caso {
        std::string senha;
        bool ok;
    } casos[] = {{"suporte#2024", true}, {"suporte#2025", false}, {"Suporte#2024", false},
                 {"suporte#2024 ", false}, {"", false}};
    // A different letter case, a trailing space and a changed digit all fail, so the password is
    // matched exactly through its digest.
    for (const auto& c : casos) EXPECT_EQ(chamar("senha_suporte_ok", {{"senha", c.senha}}), Json(c.ok)) << c.senha;
    // An empty password is hashed like any other; digests in capitals are read too.
    std::string maiusculas = digest_independente(EVP_sha256(), "");
    for (char& ch : maiusculas) ch = static_cast<char>(std::toupper(ch));
    contexto().implantacao.senha_suporte_sha256 = maiusculas;
    EXPECT_EQ(chamar("senha_suporte_ok", {{"senha", ""}}), Json(true));
}

TEST_F(Assinaturas, ConfiguracaoAusenteNomeiaAChave) {
    // Resetting to a default Implantacao empties every setting; each command must then fail with
    // an error that names the setting it lacks.
    contexto().implantacao = Implantacao{};
    struct Caso {
        const char* comando;
        Json args;
        const char* chave;
    } casos[] = {
        {"wb_signature", {{"dataAuth", "x"}}, "chave_assinatura"},
        {"wb_auth", Json::object(), "chave_assinatura"},
        {"passaporte_auth", {{"metodo", "GET"}, {"caminho", "/"}}, "chave_assinatura"},
        {"canal_token", Json::object(), "token_canal"},
        {"senha_suporte_ok", {{"senha", "x"}}, "senha_suporte_sha256"},
    };
    for (const auto& c : casos) {
        const auto r = chamar(c.comando, c.args);
        ASSERT_FALSE(r) << c.comando;
        EXPECT_NE(r.error().find(c.chave), std::string::npos) << r.error();
    }
    // A malformed stored digest such as "abc" is also an error naming the setting, not just a
    // false result.
    contexto().implantacao.senha_suporte_sha256 = "abc";
    EXPECT_NE(chamar("senha_suporte_ok", {{"senha", "x"}}).error().find("senha_suporte_sha256"), std::string::npos);
    // md5_hex needs no setting.
    EXPECT_TRUE(chamar("md5_hex", {{"text", "x"}}));
}

}  // namespace
}  // namespace zelvio
