#pragma once
// Serve mode's fast lane: the same bridge calls over one WebSocket per page. A browser
// pays several milliseconds of request machinery for every fetch, even on loopback; a
// message on an open socket costs well under one. The HTTP routes stay the contract;
// the page moves its calls here once the socket is open.
//
// The channel listens on its own port of 127.0.0.1 (the HTTP library cannot hand a
// connection over for an upgrade). The page learns the port from GET /__host/canal.
// A handshake needs the serve token in the query, a Host of this port and, when an
// Origin is sent, the serve mode's own origin.
//
// The WebSocket protocol itself (framing, masking, fragments, control frames, limits)
// is the Boost.Beast library's. Messages are text frames. A call is {"id": n, "comando": name, "argumentos": {...}}
// (plugin commands named "plugin:<plugin>|<command>"); its reply is {"id": n, "ok": value}
// or {"id": n, "erro": text, "status": 400|404}. Replies may come out of order.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/despacho.hpp"

namespace zelvio {

class CanalWebSocket {
public:
    // Binds a free port on 127.0.0.1. `porta_http` is the serve mode's port (its origin).
    static Resultado<std::unique_ptr<CanalWebSocket>> abrir(std::uint16_t porta_http, std::string token, Despachante& despachante);
    ~CanalWebSocket();

    std::uint16_t porta() const;
    void iniciar();  // accepts connections on a thread of its own
    void parar();    // closes every connection and waits for their threads

    struct Impl;

private:
    explicit CanalWebSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Who may reach serve mode, over HTTP or the channel: a Host of 127.0.0.1 or localhost at
// `porta` and, when an Origin is sent, the serve mode's page (at `porta_da_pagina`).
bool chamada_local(std::string_view host, const std::optional<std::string>& origem, std::uint16_t porta,
                   std::uint16_t porta_da_pagina);

}  // namespace zelvio
