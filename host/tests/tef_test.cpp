// The TEF socket client against real loopback TCP peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devices/tef.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using teste::chamar;

// A one-connection loopback peer: `roteiro` runs on its own thread with the accepted socket.
class PontaTef {
public:
    using Roteiro = std::function<void(int fd)>;

    explicit PontaTef(Roteiro roteiro, int backlog = 1) {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int um = 1;
        ::setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(escuta_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        EXPECT_EQ(::listen(escuta_, backlog), 0);
        socklen_t len = sizeof sa;
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&sa), &len);
        porta_ = ntohs(sa.sin_port);
        if (roteiro)
            thread_ = std::thread([this, roteiro = std::move(roteiro)] {
                pollfd p{escuta_, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0) return;
                int fd = ::accept(escuta_, nullptr, nullptr);
                if (fd < 0) return;
                roteiro(fd);
                ::close(fd);
            });
    }
    ~PontaTef() {
        if (thread_.joinable()) thread_.join();
        ::close(escuta_);
    }
    std::uint16_t porta() const { return porta_; }
    int escuta() const { return escuta_; }

private:
    int escuta_ = -1;
    std::uint16_t porta_ = 0;
    std::thread thread_;
};

void enviar_bytes(int fd, std::string_view dados) { ASSERT_EQ(::send(fd, dados.data(), dados.size(), 0), static_cast<ssize_t>(dados.size())); }

// Reads exactly `n` bytes (or until the client closes / 5 s pass).
std::string ler_bytes(int fd, std::size_t n) {
    std::string s;
    char buf[4096];
    while (s.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - s.size()), 0);
        if (r <= 0) break;
        s.append(buf, static_cast<std::size_t>(r));
    }
    return s;
}

// Waits until the client side has seen everything and closed.
void esperar_fim(int fd) {
    char c;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0 && ::recv(fd, &c, 1, 0) > 0) {
    }
}

Resultado<Json> conectar(std::uint16_t porta, std::uint64_t timeout = 2000, const std::string& host = "127.0.0.1") {
    return chamar("tef_conectar", {{"host", host}, {"porta", porta}, {"timeoutMs", timeout}});
}
Resultado<Json> receber(const std::string& terminador, std::uint64_t timeout) {
    return chamar("tef_receber", {{"terminador", terminador}, {"timeoutMs", timeout}});
}
Resultado<Json> enviar(const std::string& texto) { return chamar("tef_enviar", {{"texto", texto}}); }

class Tef : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(chamar("tef_desconectar")); }
    void TearDown() override { chamar("tef_desconectar"); }
};

TEST_F(Tef, DuasMensagensNumaLeituraASegundaVemDoPendente) {
    // The peer sends both messages at once and closes: the second message can only come
    // from the pending buffer, because reading the network now would report the close.
    PontaTef ponta([](int fd) { enviar_bytes(fd, "PRIMEIRA\x03SEGUNDA\x03"); });
    ASSERT_TRUE(conectar(ponta.porta()));
    EXPECT_EQ(receber("\x03", 2000), Json("PRIMEIRA"));
    EXPECT_EQ(receber("\x03", 2000), Json("SEGUNDA"));
    for (int vez = 0; vez < 2; ++vez) {
        auto r = receber("\x03", 2000);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "o TEF fechou a conexão");
    }
    // The closed connection stays until the caller drops it.
    ASSERT_TRUE(chamar("tef_desconectar"));
    EXPECT_EQ(enviar("x").error(), "o TEF não está conectado");
}

TEST_F(Tef, TerminadorPartidoEntreLeituras) {
    std::atomic<bool> pode_seguir{false};
    PontaTef ponta([&](int fd) {
        enviar_bytes(fd, "RESPOSTA 1\r");
        std::this_thread::sleep_for(150ms);
        enviar_bytes(fd, "\nRESTO");
        while (!pode_seguir) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(conectar(ponta.porta()));
    EXPECT_EQ(receber("\r\n", 2000), Json("RESPOSTA 1"));
    // "RESTO" stays pending: with no terminator yet the call times out with null.
    EXPECT_EQ(receber("\r\n", 50), Json(nullptr));
    pode_seguir = true;
    EXPECT_EQ(receber("TO", 2000), Json("RES"));
}

TEST_F(Tef, TerminadorVazioNuncaCasaEGuardaOsBytes) {
    std::atomic<bool> pode_seguir{false};
    PontaTef ponta([&](int fd) {
        enviar_bytes(fd, "abc|def");
        while (!pode_seguir) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(conectar(ponta.porta()));
    EXPECT_EQ(receber("", 200), Json(nullptr));
    EXPECT_EQ(receber("|", 0), Json("abc"));  // from the pending buffer
    // Time limit 0 behaves as 1 ms: nothing more arrives, so null.
    EXPECT_EQ(receber("|", 0), Json(nullptr));
    pode_seguir = true;
}

TEST_F(Tef, ConversaoLatin1NosDoisSentidos) {
    std::string recebido;
    std::string altos;
    for (int b = 0x80; b <= 0xFF; ++b) altos.push_back(static_cast<char>(b));
    PontaTef ponta([&](int fd) {
        recebido = ler_bytes(fd, 10);
        enviar_bytes(fd, altos + "\n");
        esperar_fim(fd);
    });
    ASSERT_TRUE(conectar(ponta.porta()));
    // é, ç and ÿ are Latin-1; € (U+20AC) and the emoji are not and go as "?".
    ASSERT_TRUE(enviar("é€ç😀ÿ#\x01 ok"));
    auto r = receber("\n", 2000);
    ASSERT_TRUE(r);
    std::u8string esperado;
    for (char32_t c = 0x80; c <= 0xFF; ++c) {
        esperado.push_back(static_cast<char8_t>(0xC0 | (c >> 6)));
        esperado.push_back(static_cast<char8_t>(0x80 | (c & 0x3F)));
    }
    EXPECT_EQ(r->get<std::string>(), std::string(esperado.begin(), esperado.end()));
    ASSERT_TRUE(chamar("tef_desconectar"));
    EXPECT_EQ(recebido, std::string("\xE9?\xE7?\xFF#\x01 ok"));
}

TEST_F(Tef, EnviarNaoAcrescentaNadaENaoMataOProcessoComOParFechado) {
    std::string recebido;
    PontaTef ponta([&](int fd) { recebido = ler_bytes(fd, 5); });
    ASSERT_TRUE(conectar(ponta.porta()));
    ASSERT_TRUE(enviar("ABCDE"));
    EXPECT_EQ(receber("\x03", 2000).error(), "o TEF fechou a conexão");
    EXPECT_EQ(recebido, "ABCDE");
    // Writing to a closed peer fails with the system text (or is still accepted by the
    // kernel once); it never raises SIGPIPE, and the connection stays stored.
    std::string ultimo_erro;
    for (int i = 0; i < 5 && ultimo_erro.empty(); ++i) {
        auto r = enviar("mais");
        if (!r) ultimo_erro = r.error();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ultimo_erro.starts_with("falha ao enviar ao TEF: ")) << ultimo_erro;
    auto depois = receber("\x03", 100);
    ASSERT_FALSE(depois);
    EXPECT_NE(depois.error(), "o TEF não está conectado");
}

TEST_F(Tef, SemConexao) {
    for (const auto& r : {enviar("x"), receber("\n", 10)}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "o TEF não está conectado");
    }
    // Disconnecting with nothing open succeeds, twice.
    EXPECT_EQ(chamar("tef_desconectar"), Json(nullptr));
    EXPECT_EQ(chamar("tef_desconectar"), Json(nullptr));
}

TEST_F(Tef, ConexaoRecusadaNaoDeixaConexao) {
    PontaTef viva([](int fd) { esperar_fim(fd); });
    ASSERT_TRUE(conectar(viva.porta()));

    std::uint16_t fechada;
    {
        PontaTef temporaria(nullptr);
        fechada = temporaria.porta();
    }  // closed: nothing listens there now
    auto r = conectar(fechada, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "não conectou ao TEF em 127.0.0.1:" + std::to_string(fechada) + ": Connection refused");
    // The earlier connection was dropped before the attempt.
    EXPECT_EQ(enviar("x").error(), "o TEF não está conectado");
}

TEST_F(Tef, ConectarDeNovoTrocaAConexaoEDescartaOPendente) {
    std::atomic<bool> fim{false};
    PontaTef primeira([&](int fd) {
        enviar_bytes(fd, "velho|resto-velho");
        while (!fim) std::this_thread::sleep_for(5ms);
    });
    PontaTef segunda([&](int fd) {
        enviar_bytes(fd, "novo|");
        while (!fim) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(conectar(primeira.porta()));
    EXPECT_EQ(receber("|", 2000), Json("velho"));
    ASSERT_TRUE(conectar(segunda.porta()));
    EXPECT_EQ(receber("|", 2000), Json("novo"));
    fim = true;
}

TEST_F(Tef, EnderecosInvalidos) {
    auto r = conectar(4000, 500, "nome-que-nao-existe.invalid");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("endereço do TEF inválido (nome-que-nao-existe.invalid:4000): ")) << r.error();
    EXPECT_GT(r.error().size(), std::string("endereço do TEF inválido (nome-que-nao-existe.invalid:4000): ").size());

    // The bridge rejects a port out of range before the command runs.
    auto fora = chamar("tef_conectar", {{"host", "127.0.0.1"}, {"porta", 70000}, {"timeoutMs", 10}});
    ASSERT_FALSE(fora);
    EXPECT_TRUE(fora.error().starts_with("invalid args `porta` for command `tef_conectar`")) << fora.error();
}

TEST_F(Tef, ConectarEsgotaOTempo) {
    // A listener that never accepts, with its queue already full, leaves later SYNs
    // unanswered: the connect can only end by its time limit.
    PontaTef cheia(nullptr, 0);
    std::vector<int> ocupantes;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(cheia.porta());
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ocupantes.push_back(fd);
    }
    std::this_thread::sleep_for(50ms);
    auto r = conectar(cheia.porta(), 200);
    for (int fd : ocupantes) ::close(fd);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "não conectou ao TEF em 127.0.0.1:" + std::to_string(cheia.porta()) + ": Connection timed out");
}

TEST_F(Tef, TravaEnvenenadaRecusaTudo) {
    socket_tef().envenenado = true;
    for (const auto& r : {conectar(1), enviar("x"), receber("\n", 1), chamar("tef_desconectar")}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "poisoned lock: another task failed inside");
    }
    socket_tef().envenenado = false;
}

TEST(TefMensagemDoBuffer, BuscaDaEsquerdaParaADireita) {
    struct Caso {
        std::string buffer, terminador;
        std::optional<std::string> mensagem;
        std::string resto;
    } casos[] = {
        {"ab||cd||", "||", "ab", "cd||"},
        {"||", "||", "", ""},
        {"abc", "", std::nullopt, "abc"},
        {"abc|", "||", std::nullopt, "abc|"},
        {"a|||b", "||", "a", "|b"},
        {"", "|", std::nullopt, ""},
    };
    for (const auto& c : casos) {
        std::vector<std::uint8_t> pendente(c.buffer.begin(), c.buffer.end());
        std::vector<std::uint8_t> term(c.terminador.begin(), c.terminador.end());
        EXPECT_EQ(mensagem_do_buffer(pendente, term), c.mensagem) << c.buffer;
        EXPECT_EQ(std::string(pendente.begin(), pendente.end()), c.resto) << c.buffer;
    }
}

}  // namespace
}  // namespace zelvio
