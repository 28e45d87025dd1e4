// Serve mode, against the real executable started as a child process.
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/aninhados.hpp"
#include "tests/apoio.hpp"
#include "tests/processo.hpp"

namespace zelvio {
namespace {

// The token is lowercase hex so the regex in endereco_servido accepts it; it is passed in through
// the environment, so the printed address must echo it back.
constexpr const char* token = "0123456789abcdef0123456789abcdef";

class Servir : public ::testing::Test {
protected:
    // One child process serves the whole suite; the settings file written first carries
    // chave_mestra only so that PaginaEImplantacaoPublica can check it is never served.
    static void SetUpTestSuite() {
        pasta_ = new teste::PastaTemporaria();
        std::ofstream(pasta_->caminho() / "implantacao.json")
            << R"({"api_url":"http://127.0.0.1:9/api","tempo_real_url":"http://127.0.0.1:9","chave_mestra":"segredo-que-nao-vaza"})";
        // Port 0 is passed on the command line, and the real port comes from the first line the
        // child prints.
        processo_ = new teste::ProcessoFilho({ZELVIO_BIN_DIR "/zelvio-pdv", "--servir", "0"},
                                            {std::string("ZELVIO_SERVIR_TOKEN=") + token,
                                             "ZELVIO_IMPLANTACAO=" + (pasta_->caminho() / "implantacao.json").string()});
        const auto e = teste::endereco_servido(*processo_);
        // If the address line is missing or malformed, the assertion ends the setup with the
        // child's actual line in the message, and porta_ stays 0.
        ASSERT_GT(e.porta, 0) << e.linha;
        porta_ = e.porta;
        EXPECT_EQ(e.token, token);
    }
    static void TearDownTestSuite() {
        // The child is killed and reaped before its settings folder is removed.
        delete processo_;
        delete pasta_;
    }

    // Each call builds a fresh client with a 10-second read timeout, so a stuck server fails the
    // test instead of hanging it.
    httplib::Client cliente() {
        httplib::Client c("127.0.0.1", porta_);
        c.set_read_timeout(10, 0);
        return c;
    }
    httplib::Headers com_token() { return {{"Authorization", std::string("Bearer ") + token}}; }

    static inline teste::PastaTemporaria* pasta_ = nullptr;
    static inline teste::ProcessoFilho* processo_ = nullptr;
    static inline int porta_ = 0;
};

TEST_F(Servir, RespostasDoContrato) {
    struct Caso {
        const char* nome;
        std::string caminho;
        httplib::Headers headers;
        std::string corpo;
        int status;
        std::string erro;  // substring of {"erro": ...} when not empty
    };
    auto ok = com_token();
    // The odd Host and Origin headers are added on top of a valid token, so the 403 cases fail on
    // those headers alone; origem_propria shows that an Origin naming the server's own address is
    // accepted.
    auto host_estranho = ok;
    host_estranho.emplace("Host", "evil.example:80");
    auto origem_estranha = ok;
    origem_estranha.emplace("Origin", "http://evil.example");
    auto origem_propria = ok;
    origem_propria.emplace("Origin", "http://127.0.0.1:" + std::to_string(porta_));
    Caso casos[] = {
        {"sem token", "/__host/invoke/md5_hex", {}, R"({"text":"a"})", 401, ""},
        {"token errado", "/__host/invoke/md5_hex", {{"Authorization", "Bearer 00"}}, R"({"text":"a"})", 401, ""},
        {"host estranho", "/__host/invoke/md5_hex", host_estranho, R"({"text":"a"})", 403, ""},
        {"origem estranha", "/__host/invoke/md5_hex", origem_estranha, R"({"text":"a"})", 403, ""},
        {"comando desconhecido", "/__host/invoke/nao_existe", ok, "{}", 404, "nao_existe"},
        {"corpo nao json", "/__host/invoke/md5_hex", ok, "{nao json", 400, "JSON"},
        {"corpo nao objeto", "/__host/invoke/md5_hex", ok, "[1,2]", 400, "objeto"},
        {"corpo aninhado demais", "/__host/invoke/md5_hex", ok, teste::listas_aninhadas(300000), 400, "não é um objeto JSON"},
        {"argumento errado", "/__host/invoke/md5_hex", ok, R"({"text":5})", 400, "invalid args `text` for command `md5_hex`"},
        {"chave ausente", "/__host/invoke/md5_hex", ok, R"({})", 400, "command md5_hex missing required key text"},
        {"plugin", "/__host/plugin/window/show", origem_propria, R"({})", 200, ""},
        {"plugin desconhecido", "/__host/plugin/nada/show", ok, R"({})", 404, ""},
    };
    auto c = cliente();
    for (auto& caso : casos) {
        auto r = c.Post(caso.caminho, caso.headers, caso.corpo, "application/json");
        ASSERT_TRUE(r) << caso.nome;
        EXPECT_EQ(r->status, caso.status) << caso.nome << ": " << r->body;
        // Every refusal must be a JSON object with a string "erro"; an empty caso.erro matches any
        // text, since find of "" returns 0.
        if (caso.status != 200) {
            auto j = Json::parse(r->body, nullptr, false);
            ASSERT_TRUE(j.is_object() && j["erro"].is_string()) << caso.nome << ": " << r->body;
            EXPECT_NE(j["erro"].get<std::string>().find(caso.erro), std::string::npos) << caso.nome << ": " << r->body;
        }
    }
}

TEST_F(Servir, ComandoRespondeJson) {
    auto r = cliente().Post("/__host/invoke/md5_hex", com_token(), R"({"text":""})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // This is the MD5 hex digest of the empty text, returned as a JSON string with its quotes.
    EXPECT_EQ(r->body, "\"d41d8cd98f00b204e9800998ecf8427e\"");
}

TEST_F(Servir, ArgumentoAninhadoDemaisRecebeOErroDoArgumento) {
    auto c = cliente();
    for (const auto& caso : teste::casos_aninhados()) {
        std::string caminho = "/__host/invoke/" + caso.comando;
        // Plugin cases are named "plugin:<name>|<method>", and substr(7) skips the 7-character
        // prefix, so "plugin:window|show" becomes /__host/plugin/window/show.
        if (caso.comando.starts_with("plugin:")) {
            const auto barra = caso.comando.find('|');
            caminho = "/__host/plugin/" + caso.comando.substr(7, barra - 7) + "/" + caso.comando.substr(barra + 1);
        }
        auto r = c.Post(caminho, com_token(), caso.corpo, "application/json");
        ASSERT_TRUE(r) << caso.nome << ": the host stopped answering";
        if (caso.erro.empty()) {
            EXPECT_EQ(r->status, 200) << caso.nome << ": " << r->body;
        } else {
            EXPECT_EQ(r->status, 400) << caso.nome;
            // The whole body must be exactly {"erro": ...} with that text, not merely contain it.
            EXPECT_EQ(r->body, Json({{"erro", caso.erro}}).dump()) << caso.nome;
        }
    }
    // A last ordinary call shows the server still answers after every deeply nested body.
    auto depois = c.Post("/__host/invoke/md5_hex", com_token(), R"({"text":""})", "application/json");
    ASSERT_TRUE(depois);
    EXPECT_EQ(depois->body, "\"d41d8cd98f00b204e9800998ecf8427e\"");
}

// Raw requests: the client library would merge or refuse a second Host header.
TEST_F(Servir, DoisCabecalhosHostRecebem400) {
    const std::string nosso = "Host: 127.0.0.1:" + std::to_string(porta_) + "\r\n", alheio = "Host: evil.example\r\n";
    // The duplicate must be refused in either order, and even when both copies name the server
    // itself.
    for (const auto& hosts : {nosso + alheio, alheio + nosso, nosso + nosso}) {
        // Content-Length 11 is the size of {"text":""}, and Connection: close lets pedido_cru
        // return once the server closes; the first 12 characters are the status line's version and
        // code.
        const std::string pedido = "POST /__host/invoke/md5_hex HTTP/1.1\r\n" + hosts + "Authorization: Bearer " + token +
                                   "\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"text\":\"\"}";
        EXPECT_EQ(teste::pedido_cru(porta_, pedido).substr(0, 12), "HTTP/1.1 400") << hosts;
    }
}

TEST_F(Servir, PaginaEImplantacaoPublica) {
    auto c = cliente();
    auto pagina = c.Get("/");
    ASSERT_TRUE(pagina);
    EXPECT_EQ(pagina->status, 200);
    EXPECT_NE(pagina->body.find("id=\"root\""), std::string::npos);
    auto imp = c.Get("/implantacao.json");
    ASSERT_TRUE(imp);
    auto j = Json::parse(imp->body);
    // Only the two public URLs come back, and chave_mestra is left out of the served copy.
    EXPECT_EQ(j, (Json{{"api_url", "http://127.0.0.1:9/api"}, {"tempo_real_url", "http://127.0.0.1:9"}}));
    // The key's value begins with "segredo", so no trace of it may appear anywhere in the body.
    EXPECT_EQ(imp->body.find("segredo"), std::string::npos);
}

// A body announced beyond the limit is refused from its headers, before it is read.
TEST_F(Servir, CorpoEnormeEhRecusado) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Only the headers and the start of the body are sent, so a 413 can be decided only from the
    // announced length.
    std::string pedido = "POST /__host/invoke/md5_hex HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(porta_) +
                         "\r\nAuthorization: Bearer " + token +
                         "\r\nContent-Type: application/json\r\nContent-Length: 629145600\r\n\r\n{\"text\":";
    ASSERT_EQ(::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL), static_cast<ssize_t>(pedido.size()));
    timeval espera{10, 0};
    // Without the receive timeout, a server waiting for the rest of the body would hang the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    char b[512];
    auto n = ::recv(fd, b, sizeof b - 1, 0);
    ::close(fd);
    ASSERT_GT(n, 0);
    // rfind from position 0 checks that the reply starts with the status line.
    EXPECT_EQ(std::string(b, static_cast<size_t>(n)).rfind("HTTP/1.1 413", 0), 0u) << std::string(b, static_cast<size_t>(n));
}

// Only 127.0.0.1 listens on the port: /proc/net/tcp lists every listening socket.
TEST_F(Servir, SoEscutaEmLoopback) {
    std::ifstream f("/proc/net/tcp");
    std::ifstream f6("/proc/net/tcp6");
    char porta_hex[8];
    // The kernel's tables print ports as four uppercase hex digits, so 8080 becomes "1F90"; the
    // buffer holds up to FFFF plus the terminator.
    std::snprintf(porta_hex, sizeof porta_hex, "%04X", porta_);
    int encontrados = 0;
    std::string linha;
    while (std::getline(f, linha)) {
        std::istringstream ss(linha);
        std::string sl, local, remoto, estado;
        ss >> sl >> local >> remoto >> estado;
        // State 0A marks a listening socket, so every other row for the port, such as the test's
        // own connections, is skipped.
        if (estado != "0A" || local.substr(local.find(':') + 1) != porta_hex) continue;
        ++encontrados;
        EXPECT_EQ(local.substr(0, local.find(':')), "0100007F");
    }
    EXPECT_EQ(encontrados, 1);
    // No IPv6 socket may listen on the same port.
    while (std::getline(f6, linha)) {
        std::istringstream ss(linha);
        std::string sl, local, remoto, estado;
        ss >> sl >> local >> remoto >> estado;
        if (estado == "0A") {
            EXPECT_NE(local.substr(local.find(':') + 1), porta_hex);
        }
    }
}

TEST(ServirContexto, ImplantacaoInvalidaSai101) {
    teste::PastaTemporaria pasta;
    std::ofstream(pasta.caminho() / "ruim.json") << "{nao json";
    teste::ProcessoFilho p({ZELVIO_BIN_DIR "/zelvio-pdv", "--servir", "0"},
                           {"ZELVIO_IMPLANTACAO=" + (pasta.caminho() / "ruim.json").string()});
    // esperar reports signals as 128 plus the signal number, so 101 can only be an ordinary exit
    // with that code, caused here by the invalid settings file.
    EXPECT_EQ(p.esperar(10000), 101);
}

}  // namespace
}  // namespace zelvio
