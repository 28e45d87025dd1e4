/*
 * Runs serve mode's HTTP server on 127.0.0.1. A pre-routing check refuses any request whose Host
 * or Origin is not local, and token-checked POST routes decode arguments and block on the
 * dispatcher for the reply. Other routes report the WebSocket channel's port, stream host events,
 * or serve embedded assets. abrir picks the token, registers routes, binds the port and opens the
 * channel; iniciar starts the channel and the listening thread; parar wakes event streams, stops
 * the server, then the channel. Events from emitir pass through a bounded, numbered queue that
 * each stream reads with its own cursor.
 */
#include "serve/servir.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "app/assets.hpp"
#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "serve/canal.hpp"

namespace zelvio {

std::string token_aleatorio() {
    // 16 random bytes become 32 lowercase hex digits, high nibble first: byte 0xa7 gives "a7".
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) std::abort();  // no random source: nothing safe to serve
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (auto c : b) {
        t += hex[c >> 4];
        t += hex[c & 15];
    }
    return t;
}

namespace {

// Passed to set_payload_max_length; the same 512 MiB as the channel's message limit.
constexpr std::size_t corpo_maximo = 512u * 1024 * 1024;

// Fan-out of host events to the open event streams.
class Eventos {
public:
    // A new stream starts its cursor here, so it receives only events published after it opened.
    std::uint64_t ultimo() {
        std::lock_guard l(m_);
        return seq_;
    }
    void publicar(std::string linha) {
        {
            std::lock_guard l(m_);
            // Numbers start at 1 and rise by one per event. Only the newest 256 are kept, so a
            // stream further behind gets only those still queued.
            fila_.push_back({++seq_, std::move(linha)});
            while (fila_.size() > 256) fila_.pop_front();
        }
        cv_.notify_all();
    }
    // Waits up to `espera` for events after `desde`; returns them and the new cursor.
    std::vector<std::string> esperar(std::uint64_t& desde, std::chrono::milliseconds espera, const std::atomic<bool>& parar) {
        // Returns early when parar is set or a newer event exists, otherwise after espera. Every
        // kept event numbered above desde is returned in order and desde jumps to seq_. With desde
        // 5 and events 6 and 7 kept, both come back and desde becomes 7; a timeout with nothing
        // new returns an empty vector.
        std::unique_lock l(m_);
        cv_.wait_for(l, espera, [&] { return parar.load() || seq_ > desde; });
        std::vector<std::string> out;
        for (auto& [n, linha] : fila_)
            if (n > desde) out.push_back(linha);
        desde = seq_;
        return out;
    }
    // Wakes every waiting stream so it rechecks its stop flag.
    void acordar() { cv_.notify_all(); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<std::uint64_t, std::string>> fila_;
    std::uint64_t seq_ = 0;
};

void responder_json(httplib::Response& res, int status, const Json& corpo) {
    res.status = status;
    // The replace handler substitutes invalid UTF-8 instead of throwing while dumping.
    res.set_content(corpo.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void responder_erro(httplib::Response& res, int status, const std::string& texto) {
    responder_json(res, status, Json{{"erro", texto}});
}

}  // namespace

struct ServidorLocal::Impl {
    Despachante& despachante;
    httplib::Server http;
    std::string token;
    // The bound port, set in abrir; Host and Origin must both name it.
    int porta = 0;
    std::thread thread;
    Eventos eventos;
    // Read by every event stream between waits.
    std::atomic<bool> parando{false};
    std::unique_ptr<CanalWebSocket> canal;  // opened with the port, see serve/canal.hpp

    explicit Impl(Despachante& d) : despachante(d) {}

    bool host_permitido(const httplib::Request& req) const {
        // Unlike the channel, HTTP uses its own port for both Host and Origin.
        const auto p = static_cast<std::uint16_t>(porta);
        const auto origem = req.has_header("Origin") ? std::optional(req.get_header_value("Origin")) : std::nullopt;
        return chamada_local(req.get_header_value("Host"), origem, p, p);
    }

    bool autorizado(const httplib::Request& req) const {
        auto a = req.get_header_value("Authorization");
        const std::string esperado = "Bearer " + token;
        // The header must equal "Bearer <token>" exactly. Length is checked first because
        // CRYPTO_memcmp compares a fixed count of bytes, and it runs over that whole count
        // wherever they differ.
        return a.size() == esperado.size() && CRYPTO_memcmp(a.data(), esperado.data(), a.size()) == 0;
    }

    // Runs on a pool thread and blocks it until the dispatcher calls back. The promise lives on
    // this stack, which holds up because futura.get waits for set_value before returning. An Ok
    // reply's body is the bare value text, with no id envelope.
    void invocar(const std::string& comando, const httplib::Request& req, httplib::Response& res) {
        if (!autorizado(req)) return responder_erro(res, 401, "não autorizado");
        // Byte-array arguments are scanned straight from the text (see bridge/leitura.cpp).
        auto args = ler_argumentos(req.body, TabelaDeComandos::global().procurar(comando));
        if (!args) return responder_erro(res, 400, "corpo da requisição não é JSON");
        if (!args->objeto.is_object()) return responder_erro(res, 400, "corpo da requisição não é um objeto JSON");
        std::promise<RespostaDeComando> prometida;
        auto futura = prometida.get_future();
        despachante.chamar(comando, std::move(*args), Despachante::Origem::OutraThread,
                           [&prometida](RespostaDeComando r) { prometida.set_value(std::move(r)); });
        auto r = futura.get();
        switch (r.tipo) {
        case Resposta::Ok:
            res.status = 200;
            return res.set_content(r.texto_do_valor(), "application/json");
        case Resposta::Erro: return responder_erro(res, 400, r.erro);
        case Resposta::NaoEncontrado: return responder_erro(res, 404, r.erro);
        }
    }

    void rotas() {
        http.set_payload_max_length(corpo_maximo);
        // Each call holds its connection until the reply; event streams hold one each.
        http.new_task_queue = [] { return new httplib::ThreadPool(64); };
        // Small request/answer pairs: without this, Nagle + delayed ACK add ~40 ms a call.
        http.set_tcp_nodelay(true);
        // The page reuses its connections; the library's default closes one every 5 calls.
        http.set_keep_alive_max_count(10000);
        // Runs before every route, assets and events included, so a foreign Host or Origin is
        // refused before any token check.
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // Which of two Host headers counts depends on who reads them: refuse both.
            if (req.get_header_value_count("Host") > 1) {
                responder_erro(res, 400, "mais de um cabeçalho Host");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!host_permitido(req)) {
                responder_erro(res, 403, "origem não permitida");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http.Post(R"(/__host/invoke/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The command name is the raw path segment; any characters but '/' pass.
            invocar(req.matches[1], req, res);
        });
        http.Post(R"(/__host/plugin/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            // Both segments are combined by nome_de_plugin into one command name for the
            // dispatcher.
            invocar(nome_de_plugin(req.matches[1].str(), req.matches[2].str()), req, res);
        });
        // Where the page's WebSocket channel listens (an addition: the routes above stay the contract).
        http.Get("/__host/canal", [this](const httplib::Request& req, httplib::Response& res) {
            if (!autorizado(req)) return responder_erro(res, 401, "não autorizado");
            // canal is null when CanalWebSocket::abrir failed; the 404 leaves the page on the HTTP
            // routes.
            if (!canal) return responder_erro(res, 404, "canal indisponível");
            responder_json(res, 200, Json{{"porta", canal->porta()}});
        });
        http.Get("/__host/events", [this](const httplib::Request& req, httplib::Response& res) {
            // EventSource cannot send headers: the token may come in the query.
            bool ok = autorizado(req);
            // The query token is tried only when the header check fails, with the same
            // length-first CRYPTO_memcmp comparison.
            if (!ok && req.has_param("token")) {
                auto t = req.get_param_value("token");
                ok = t.size() == token.size() && CRYPTO_memcmp(t.data(), token.data(), t.size()) == 0;
            }
            if (!ok) return responder_erro(res, 401, "não autorizado");
            // Shared with the provider lambda, which the library calls once per chunk, so the
            // cursor persists across chunks of one stream.
            auto cursor = std::make_shared<std::uint64_t>(eventos.ultimo());
            res.set_header("Cache-Control", "no-cache");
            // Each call waits up to 15 s. With no events it writes an SSE comment as a ping, so a
            // closed connection shows up as a failed write; returning false ends the stream.
            res.set_chunked_content_provider("text/event-stream", [this, cursor](size_t, httplib::DataSink& sink) {
                if (parando) return false;
                auto linhas = eventos.esperar(*cursor, std::chrono::seconds(15), parando);
                if (parando) return false;
                if (linhas.empty()) {
                    static const std::string ping = ": ping\n\n";
                    return sink.write(ping.data(), ping.size());
                }
                for (auto& l : linhas)
                    if (!sink.write(l.data(), l.size())) return false;
                return true;
            });
        });
        // Registered after the specific routes, which match first; any other POST gets 404.
        http.Post(".*", [](const httplib::Request&, httplib::Response& res) { responder_erro(res, 404, "rota desconhecida"); });
        http.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            // This one path returns contexto().implantacao.publica() as JSON; every other path is
            // looked up among the embedded assets.
            if (req.path == "/implantacao.json") return responder_json(res, 200, contexto().implantacao.publica());
            const Asset* a = procurar_asset(req.path);
            if (!a) {
                res.status = 404;
                res.set_content("não encontrado", "text/plain; charset=utf-8");
                return;
            }
            res.set_header("Cache-Control", "no-cache");
            res.set_content(reinterpret_cast<const char*>(a->dados), a->tamanho, std::string(a->tipo));
        });
    }
};

ServidorLocal::ServidorLocal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServidorLocal::~ServidorLocal() { parar(); }

Resultado<std::unique_ptr<ServidorLocal>> ServidorLocal::abrir(const OpcoesServir& opcoes, Despachante& despachante) {
    auto impl = std::make_unique<Impl>(despachante);
    // An empty token in the options means a random one.
    impl->token = opcoes.token.empty() ? token_aleatorio() : opcoes.token;
    impl->rotas();
    if (opcoes.porta == 0) {
        // Port 0 asks for any free port; a non-positive result means the bind failed.
        impl->porta = impl->http.bind_to_any_port("127.0.0.1");
        if (impl->porta <= 0) return erro("não foi possível abrir uma porta em 127.0.0.1");
    } else {
        if (!impl->http.bind_to_port("127.0.0.1", opcoes.porta))
            return erro("não foi possível abrir a porta " + std::to_string(opcoes.porta) + " em 127.0.0.1");
        impl->porta = opcoes.porta;
    }
    // Without the channel the page keeps using the HTTP routes.
    if (auto c = CanalWebSocket::abrir(static_cast<std::uint16_t>(impl->porta), impl->token, impl->despachante)) impl->canal = std::move(*c);
    return std::unique_ptr<ServidorLocal>(new ServidorLocal(std::move(impl)));
}

std::uint16_t ServidorLocal::porta() const { return static_cast<std::uint16_t>(impl_->porta); }
const std::string& ServidorLocal::token() const { return impl_->token; }
std::string ServidorLocal::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->porta) + "/?token=" + impl_->token;
}

void ServidorLocal::iniciar() {
    if (impl_->canal) impl_->canal->iniciar();
    // The thread captures this and runs until http.stop; parar joins it.
    impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
}

void ServidorLocal::parar() {
    if (!impl_) return;
    // Set before waking the streams so each returns false at its next check and frees its pool
    // thread.
    impl_->parando = true;
    impl_->eventos.acordar();
    // A stop that comes before the listening thread is in its loop would be lost and the
    // join below would wait for ever: wait (briefly) for the loop to be running first.
    if (impl_->thread.joinable())
        for (int i = 0; i < 2000 && !impl_->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    if (impl_->canal) impl_->canal->parar();
}

void ServidorLocal::emitir(const std::string& evento, const Json& dados) {
    auto payload = Json{{"evento", evento}, {"dados", dados}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    // One SSE record: an event line, a data line with the JSON, and a blank line ending it.
    impl_->eventos.publicar("event: " + evento + "\ndata: " + payload + "\n\n");
}

}  // namespace zelvio
