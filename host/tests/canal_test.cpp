// Serve mode's WebSocket channel, against the real executable and a small client written
// here (frames masked as a browser sends them).
#include <fstream>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "serve/canal.hpp"
#include "tests/aninhados.hpp"
#include "tests/apoio.hpp"
#include "tests/processo.hpp"

namespace zelvio {
namespace {

// Shared secret handed to the child through ZELVIO_SERVIR_TOKEN; the HTTP bearer header and the
// WebSocket query string both have to carry it.
constexpr const char* token = "fedcba9876543210fedcba9876543210";

// Opens a TCP connection to loopback on `porta`, returning -1 when connect fails; the socket is
// closed first so no descriptor is left behind.
int conectar(int porta) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // A ten-second receive timeout makes recv fail instead of blocking forever, so a silent server
    // ends ler_cabeca and ler_quadro rather than hanging the suite.
    timeval espera{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    return fd;
}

// Sends the whole string in one call and asserts every byte went; MSG_NOSIGNAL turns a closed peer
// into an error return instead of a SIGPIPE that would kill the test binary.
void enviar(int fd, const std::string& s) { ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size())); }

// Reads one byte at a time so nothing past the blank line that ends the HTTP headers is consumed,
// leaving the first WebSocket frame after a 101 for ler_quadro; on timeout or close it returns
// whatever was read.
std::string ler_cabeca(int fd) {
    std::string s;
    char c;
    while (s.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) s += c;
    return s;
}

// Builds one client frame: FIN bit with the opcode, then the length in the smallest form allowed.
// Example: 70000 bytes is not under 65536, so byte 127 is followed by eight big-endian length
// bytes.
std::string quadro(unsigned char opcode, const std::string& dados, bool fim = true, bool mascarar = true) {
    std::string q;
    q += static_cast<char>((fim ? 0x80 : 0) | opcode);
    const unsigned char m = mascarar ? 0x80 : 0;
    // Lengths up to 125 fit in the 7-bit field beside the mask bit.
    if (dados.size() < 126) {
        q += static_cast<char>(m | dados.size());
    } else if (dados.size() < 65536) {
        // 126 announces a 16-bit length in the next two bytes, high byte first.
        q += static_cast<char>(m | 126);
        q += static_cast<char>(dados.size() >> 8);
        q += static_cast<char>(dados.size() & 0xff);
    } else {
        q += static_cast<char>(m | 127);
        for (int s = 56; s >= 0; s -= 8) q += static_cast<char>((static_cast<uint64_t>(dados.size()) >> s) & 0xff);
    }
    const unsigned char chave[4] = {0x37, 0xfa, 0x21, 0x3d};
    // The unmasked form is used only by the protocol-error test.
    if (!mascarar) return q + dados;
    q.append(reinterpret_cast<const char*>(chave), 4);
    // Each payload byte is XORed with key byte i mod 4, which the receiver reverses with the same
    // key.
    for (std::size_t i = 0; i < dados.size(); ++i) q += static_cast<char>(dados[i] ^ chave[i & 3]);
    return q;
}

// A received frame reduced to what the tests check; FIN and the other header bits are dropped.
struct Quadro {
    unsigned opcode;
    std::string dados;
};

// Reads one server frame and returns nullopt if the socket closes, fails or times out at any step.
// No mask key is read, so server frames are taken as unmasked; a length of 126 reads two extension
// bytes, 127 reads eight, folded big-endian into n.
std::optional<Quadro> ler_quadro(int fd) {
    // Loops because recv may deliver fewer bytes than requested.
    auto ler = [fd](std::size_t n) -> std::optional<std::string> {
        std::string s(n, '\0');
        std::size_t lido = 0;
        while (lido < n) {
            auto r = ::recv(fd, s.data() + lido, n - lido, 0);
            if (r <= 0) return std::nullopt;
            lido += static_cast<std::size_t>(r);
        }
        return s;
    };
    auto h = ler(2);
    if (!h) return std::nullopt;
    std::uint64_t n = static_cast<unsigned char>((*h)[1]) & 0x7f;
    if (n >= 126) {
        auto ext = ler(n == 126 ? 2 : 8);
        if (!ext) return std::nullopt;
        n = 0;
        for (unsigned char c : *ext) n = (n << 8) | c;
    }
    auto d = ler(static_cast<std::size_t>(n));
    if (!d) return std::nullopt;
    // Only the low four bits of the first byte are kept as the opcode.
    return Quadro{static_cast<unsigned>(static_cast<unsigned char>((*h)[0]) & 0x0f), *d};
}

class Canal : public ::testing::Test {
protected:
    // Starts one server for the whole suite: writes implantacao.json, launches zelvio-pdv in serve
    // mode with the token, waits for its HTTP port, then asks /__host/canal for the separate
    // channel port.
    static void SetUpTestSuite() {
        pasta_ = new teste::PastaTemporaria();
        std::ofstream(pasta_->caminho() / "implantacao.json") << R"({"api_url":"http://127.0.0.1:9/api","tempo_real_url":"http://127.0.0.1:9"})";
        processo_ = new teste::ProcessoFilho({ZELVIO_BIN_DIR "/zelvio-pdv", "--servir", "0"},
                                            {std::string("ZELVIO_SERVIR_TOKEN=") + token,
                                             "ZELVIO_IMPLANTACAO=" + (pasta_->caminho() / "implantacao.json").string()});
        const auto e = teste::endereco_servido(*processo_);
        ASSERT_GT(e.porta, 0) << e.linha;
        porta_http_ = e.porta;
        httplib::Client c("127.0.0.1", porta_http_);
        // Without the bearer header the endpoint must answer 401; with it, the JSON body carries
        // "porta".
        auto sem = c.Get("/__host/canal");
        ASSERT_TRUE(sem);
        EXPECT_EQ(sem->status, 401);
        auto r = c.Get("/__host/canal", {{"Authorization", std::string("Bearer ") + token}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        porta_ = Json::parse(r->body)["porta"].get<int>();
    }
    static void TearDownTestSuite() {
        // The process is deleted before its folder, so the server stops before its config file
        // disappears.
        delete processo_;
        delete pasta_;
    }

    // Builds a raw upgrade request whose Connection header lists keep-alive before Upgrade, so the
    // handshake must succeed with Upgrade as one of several tokens; `extra` is inserted before the
    // final blank line, for an Origin or a second Host.
    static std::string pedido(const std::string& alvo, const std::string& host, const std::string& extra = "") {
        return "GET " + alvo + " HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" +
               "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + extra + "\r\n";
    }
    // An open channel, or -1 after a failed assertion.
    static int aberto() {
        int fd = conectar(porta_);
        if (fd < 0) return -1;
        const std::string host = "127.0.0.1:" + std::to_string(porta_);
        // The Origin names the HTTP port, not the channel port; the test of allowed origins shows
        // only that one is accepted.
        const std::string origem = "Origin: http://127.0.0.1:" + std::to_string(porta_http_) + "\r\n";
        enviar(fd, pedido("/__host/canal?token=" + std::string(token), host, origem));
        // rfind at position 0 is a prefix test: the reply must begin with the 101 status line.
        if (ler_cabeca(fd).rfind("HTTP/1.1 101", 0) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Static so the one process and its ports are shared by every test in the suite.
    static inline teste::PastaTemporaria* pasta_ = nullptr;
    static inline teste::ProcessoFilho* processo_ = nullptr;
    static inline int porta_http_ = 0;
    static inline int porta_ = 0;
};

TEST_F(Canal, AbertoSoComTokenHostEOrigemDoServidor) {
    const std::string host = "127.0.0.1:" + std::to_string(porta_);
    // This accepted Origin uses localhost with the HTTP port, so that name passes as well as
    // 127.0.0.1.
    const std::string propria = "Origin: http://localhost:" + std::to_string(porta_http_) + "\r\n";
    struct Caso {
        const char* nome;
        std::string pedido;
        const char* status;
    } casos[] = {
        {"sem token", pedido("/__host/canal", host), "HTTP/1.1 401"},
        {"token errado", pedido("/__host/canal?token=00", host), "HTTP/1.1 401"},
        {"host estranho", pedido("/__host/canal?token=" + std::string(token), "evil.example:80"), "HTTP/1.1 403"},
        {"origem estranha", pedido("/__host/canal?token=" + std::string(token), host, "Origin: http://evil.example\r\n"), "HTTP/1.1 403"},
        {"origem da outra porta", pedido("/__host/canal?token=" + std::string(token), host, "Origin: http://" + host + "\r\n"), "HTTP/1.1 403"},
        {"caminho errado", pedido("/outro?token=" + std::string(token), host), "HTTP/1.1 404"},
        {"dois hosts", pedido("/__host/canal?token=" + std::string(token), host, "Host: evil.example\r\n"), "HTTP/1.1 400"},
        {"dois hosts iguais", pedido("/__host/canal?token=" + std::string(token), host, "Host: " + host + "\r\n"), "HTTP/1.1 400"},
        {"sem chave", "GET /__host/canal?token=" + std::string(token) + " HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\n\r\n", "HTTP/1.1 400"},
        {"aceito", pedido("/__host/canal?token=" + std::string(token), host, propria), "HTTP/1.1 101"},
    };
    // Each case gets its own connection, closed as soon as the headers are read, so one rejection
    // cannot affect the next case.
    for (auto& c : casos) {
        int fd = conectar(porta_);
        ASSERT_GE(fd, 0);
        enviar(fd, c.pedido);
        auto cabeca = ler_cabeca(fd);
        ::close(fd);
        EXPECT_EQ(cabeca.rfind(c.status, 0), 0u) << c.nome << ": " << cabeca;
        // Only the accepted case is checked for Sec-WebSocket-Accept, which the handshake derives
        // from the fixed Sec-WebSocket-Key in pedido.
        if (std::string(c.status) == "HTTP/1.1 101") {
            EXPECT_NE(cabeca.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
        }
    }
}

// The id of each request comes back unchanged in its reply, whether a number or a string; text
// that cannot be parsed gets a null id.
TEST_F(Canal, ChamadasRespondemPeloId) {
    int fd = aberto();
    ASSERT_GE(fd, 0);
    struct Caso {
        std::string mensagem;
        Json esperado;
    } casos[] = {
        {R"({"id":7,"comando":"md5_hex","argumentos":{"text":""}})", Json{{"id", 7}, {"ok", "d41d8cd98f00b204e9800998ecf8427e"}}},
        {R"({"id":"a","comando":"nao_existe","argumentos":{}})", Json{{"id", "a"}, {"status", 404}}},
        {R"({"id":8,"comando":"md5_hex","argumentos":[1]})", Json{{"id", 8}, {"status", 400}, {"erro", "corpo da requisição não é um objeto JSON"}}},
        {R"({"id":9,"comando":"md5_hex","argumentos":{"text":5}})", Json{{"id", 9}, {"status", 400}}},
        {R"({nao json)", Json{{"id", nullptr}, {"status", 400}, {"erro", "mensagem inválida da página"}}},
        {R"({"comando":"md5_hex","argumentos":{"text":""},"id":)" + teste::listas_aninhadas(300000) + "}",
         Json{{"id", nullptr}, {"status", 400}, {"erro", "mensagem inválida da página"}}},
        {R"({"id":12,"comando":"md5_hex","argumentos":)" + teste::listas_aninhadas(300000) + "}",
         Json{{"id", 12}, {"status", 400}, {"erro", "corpo da requisição não é um objeto JSON"}}},
    };
    // The two deeply nested cases differ in where the nesting sits: nested inside id, the whole
    // message is rejected and id is null; nested inside argumentos after id 12, the id survives
    // and the arguments error is reported.
    for (auto& c : casos) {
        enviar(fd, quadro(0x1, c.mensagem));
        auto q = ler_quadro(fd);
        ASSERT_TRUE(q) << c.mensagem;
        EXPECT_EQ(q->opcode, 0x1u);
        auto j = Json::parse(q->dados);
        // Only the keys listed in esperado are compared, so extra fields in a reply are allowed.
        for (auto& [k, v] : c.esperado.items()) EXPECT_EQ(j[k], v) << c.mensagem << " → " << q->dados;
    }
    // A message in three frames, with a ping between them, and a long one (16-bit length).
    enviar(fd, quadro(0x1, R"({"id":10,"comando":"md5)", false) + quadro(0x9, "oi") + quadro(0x0, R"(_hex","argumentos":)", false) +
                   quadro(0x0, R"({"text":"a"}})"));
    // The ping sent between the fragments must be answered with a pong carrying the same "oi"
    // before the reply to the reassembled message.
    auto pong = ler_quadro(fd);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, 0xAu);
    EXPECT_EQ(pong->dados, "oi");
    auto r = ler_quadro(fd);
    ASSERT_TRUE(r);
    // The expected value is the hex digest of the text "a" that the fragments join into.
    EXPECT_EQ(Json::parse(r->dados), (Json{{"id", 10}, {"ok", "0cc175b9c0f1b6a831c399e269772661"}}));
    // With 70000 bytes of text the frame length exceeds 65535, so quadro writes it in eight bytes.
    const std::string longo(70000, 'x');
    enviar(fd, quadro(0x1, R"({"id":11,"comando":"md5_hex","argumentos":{"text":")" + longo + "\"}}"));
    r = ler_quadro(fd);
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->dados)["id"], 11);
    EXPECT_TRUE(Json::parse(r->dados)["ok"].is_string());
    // Close: answered with the same code, then the socket ends.
    enviar(fd, quadro(0x8, std::string("\x03\xe8", 2)));
    // The payload \x03\xe8 is close code 1000 in big-endian form; the server must echo the same
    // two bytes.
    auto fim = ler_quadro(fd);
    ASSERT_TRUE(fim);
    EXPECT_EQ(fim->opcode, 0x8u);
    EXPECT_EQ(fim->dados, std::string("\x03\xe8", 2));
    // A recv of 0 within five seconds shows the server closed the TCP connection after its close
    // frame; a timeout would return -1 and fail.
    timeval espera{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    char resto;
    EXPECT_EQ(::recv(fd, &resto, 1, 0), 0) << "the server keeps the socket open after the close";
    ::close(fd);
}

// Every case from casos_aninhados gets a fresh id; an empty erro means success is expected,
// otherwise that exact error text. The final md5_hex call shows the channel still answers after
// all of them.
TEST_F(Canal, ArgumentoAninhadoDemaisRecebeOErroDoArgumento) {
    int fd = aberto();
    ASSERT_GE(fd, 0);
    int id = 100;
    for (const auto& caso : teste::casos_aninhados()) {
        const std::string mensagem =
            "{\"id\":" + std::to_string(++id) + ",\"comando\":" + Json(caso.comando).dump() + ",\"argumentos\":" + caso.corpo + "}";
        enviar(fd, quadro(0x1, mensagem));
        auto q = ler_quadro(fd);
        ASSERT_TRUE(q) << caso.nome << ": the channel stopped answering";
        auto j = Json::parse(q->dados);
        EXPECT_EQ(j["id"], id) << caso.nome;
        if (caso.erro.empty())
            EXPECT_TRUE(j.contains("ok")) << caso.nome << ": " << q->dados;
        else
            EXPECT_EQ(j["erro"], caso.erro) << caso.nome;
    }
    enviar(fd, quadro(0x1, R"({"id":1,"comando":"md5_hex","argumentos":{"text":""}})"));
    auto r = ler_quadro(fd);
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->dados)["ok"], "d41d8cd98f00b204e9800998ecf8427e");
    ::close(fd);
}

TEST_F(Canal, QuadroSemMascaraFechaComErroDeProtocolo) {
    int fd = aberto();
    ASSERT_GE(fd, 0);
    // The final false sends this frame unmasked.
    enviar(fd, quadro(0x1, R"({"id":1,"comando":"md5_hex","argumentos":{"text":""}})", true, false));
    // The reply is a close frame, not an answer to the request.
    auto q = ler_quadro(fd);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->opcode, 0x8u);
    EXPECT_EQ(q->dados, std::string("\x03\xea", 2));  // 1002
    ::close(fd);
    // The channel still serves others.
    int outro = aberto();
    ASSERT_GE(outro, 0);
    enviar(outro, quadro(0x1, R"({"id":2,"comando":"md5_hex","argumentos":{"text":""}})"));
    auto r = ler_quadro(outro);
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->dados)["id"], 2);
    ::close(outro);
}

}  // namespace
}  // namespace zelvio
