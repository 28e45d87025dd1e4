/*
 * Runs the page's WebSocket channel on a loopback port. An accept loop makes one session per
 * connection, and each session reads the HTTP upgrade request itself. It checks the method, Host
 * and Origin, path, token and upgrade headers before handing the request to the WebSocket accept.
 * Each text message is parsed into a call and passed to the dispatcher, and the reply returns
 * through a weak pointer into a per-session queue written one frame at a time on the session's
 * strand. abrir must bind before iniciar starts the accept loop and thread; parar stops the
 * threads first, then closes the acceptor and any sessions still alive.
 */
#include "serve/canal.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/comandos.hpp"
#include "files/texto.hpp"
#include "security/cripto.hpp"

namespace zelvio {

bool chamada_local(std::string_view host, const std::optional<std::string>& origem, std::uint16_t porta,
                   std::uint16_t porta_da_pagina) {
    const std::string p = ":" + std::to_string(porta), o = ":" + std::to_string(porta_da_pagina);
    if (host != "127.0.0.1" + p && host != "localhost" + p) return false;
    return !origem || *origem == "http://127.0.0.1" + o || *origem == "http://localhost" + o;
}

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Passed to read_message_max, so one incoming message may be up to 512 MiB.
constexpr std::size_t mensagem_maxima = 512u * 1024 * 1024;
// Cap on the upgrade request's headers; going past it ends the session without a reply (see
// ao_ler_pedido).
constexpr std::uint32_t cabecalho_maximo = 16 * 1024;
// Bounds both the wait for the upgrade request and, later, the WebSocket handshake.
constexpr auto espera_do_aperto = std::chrono::seconds(10);
// One thread: a page's messages are taken in order on its strand anyway, and the slow
// commands run on the worker pools; more threads here only woke each other on every call.
constexpr int threads_do_canal = 1;

std::string minusculas(std::string_view s) {
    std::string r(s);
    std::ranges::transform(r, r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

// Splits on commas and compares each item, passed through texto::aparar and lowercased, with
// palavra, so palavra must already be lowercase. For example "keep-alive, Upgrade" yields
// "keep-alive" then "upgrade" and returns true.
bool contem_palavra(std::string_view lista, std::string_view palavra) {
    std::size_t i = 0;
    while (i <= lista.size()) {
        auto j = lista.find(',', i);
        if (j == std::string_view::npos) j = lista.size();
        if (minusculas(texto::aparar(lista.substr(i, j - i))) == palavra) return true;
        i = j + 1;
    }
    return false;
}

// The value of `nome` in the query of a request target, as sent (no decoding: the token is hex).
std::optional<std::string> parametro(std::string_view alvo, std::string_view nome) {
    // Returns the value of the first pair whose key matches exactly; pairs with no '=' are
    // skipped. For example "/__host/canal?a=1&token=ff" with nome "token" gives "ff", and "token="
    // gives an empty string, not nullopt.
    const auto q = alvo.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    const std::string_view consulta = alvo.substr(q + 1);
    std::size_t i = 0;
    while (i <= consulta.size()) {
        auto j = consulta.find('&', i);
        if (j == std::string_view::npos) j = consulta.size();
        const auto par = consulta.substr(i, j - i);
        const auto igual = par.find('=');
        if (igual != std::string_view::npos && par.substr(0, igual) == nome) return std::string(par.substr(igual + 1));
        i = j + 1;
    }
    return std::nullopt;
}

std::optional<std::string> cabecalho(const http::request<http::empty_body>& req, http::field campo) {
    auto it = req.find(campo);
    if (it == req.end()) return std::nullopt;
    return std::string(it->value());
}

// Ok replies go through envelope_ok with the call's id. Every other kind becomes an id/erro/status
// object, with 404 for NaoEncontrado and 400 for the rest. The replace handler substitutes invalid
// UTF-8 in the text instead of throwing during dump.
std::string resposta_texto(const Json& id, const RespostaDeComando& r) {
    if (r.tipo == Resposta::Ok) return r.envelope_ok(&id);
    return Json{{"id", id}, {"erro", r.erro}, {"status", r.tipo == Resposta::NaoEncontrado ? 404 : 400}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
}

// One page's socket: the HTTP upgrade, then messages until either side ends it. Every
// step runs on the session's strand; replies from pool threads are posted to it.
class SessaoDoCanal : public std::enable_shared_from_this<SessaoDoCanal> {
public:
    // The socket comes bound to a strand made in aceitar, so every handler of this stream runs
    // serialized.
    SessaoDoCanal(tcp::socket socket, CanalWebSocket::Impl& canal) : ws_(std::move(socket)), canal_(canal) {}

    void iniciar();
    void enviar(std::string texto) {
        // dispatch: a reply made on this session's strand (a command run in place) is
        // written at once, without waking another thread for it
        net::dispatch(ws_.get_executor(), [self = shared_from_this(), texto = std::move(texto)]() mutable {
            self->fila_.push_back(std::move(texto));
            // A size of one means no write was in flight, so this push starts the write chain;
            // otherwise escrever's completion reaches this entry later.
            if (self->fila_.size() == 1) self->escrever();
        });
    }
    // Errors from shutdown and close are ignored; parar calls this only after the io_context
    // threads have joined.
    void fechar_socket() {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    void ao_ler_pedido(beast::error_code ec);
    void recusar(http::status status, const std::string& erro);
    void ler();
    void escrever();

    // The tcp_stream layer is used directly for the upgrade read and for refusals, before any
    // WebSocket accept.
    websocket::stream<beast::tcp_stream> ws_;
    CanalWebSocket::Impl& canal_;
    // Holds first the upgrade request bytes, then each incoming message; it is emptied after every
    // message.
    beast::flat_buffer buffer_;
    // Emplaced in iniciar; holds the upgrade request that ao_ler_pedido checks and passes to
    // async_accept.
    std::optional<http::request_parser<http::empty_body>> parser_;
    // A member so the refusal response outlives the async_write that sends it.
    std::shared_ptr<http::response<http::string_body>> recusa_;
    std::deque<std::string> fila_;  // replies waiting; the front one is being written
};

}  // namespace

// Shared by the accept loop and every session: the expected token, the serve-mode port used as the
// allowed Origin, and this channel's own port used as the allowed Host.
struct CanalWebSocket::Impl {
    Despachante& despachante;
    std::string token;
    std::uint16_t porta_http = 0;
    std::uint16_t porta = 0;
    // The concurrency hint equals the number of threads iniciar starts.
    net::io_context ioc{threads_do_canal};
    tcp::acceptor aceitador{ioc};
    std::vector<std::thread> threads;
    std::atomic<bool> parando{false};
    // Guards sessoes, which the accept handler and parar both touch.
    std::mutex m;
    std::vector<std::weak_ptr<SessaoDoCanal>> sessoes;  // to end them when the channel stops

    explicit Impl(Despachante& d) : despachante(d) {}

    void aceitar() {
        // Each accepted socket gets its own strand, so one session's handlers never overlap while
        // different sessions can run independently.
        aceitador.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            // An aborted accept (acceptor closed) or a stop ends the loop; any other error only
            // skips this connection.
            if (ec == net::error::operation_aborted || parando) return;
            if (!ec) {
                beast::error_code ignorado;
                socket.set_option(tcp::no_delay(true), ignorado);
                auto s = std::make_shared<SessaoDoCanal>(std::move(socket), *this);
                {
                    std::lock_guard l(m);
                    // Expired entries are pruned on each accept, so the list holds only recently
                    // live sessions.
                    std::erase_if(sessoes, [](const auto& w) { return w.expired(); });
                    sessoes.push_back(s);
                }
                s->iniciar();
            }
            // Re-arms the accept for the next connection.
            aceitar();
        });
    }

    bool autorizado(std::string_view alvo) const {
        // A missing token parameter is compared as an empty string.
        return cripto::iguais_em_tempo_constante(cripto::bytes_de(parametro(alvo, "token").value_or("")), cripto::bytes_de(token));
    }

    // Runs on the session's strand. Text that ler_chamada rejects gets an error reply with a null
    // id, and arguments that are not a JSON object get one under the call's id. Otherwise the call
    // goes to the dispatcher marked OutraThread, and replies may arrive in any order.
    void chamar(const std::shared_ptr<SessaoDoCanal>& sessao, std::string_view texto) {
        auto chamada = ler_chamada(texto);
        if (!chamada) return sessao->enviar(resposta_texto(nullptr, {Resposta::Erro, nullptr, "mensagem inválida da página"}));
        Json id = chamada->id;
        if (!chamada->argumentos.objeto.is_object())
            return sessao->enviar(resposta_texto(id, {Resposta::Erro, nullptr, "corpo da requisição não é um objeto JSON"}));
        // Weak, so a pending command does not keep an ended session and its socket alive; a reply
        // for a gone session is dropped.
        std::weak_ptr<SessaoDoCanal> fraca = sessao;
        despachante.chamar(chamada->comando, std::move(chamada->argumentos), Despachante::Origem::OutraThread,
                           [fraca, id](RespostaDeComando r) {
                               if (auto viva = fraca.lock()) viva->enviar(resposta_texto(id, r));
                           });
    }
};

// A fresh parser per session: headers capped at cabecalho_maximo, body limit 0 so any request
// carrying a body fails the read, and a deadline on the TCP layer.
void SessaoDoCanal::iniciar() {
    parser_.emplace();
    parser_->header_limit(cabecalho_maximo);
    parser_->body_limit(0);
    beast::get_lowest_layer(ws_).expires_after(espera_do_aperto);
    http::async_read(beast::get_lowest_layer(ws_), buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->ao_ler_pedido(ec); });
}

void SessaoDoCanal::recusar(http::status status, const std::string& erro) {
    // Version 11 is HTTP/1.1. After the write only the send side is shut down, and no further read
    // is started on this session.
    recusa_ = std::make_shared<http::response<http::string_body>>(status, 11);
    recusa_->set(http::field::content_type, "application/json");
    recusa_->keep_alive(false);
    recusa_->body() = Json{{"erro", erro}}.dump();
    recusa_->prepare_payload();
    http::async_write(beast::get_lowest_layer(ws_), *recusa_, [self = shared_from_this()](beast::error_code, std::size_t) {
        beast::error_code ec;
        beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_send, ec);
    });
}

void SessaoDoCanal::ao_ler_pedido(beast::error_code ec) {
    // End of stream, the deadline and an oversized header end the session with no response; any
    // other read error gets a 400.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == http::error::header_limit) return;
    if (ec) return recusar(http::status::bad_request, "pedido inválido");
    const auto& req = parser_->get();
    if (req.method() != http::verb::get) return recusar(http::status::bad_request, "pedido inválido");
    // Which of two Host headers counts depends on who reads them: refuse both.
    if (req.count(http::field::host) > 1) return recusar(http::status::bad_request, "mais de um cabeçalho Host");
    // Host must name this channel's own port, while Origin must name the serve mode's page port.
    if (!chamada_local(cabecalho(req, http::field::host).value_or(""), cabecalho(req, http::field::origin), canal_.porta,
                       canal_.porta_http))
        return recusar(http::status::forbidden, "origem não permitida");
    const std::string_view alvo(req.target().data(), req.target().size());
    // Only the part before '?' is compared, so "/__host/canal?token=..." matches.
    if (alvo.substr(0, alvo.find('?')) != "/__host/canal") return recusar(http::status::not_found, "rota desconhecida");
    if (!canal_.autorizado(alvo)) return recusar(http::status::unauthorized, "não autorizado");
    // The Upgrade value is matched case-insensitively, Connection as a comma list, the version
    // exactly "13", and the key only for being non-empty. A malformed upgrade thus gets the same
    // JSON refusal as the other checks.
    if (minusculas(cabecalho(req, http::field::upgrade).value_or("")) != "websocket" ||
        !contem_palavra(cabecalho(req, http::field::connection).value_or(""), "upgrade") ||
        cabecalho(req, http::field::sec_websocket_version).value_or("") != "13" ||
        cabecalho(req, http::field::sec_websocket_key).value_or("").empty())
        return recusar(http::status::bad_request, "pedido de WebSocket inválido");

    // The TCP deadline is cleared in favour of the stream's own timeouts: handshake bounded, no
    // idle timeout and no pings, so an idle page keeps its socket open.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout limites{};
    limites.handshake_timeout = espera_do_aperto;
    limites.idle_timeout = websocket::stream_base::none();
    limites.keep_alive_pings = false;
    ws_.set_option(limites);
    // The library names itself in a Server header unless one is set.
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& r) { r.set(http::field::server, "zelvio-pdv"); }));
    ws_.read_message_max(mensagem_maxima);
    ws_.auto_fragment(false);  // one reply, one frame
    // A failed handshake just ends the session; on success the message loop starts.
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->ler();
    });
}

void SessaoDoCanal::ler() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        // A close from the page is answered by the library; any error ends the session,
        // and with it the socket.
        if (ec) return;
        const auto dados = self->buffer_.cdata();
        // The view points into buffer_, which is emptied right after, so chamar must copy whatever
        // it keeps.
        self->canal_.chamar(self, std::string_view(static_cast<const char*>(dados.data()), dados.size()));
        self->buffer_.consume(self->buffer_.size());
        // The next read starts only after this message was handed off, so a page's calls reach the
        // dispatcher in arrival order.
        self->ler();
    });
}

void SessaoDoCanal::escrever() {
    ws_.text(true);
    // The front string stays in fila_ until the write completes, keeping the buffer valid while
    // async_write uses it.
    ws_.async_write(net::buffer(fila_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // On error the pending replies are dropped and the chain stops. A later enviar finds
            // the queue at size one and starts writing again.
            self->fila_.clear();
            return;
        }
        self->fila_.pop_front();
        if (!self->fila_.empty()) self->escrever();
    });
}

CanalWebSocket::CanalWebSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CanalWebSocket::~CanalWebSocket() { parar(); }

Resultado<std::unique_ptr<CanalWebSocket>> CanalWebSocket::abrir(std::uint16_t porta_http, std::string token, Despachante& despachante) {
    auto impl = std::make_unique<Impl>(despachante);
    impl->token = std::move(token);
    impl->porta_http = porta_http;
    beast::error_code ec;
    const tcp::endpoint local(net::ip::address_v4::loopback(), 0);
    impl->aceitador.open(local.protocol(), ec);
    if (!ec) impl->aceitador.bind(local, ec);
    if (!ec) impl->aceitador.listen(64, ec);
    if (ec) return erro("não foi possível abrir o canal da página em 127.0.0.1");
    impl->porta = impl->aceitador.local_endpoint(ec).port();
    if (ec) return erro("não foi possível abrir o canal da página em 127.0.0.1");
    return std::unique_ptr<CanalWebSocket>(new CanalWebSocket(std::move(impl)));
}

std::uint16_t CanalWebSocket::porta() const { return impl_->porta; }

void CanalWebSocket::iniciar() {
    impl_->aceitar();
    // The threads capture this, so parar, also run by the destructor, joins them before the object
    // goes.
    for (int i = 0; i < threads_do_canal; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void CanalWebSocket::parar() {
    // exchange lets only the first call proceed; the destructor's call after an explicit parar
    // returns here.
    if (!impl_ || impl_->parando.exchange(true)) return;
    // stop makes run return in every thread even with operations still pending.
    impl_->ioc.stop();
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    // No handler runs any more: the sockets can be closed from here.
    beast::error_code ec;
    impl_->aceitador.close(ec);
    // Sessions still referenced by handlers left in the stopped io_context have their sockets shut
    // down and closed here.
    std::lock_guard l(impl_->m);
    for (auto& w : impl_->sessoes)
        if (auto s = w.lock()) s->fechar_socket();
}

}  // namespace zelvio
