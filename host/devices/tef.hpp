#pragma once
// The one TCP connection to the TEF client: connect, send, receive framed messages, close.
// Text goes on the wire as Latin-1.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

struct ConexaoTef {
    int fd = -1;
    std::vector<std::uint8_t> pendente;  // received bytes not yet part of a returned message

    ConexaoTef() = default;
    explicit ConexaoTef(int f) : fd(f) {}
    ConexaoTef(ConexaoTef&& o) noexcept : fd(std::exchange(o.fd, -1)), pendente(std::move(o.pendente)) {}
    ConexaoTef& operator=(ConexaoTef&& o) noexcept;
    ConexaoTef(const ConexaoTef&) = delete;
    ConexaoTef& operator=(const ConexaoTef&) = delete;
    ~ConexaoTef();
};

// Process-wide slot. `envenenado` is set when a command failed (threw) while holding the
// lock; the state may then be half-changed, so every later command refuses to use it.
struct SocketTef {
    std::mutex mutex;
    std::optional<ConexaoTef> conexao;
    bool envenenado = false;
};
SocketTef& socket_tef();

// Every character up to U+00FF becomes its byte; any other becomes '?'.
std::vector<std::uint8_t> para_latin1(std::string_view utf8);
// Every byte becomes the character with the same code point.
std::string de_latin1(const std::uint8_t* bytes, std::size_t tamanho);

// The first message in `pendente` ending at `terminador` (never for an empty terminator);
// on a match `pendente` keeps only what follows the terminator.
std::optional<std::string> mensagem_do_buffer(std::vector<std::uint8_t>& pendente,
                                              const std::vector<std::uint8_t>& terminador);

Resultado<void> tef_conectar(SocketTef& s, const std::string& host, std::uint16_t porta, std::uint64_t timeout_ms);
Resultado<void> tef_enviar(SocketTef& s, const std::string& texto);
Resultado<std::optional<std::string>> tef_receber(SocketTef& s, const std::string& terminador,
                                                  std::uint64_t timeout_ms);
Resultado<void> tef_desconectar(SocketTef& s);

}  // namespace zelvio
