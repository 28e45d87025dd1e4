#pragma once
// Serve mode: the web UI and the bridge over HTTP on 127.0.0.1, no window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/despacho.hpp"

namespace zelvio {

struct OpcoesServir {
    std::uint16_t porta = 0;  // 0 = a free port
    std::string token;        // empty = random 32 hex digits
};

class ServidorLocal {
public:
    // Binds 127.0.0.1 only. Fails with the socket error text.
    static Resultado<std::unique_ptr<ServidorLocal>> abrir(const OpcoesServir& opcoes, Despachante& despachante);
    ~ServidorLocal();

    std::uint16_t porta() const;
    const std::string& token() const;
    std::string url() const;  // http://127.0.0.1:<porta>/?token=<token>

    // Runs the server on its own thread.
    void iniciar();
    void parar();
    // Host-to-page events, delivered to every open /__host/events stream.
    void emitir(const std::string& evento, const Json& dados);

private:
    struct Impl;
    explicit ServidorLocal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

std::string token_aleatorio();

}  // namespace zelvio
