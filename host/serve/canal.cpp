#include "serve/canal.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/sha.h>

#include "bridge/comandos.hpp"
#include "files/texto.hpp"
#include "security/cripto.hpp"
#include "files/descritor.hpp"

namespace zelvio {

std::string aceite_websocket(const std::string& chave) {
    const std::string texto = chave + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::uint8_t resumo[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), resumo);
    return cripto::base64(resumo);
}

bool chamada_local(std::string_view host, const std::optional<std::string>& origem, std::uint16_t porta,
                   std::uint16_t porta_da_pagina) {
    const std::string p = ":" + std::to_string(porta), o = ":" + std::to_string(porta_da_pagina);
    if (host != "127.0.0.1" + p && host != "localhost" + p) return false;
    return !origem || *origem == "http://127.0.0.1" + o || *origem == "http://localhost" + o;
}

namespace {

constexpr std::size_t mensagem_maxima = 512u * 1024 * 1024;
constexpr std::size_t cabecalho_maximo = 16 * 1024;

bool enviar_tudo(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::string minusculas(std::string s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool contem_palavra(const std::string& lista, const std::string& palavra) {
    std::size_t i = 0;
    while (i <= lista.size()) {
        auto j = lista.find(',', i);
        if (j == std::string::npos) j = lista.size();
        if (minusculas(std::string(texto::aparar(std::string_view(lista).substr(i, j - i)))) == palavra) return true;
        i = j + 1;
    }
    return false;
}

struct Pedido {
    std::string metodo, caminho, consulta;
    std::vector<std::pair<std::string, std::string>> cabecalhos;  // names in lower case

    std::optional<std::string> cabecalho(const std::string& nome) const {
        for (auto& [n, v] : cabecalhos)
            if (n == nome) return v;
        return std::nullopt;
    }
    std::optional<std::string> parametro(const std::string& nome) const {
        std::size_t i = 0;
        while (i <= consulta.size()) {
            auto j = consulta.find('&', i);
            if (j == std::string::npos) j = consulta.size();
            auto par = std::string_view(consulta).substr(i, j - i);
            auto igual = par.find('=');
            if (igual != std::string_view::npos && par.substr(0, igual) == nome) return std::string(par.substr(igual + 1));
            i = j + 1;
        }
        return std::nullopt;
    }
};

std::optional<Pedido> ler_pedido(std::string_view cabeca) {
    Pedido p;
    auto fim_linha = cabeca.find("\r\n");
    auto primeira = cabeca.substr(0, fim_linha);
    auto e1 = primeira.find(' ');
    auto e2 = primeira.rfind(' ');
    if (e1 == std::string_view::npos || e2 == e1) return std::nullopt;
    p.metodo = std::string(primeira.substr(0, e1));
    std::string alvo(primeira.substr(e1 + 1, e2 - e1 - 1));
    auto q = alvo.find('?');
    p.caminho = alvo.substr(0, q);
    if (q != std::string::npos) p.consulta = alvo.substr(q + 1);
    std::size_t i = fim_linha == std::string_view::npos ? cabeca.size() : fim_linha + 2;
    while (i < cabeca.size()) {
        auto j = cabeca.find("\r\n", i);
        if (j == std::string_view::npos) j = cabeca.size();
        auto linha = cabeca.substr(i, j - i);
        i = j + 2;
        if (linha.empty()) break;
        auto dois = linha.find(':');
        if (dois == std::string_view::npos) return std::nullopt;
        p.cabecalhos.emplace_back(minusculas(std::string(linha.substr(0, dois))), std::string(texto::aparar(linha.substr(dois + 1))));
    }
    return p;
}

// One page's socket. Replies come from pool threads, so writes take the lock.
struct Conexao {
    Descritor fd;
    std::mutex escrita;
    std::atomic<bool> terminada{false};

    bool quadro(unsigned char opcode, std::string_view dados) {
        unsigned char cab[10];
        std::size_t n = 0;
        cab[n++] = static_cast<unsigned char>(0x80 | opcode);
        if (dados.size() < 126) {
            cab[n++] = static_cast<unsigned char>(dados.size());
        } else if (dados.size() < 65536) {
            cab[n++] = 126;
            cab[n++] = static_cast<unsigned char>(dados.size() >> 8);
            cab[n++] = static_cast<unsigned char>(dados.size());
        } else {
            cab[n++] = 127;
            for (int s = 56; s >= 0; s -= 8) cab[n++] = static_cast<unsigned char>(static_cast<std::uint64_t>(dados.size()) >> s);
        }
        std::lock_guard l(escrita);
        return enviar_tudo(fd.get(), reinterpret_cast<char*>(cab), n) && enviar_tudo(fd.get(), dados.data(), dados.size());
    }
    void fechar_com(std::uint16_t codigo) {
        const char c[2] = {static_cast<char>(codigo >> 8), static_cast<char>(codigo & 0xff)};
        quadro(0x8, std::string_view(c, 2));
    }
};

// Buffered reads of one socket.
class Leitor {
public:
    explicit Leitor(int fd) : fd_(fd) {}
    // Makes at least n bytes available; false at end of stream or error.
    bool garantir(std::size_t n) {
        while (buf_.size() - pos_ < n) {
            if (pos_ > 0 && pos_ == buf_.size()) {
                buf_.clear();
                pos_ = 0;
            }
            char tmp[65536];
            const ssize_t r = ::recv(fd_, tmp, sizeof tmp, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            buf_.append(tmp, static_cast<std::size_t>(r));
        }
        return true;
    }
    std::string_view ver(std::size_t n) const { return std::string_view(buf_).substr(pos_, n); }
    void consumir(std::size_t n) {
        pos_ += n;
        if (pos_ > (1u << 20) && pos_ * 2 > buf_.size()) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
    }
    // Reads up to the blank line that ends an HTTP head.
    std::optional<std::string> cabeca() {
        for (;;) {
            auto fim = std::string_view(buf_).substr(pos_).find("\r\n\r\n");
            if (fim != std::string_view::npos) {
                std::string c(std::string_view(buf_).substr(pos_, fim + 4));
                consumir(fim + 4);
                return c;
            }
            if (buf_.size() - pos_ > cabecalho_maximo) return std::nullopt;
            if (!garantir(buf_.size() - pos_ + 1)) return std::nullopt;
        }
    }

private:
    int fd_;
    std::string buf_;
    std::size_t pos_ = 0;
};

void responder_http(int fd, int status, const char* razao, const std::string& erro) {
    const std::string corpo = Json{{"erro", erro}}.dump();
    const std::string r = "HTTP/1.1 " + std::to_string(status) + " " + razao +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) +
                          "\r\nConnection: close\r\n\r\n" + corpo;
    enviar_tudo(fd, r.data(), r.size());
}

std::string resposta_texto(const Json& id, const RespostaDeComando& r) {
    if (r.tipo == Resposta::Ok) return r.envelope_ok(&id);
    return Json{{"id", id}, {"erro", r.erro}, {"status", r.tipo == Resposta::NaoEncontrado ? 404 : 400}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

struct CanalWebSocket::Impl {
    Despachante& despachante;
    std::string token;
    std::uint16_t porta_http = 0;
    std::uint16_t porta = 0;
    Descritor escuta;
    Descritor acordar{::eventfd(0, EFD_CLOEXEC)};
    std::thread aceitador;
    std::atomic<bool> parando{false};

    struct Atendimento {
        std::shared_ptr<Conexao> conexao;
        std::thread thread;
    };
    std::mutex m;
    std::list<Atendimento> atendimentos;

    Impl(Despachante& d) : despachante(d) {}

    // Joins the threads of connections that already ended.
    void recolher() {
        std::list<Atendimento> prontos;
        {
            std::lock_guard l(m);
            for (auto it = atendimentos.begin(); it != atendimentos.end();) {
                auto atual = it++;
                if (atual->conexao->terminada) prontos.splice(prontos.end(), atendimentos, atual);
            }
        }
        for (auto& a : prontos)
            if (a.thread.joinable()) a.thread.join();
    }

    void aceitar() {
        pollfd fds[2] = {{escuta.get(), POLLIN, 0}, {acordar.get(), POLLIN, 0}};
        while (!parando) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            Descritor cliente(::accept4(escuta.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!cliente) continue;
            int um = 1;
            ::setsockopt(cliente.get(), IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            recolher();
            auto c = std::make_shared<Conexao>();
            c->fd = std::move(cliente);
            std::lock_guard l(m);
            if (parando) return;
            atendimentos.push_back({c, std::thread([this, c] {
                                        atender(c);
                                        // The page sees the end now; the descriptor itself is closed
                                        // when the thread is joined (late replies fail on it meanwhile).
                                        ::shutdown(c->fd.get(), SHUT_RDWR);
                                        c->terminada = true;
                                    })});
        }
    }

    bool aceitar_aperto(Conexao& c, Leitor& leitor) {
        timeval espera{10, 0};
        ::setsockopt(c.fd.get(), SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
        auto cabeca = leitor.cabeca();
        if (!cabeca) return false;
        auto p = ler_pedido(*cabeca);
        if (!p || p->metodo != "GET") {
            responder_http(c.fd.get(), 400, "Bad Request", "pedido inválido");
            return false;
        }
        if (!chamada_local(p->cabecalho("host").value_or(""), p->cabecalho("origin"), porta, porta_http)) {
            responder_http(c.fd.get(), 403, "Forbidden", "origem não permitida");
            return false;
        }
        if (p->caminho != "/__host/canal") {
            responder_http(c.fd.get(), 404, "Not Found", "rota desconhecida");
            return false;
        }
        if (!cripto::iguais_em_tempo_constante(cripto::bytes_de(p->parametro("token").value_or("")), cripto::bytes_de(token))) {
            responder_http(c.fd.get(), 401, "Unauthorized", "não autorizado");
            return false;
        }
        auto chave = p->cabecalho("sec-websocket-key");
        if (minusculas(p->cabecalho("upgrade").value_or("")) != "websocket" ||
            !contem_palavra(p->cabecalho("connection").value_or(""), "upgrade") ||
            p->cabecalho("sec-websocket-version").value_or("") != "13" || !chave || chave->empty()) {
            responder_http(c.fd.get(), 400, "Bad Request", "pedido de WebSocket inválido");
            return false;
        }
        const std::string r = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                              aceite_websocket(*chave) + "\r\n\r\n";
        if (!enviar_tudo(c.fd.get(), r.data(), r.size())) return false;
        timeval sem_limite{0, 0};
        ::setsockopt(c.fd.get(), SOL_SOCKET, SO_RCVTIMEO, &sem_limite, sizeof sem_limite);
        return true;
    }

    void chamar(const std::shared_ptr<Conexao>& c, std::string_view texto) {
        auto chamada = ler_chamada(texto);
        if (!chamada) {
            c->quadro(0x1, resposta_texto(nullptr, {Resposta::Erro, nullptr, "mensagem inválida da página"}));
            return;
        }
        Json id = chamada->id;
        if (!chamada->argumentos.objeto.is_object()) {
            c->quadro(0x1, resposta_texto(id, {Resposta::Erro, nullptr, "corpo da requisição não é um objeto JSON"}));
            return;
        }
        std::weak_ptr<Conexao> fraca = c;
        despachante.chamar(chamada->comando, std::move(chamada->argumentos), Despachante::Origem::OutraThread,
                           [fraca, id](RespostaDeComando r) {
                               if (auto viva = fraca.lock()) viva->quadro(0x1, resposta_texto(id, r));
                           });
    }

    void atender(const std::shared_ptr<Conexao>& dona) {
        Conexao& c = *dona;
        Leitor leitor(c.fd.get());
        if (!aceitar_aperto(c, leitor)) return;
        std::string mensagem;
        bool em_fragmentos = false;
        while (!parando) {
            if (!leitor.garantir(2)) return;
            auto h = leitor.ver(2);
            const auto b0 = static_cast<unsigned char>(h[0]), b1 = static_cast<unsigned char>(h[1]);
            const bool fim = b0 & 0x80;
            const unsigned opcode = b0 & 0x0f;
            const bool mascara = b1 & 0x80;
            std::uint64_t tam = b1 & 0x7f;
            std::size_t cab = 2;
            if (tam == 126) cab += 2;
            if (tam == 127) cab += 8;
            if ((b0 & 0x70) || !mascara) return c.fechar_com(1002);  // no extensions; clients must mask
            if (!leitor.garantir(cab + 4)) return;
            auto ext = leitor.ver(cab + 4);
            if (tam >= 126) {
                tam = 0;
                for (std::size_t i = 2; i < cab; ++i) tam = (tam << 8) | static_cast<unsigned char>(ext[i]);
            }
            unsigned char chave[4];
            std::memcpy(chave, ext.data() + cab, 4);
            const bool controle = opcode & 0x8;
            if ((controle && (tam > 125 || !fim)) || tam + mensagem.size() > mensagem_maxima)
                return c.fechar_com(controle ? 1002 : 1009);
            leitor.consumir(cab + 4);
            if (!leitor.garantir(static_cast<std::size_t>(tam))) return;
            std::string dados(leitor.ver(static_cast<std::size_t>(tam)));
            leitor.consumir(static_cast<std::size_t>(tam));
            for (std::size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(dados[i] ^ chave[i & 3]);
            switch (opcode) {
            case 0x8:  // close: answer with the same code and stop
                c.quadro(0x8, std::string_view(dados).substr(0, std::min<std::size_t>(dados.size(), 2)));
                return;
            case 0x9: c.quadro(0xA, dados); break;
            case 0xA: break;
            case 0x1:
            case 0x2:
                if (em_fragmentos) return c.fechar_com(1002);
                if (fim) {
                    chamar(dona, dados);
                } else {
                    mensagem = std::move(dados);
                    em_fragmentos = true;
                }
                break;
            case 0x0:
                if (!em_fragmentos) return c.fechar_com(1002);
                mensagem += dados;
                if (fim) {
                    chamar(dona, mensagem);
                    mensagem.clear();
                    em_fragmentos = false;
                }
                break;
            default: return c.fechar_com(1002);
            }
        }
    }
};

CanalWebSocket::CanalWebSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CanalWebSocket::~CanalWebSocket() { parar(); }

Resultado<std::unique_ptr<CanalWebSocket>> CanalWebSocket::abrir(std::uint16_t porta_http, std::string token, Despachante& despachante) {
    auto impl = std::make_unique<Impl>(despachante);
    impl->token = std::move(token);
    impl->porta_http = porta_http;
    if (!impl->acordar) return erro("não foi possível criar o canal da página");
    impl->escuta = Descritor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!impl->escuta) return erro("não foi possível criar o canal da página");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (::bind(impl->escuta.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(impl->escuta.get(), 64) != 0 ||
        ::getsockname(impl->escuta.get(), reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return erro("não foi possível abrir o canal da página em 127.0.0.1");
    impl->porta = ntohs(a.sin_port);
    return std::unique_ptr<CanalWebSocket>(new CanalWebSocket(std::move(impl)));
}

std::uint16_t CanalWebSocket::porta() const { return impl_->porta; }

void CanalWebSocket::iniciar() {
    impl_->aceitador = std::thread([this] { impl_->aceitar(); });
}

void CanalWebSocket::parar() {
    if (!impl_ || impl_->parando.exchange(true)) return;
    const std::uint64_t um = 1;
    (void)!::write(impl_->acordar.get(), &um, sizeof um);
    if (impl_->aceitador.joinable()) impl_->aceitador.join();
    std::list<Impl::Atendimento> todos;
    {
        std::lock_guard l(impl_->m);
        todos.swap(impl_->atendimentos);
    }
    for (auto& a : todos) ::shutdown(a.conexao->fd.get(), SHUT_RDWR);
    for (auto& a : todos)
        if (a.thread.joinable()) a.thread.join();
}

}  // namespace zelvio
