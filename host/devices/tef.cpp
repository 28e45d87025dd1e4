/*
 * Keeps the one TCP connection to the TEF client in a process-wide slot and exposes connect, send,
 * receive and disconnect as bridge commands. Each operation takes the slot's mutex through Trava
 * and refuses to run once the slot is poisoned. Outgoing text is converted to Latin-1 and sent
 * whole. Incoming bytes gather in the connection's pending buffer, and mensagem_do_buffer cuts one
 * message per call at the caller's terminator, so bytes after a terminator wait for the next
 * receive. A connect must come before sending or receiving, and a new connect or a disconnect
 * drops the old connection together with its pending bytes.
 */
#include "devices/tef.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>

#include "bridge/comandos.hpp"
#include "printing/texto.hpp"

namespace zelvio {

// Closes the descriptor this object already holds before taking the other's. The source is left at
// -1, so its destructor closes nothing. The self check keeps a self-move from closing the
// descriptor it would keep.
ConexaoTef& ConexaoTef::operator=(ConexaoTef&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(o.fd, -1);
        pendente = std::move(o.pendente);
    }
    return *this;
}

ConexaoTef::~ConexaoTef() {
    if (fd >= 0) ::close(fd);
}

// A function-local static built on the first call, so every command shares one slot and one mutex.
SocketTef& socket_tef() {
    static SocketTef s;
    return s;
}

namespace {

constexpr const char* nao_conectado = "o TEF não está conectado";

// Holds the slot's lock; a throw while held poisons the slot.
class Trava {
public:
    // Takes the lock first and records how many exceptions are in flight. The destructor can then
    // tell a throw out of this scope from one that was already unwinding when the guard was made.
    explicit Trava(SocketTef& s) : s_(s), guarda_(s.mutex), excecoes_(std::uncaught_exceptions()) {}
    ~Trava() {
        // The destructor body runs before guarda_ is destroyed, so the flag is set while the lock
        // is still held and no other command can reach the half-changed state before it is
        // flagged.
        if (std::uncaught_exceptions() > excecoes_) s_.envenenado = true;
    }
    bool envenenada() const { return s_.envenenado; }

private:
    SocketTef& s_;
    std::lock_guard<std::mutex> guarda_;
    int excecoes_;
};

constexpr const char* trava_envenenada = "poisoned lock: another task failed inside";

std::string erro_do_sistema(int e) { return std::strerror(e); }

std::string endereco(const std::string& host, std::uint16_t porta) { return host + ":" + std::to_string(porta); }

// Connects to one address within `ms` milliseconds; answers errno or 0.
int conectar_com_limite(int fd, const sockaddr* sa, socklen_t len, int ms) {
    // The socket is non-blocking only for the connect, so that poll can bound the wait. The
    // original flags are restored at the end because send and receive rely on blocking calls.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    if (::connect(fd, sa, len) != 0) {
        // EINPROGRESS means the handshake goes on in the background, and an interrupted connect
        // also carries on, so both cases go on to wait until the socket is writable.
        if (errno != EINPROGRESS && errno != EINTR) return errno;
        pollfd p{fd, POLLOUT, 0};
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // The remaining time is recomputed on each pass, so an EINTR does not restart the full
            // wait. A deadline already passed becomes a 0 ms poll rather than a negative, endless
            // one.
            auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
            int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(resta.count(), 0)));
            if (r > 0) break;
            if (r == 0) return ETIMEDOUT;
            if (errno != EINTR) return errno;
        }
        int e = 0;
        socklen_t el = sizeof e;
        // Writability only says the attempt ended; SO_ERROR tells whether it succeeded, for
        // example ECONNREFUSED from a closed port.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &el) != 0) return errno;
        if (e) return e;
    }
    if (::fcntl(fd, F_SETFL, flags) != 0) return errno;
    return 0;
}

}  // namespace

std::vector<std::uint8_t> para_latin1(std::string_view s) {
    std::vector<std::uint8_t> saida;
    saida.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // The loop relies on proximo_caractere advancing i past one decoded character. Example: é
        // (U+00E9) becomes byte 0xE9, and € (U+20AC) becomes '?'.
        char32_t c = proximo_caractere(s, i);
        saida.push_back(c <= 0xFF ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
    }
    return saida;
}

std::string de_latin1(const std::uint8_t* bytes, std::size_t tamanho) {
    std::string s;
    s.reserve(tamanho);
    for (std::size_t i = 0; i < tamanho; ++i) {
        std::uint8_t b = bytes[i];
        if (b < 0x80) {
            s.push_back(static_cast<char>(b));
        } else {
            // Bytes 0x80–0xFF become two-byte UTF-8. Example: 0xE9 gives 0xC3 (0xC0 | 3) followed
            // by 0xA9 (0x80 | 0x29).
            s.push_back(static_cast<char>(0xC0 | (b >> 6)));
            s.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return s;
}

std::optional<std::string> mensagem_do_buffer(std::vector<std::uint8_t>& pendente,
                                              const std::vector<std::uint8_t>& terminador) {
    // std::search with an empty pattern matches at the start, which would yield an empty message
    // on every call without consuming anything.
    if (terminador.empty()) return std::nullopt;
    auto it = std::search(pendente.begin(), pendente.end(), terminador.begin(), terminador.end());
    if (it == pendente.end()) return std::nullopt;
    std::string mensagem = de_latin1(pendente.data(), static_cast<std::size_t>(it - pendente.begin()));
    // Example: pending bytes A B 0x03 C D with terminator 0x03 return "AB" and leave C D for the
    // next call.
    pendente.erase(pendente.begin(), it + static_cast<std::ptrdiff_t>(terminador.size()));
    return mensagem;
}

Resultado<void> tef_conectar(SocketTef& s, const std::string& host, std::uint16_t porta, std::uint64_t timeout_ms) {
    Trava trava(s);
    if (trava.envenenada()) return erro(trava_envenenada);
    s.conexao.reset();  // a failed connect always leaves no connection

    addrinfo dicas{};
    dicas.ai_family = AF_UNSPEC;
    dicas.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    const std::string servico = std::to_string(porta);
    int r = ::getaddrinfo(host.c_str(), servico.c_str(), &dicas, &lista);
    if (r != 0) {
        // For EAI_SYSTEM the reason is in errno; the other codes have their own text.
        std::string texto = r == EAI_SYSTEM ? erro_do_sistema(errno) : ::gai_strerror(r);
        return erro("endereço do TEF inválido (" + endereco(host, porta) + "): " + texto);
    }
    // From here on, every return frees the address list.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guarda(lista, ::freeaddrinfo);
    if (!lista) return erro("endereço do TEF não encontrado: " + endereco(host, porta));

    // Only the first address is tried.
    const addrinfo* a = lista;
    int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) return erro("não conectou ao TEF em " + endereco(host, porta) + ": " + erro_do_sistema(errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The connection object owns fd from now on, so each failing return below closes the socket.
    ConexaoTef conexao(fd);
    // Keeps the wait within poll's int range and at least 1 ms: 0 becomes 1, and anything above
    // INT32_MAX becomes INT32_MAX.
    const int ms = static_cast<int>(std::clamp<std::uint64_t>(timeout_ms, 1, INT32_MAX));
    if (int e = conectar_com_limite(fd, a->ai_addr, a->ai_addrlen, ms))
        return erro("não conectou ao TEF em " + endereco(host, porta) + ": " + erro_do_sistema(e));
    // TCP_NODELAY sends each short message at once instead of holding it back to join later
    // writes. SO_NOSIGPIPE, where it is defined, keeps a write to a closed peer from raising
    // SIGPIPE.
    int um = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
#ifdef SO_NOSIGPIPE
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &um, sizeof um);
#endif
    // The slot is filled only after the connect has succeeded, so on any error it stays empty.
    s.conexao.emplace(std::move(conexao));
    return {};
}

Resultado<void> tef_enviar(SocketTef& s, const std::string& texto) {
    Trava trava(s);
    if (trava.envenenada()) return erro(trava_envenenada);
    if (!s.conexao) return erro(nao_conectado);
    const auto bytes = para_latin1(texto);
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL;  // a closed peer gives EPIPE, not a killed process
#else
    constexpr int flags = 0;
#endif
    std::size_t enviado = 0;
    // send may take only part of the buffer, so the loop resumes at the first unsent byte until
    // all are written; an interrupted call is retried.
    while (enviado < bytes.size()) {
        ssize_t n = ::send(s.conexao->fd, bytes.data() + enviado, bytes.size() - enviado, flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            return erro("falha ao enviar ao TEF: " + erro_do_sistema(errno));
        }
        enviado += static_cast<std::size_t>(n);
    }
    return {};
}

Resultado<std::optional<std::string>> tef_receber(SocketTef& s, const std::string& terminador,
                                                  std::uint64_t timeout_ms) {
    Trava trava(s);
    if (trava.envenenada()) return erro(trava_envenenada);
    if (!s.conexao) return erro(nao_conectado);
    auto& c = *s.conexao;
    const auto term = para_latin1(terminador);
    // A message already buffered by an earlier receive is returned without touching the socket or
    // waiting.
    if (auto m = mensagem_do_buffer(c.pendente, term)) return m;

    // A zero SO_RCVTIMEO means waiting forever, so at least 1 ms is used. Example: 2500 ms gives
    // tv_sec 2 and tv_usec 500000.
    const std::uint64_t ms = std::max<std::uint64_t>(timeout_ms, 1);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(std::min<std::uint64_t>(ms / 1000, INT32_MAX));
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (::setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return erro(erro_do_sistema(errno));

    std::uint8_t buf[8192];
    for (;;) {
        // The time-out bounds each recv call separately, so every chunk that arrives without
        // completing a message starts a fresh wait.
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A time-out is not an error: the answer is no message, and bytes already received
            // stay in pendente for the next call.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT) return std::optional<std::string>{};
            return erro("falha ao receber do TEF: " + erro_do_sistema(errno));
        }
        // A close by the peer is reported as an error. The connection stays in the slot until a
        // disconnect or a new connect replaces it.
        if (n == 0) return erro("o TEF fechou a conexão");
        c.pendente.insert(c.pendente.end(), buf, buf + n);
        if (auto m = mensagem_do_buffer(c.pendente, term)) return m;
    }
}

Resultado<void> tef_desconectar(SocketTef& s) {
    Trava trava(s);
    if (trava.envenenada()) return erro(trava_envenenada);
    // Destroying the connection closes its socket and discards any pending bytes. Disconnecting
    // with nothing connected still succeeds.
    s.conexao.reset();
    return {};
}

namespace {

Resultado<Json> conectar(const Args& a) {
    // Argument positions follow the parameter list in the registry below: host, porta, timeoutMs.
    TRY_VOID(tef_conectar(socket_tef(), a.texto(0), a.porta(1), a.sem_sinal(2)));
    return nullptr;
}

Resultado<Json> enviar(const Args& a) {
    TRY_VOID(tef_enviar(socket_tef(), a.texto(0)));
    return nullptr;
}

Resultado<Json> receber(const Args& a) {
    auto m = TRY(tef_receber(socket_tef(), a.texto(0), a.sem_sinal(1)));
    // An empty result, meaning the receive timed out, reaches the caller as JSON null; a message
    // reaches it as a string.
    if (!m) return nullptr;
    return Json(std::move(*m));
}

Resultado<Json> desconectar(const Args&) {
    TRY_VOID(tef_desconectar(socket_tef()));
    return nullptr;
}

// A receive waits up to its time-out (a second at a time while the customer types on the
// PIN pad) and a connect up to three: on the UI thread that would freeze the window, so
// they run on the blocking pool; the slot's lock keeps them one at a time.
const Registro registro{{
    Comando{"tef_conectar", {{"host", Tipo::Texto}, {"porta", Tipo::Porta}, {"timeoutMs", Tipo::SemSinal}},
            Execucao::WorkerBloqueante, conectar},
    Comando{"tef_enviar", {{"texto", Tipo::Texto}}, Execucao::WorkerBloqueante, enviar},
    Comando{"tef_receber", {{"terminador", Tipo::Texto}, {"timeoutMs", Tipo::SemSinal}}, Execucao::WorkerBloqueante, receber},
    Comando{"tef_desconectar", {}, Execucao::WorkerBloqueante, desconectar},
}};

}  // namespace
}  // namespace zelvio
