#pragma once
// The narrow interface every OS backend implements (one file per OS): one window with
// the embedded web UI, the page bridge, the UI thread and window requests.
#include <functional>
#include <string>
#include <string_view>

#include "bridge/despacho.hpp"
#include "bridge/resultado.hpp"

namespace zelvio::plataforma {

struct Janela {
    std::string rotulo;
    std::string titulo;
    int largura = 0;
    int altura = 0;
};

// Called on the UI thread with the text of each page call, {"comando", "argumentos"}.
using AoChamar = std::function<void(std::string_view mensagem, Responder responder)>;

// True when a display is there to open a window on.
bool ha_tela();

// Builds the window, loads "index.html" from the embedded assets and runs the event
// loop until the last window closes or `sair` is called. Returns the exit status.
int rodar(const Janela& janela, AoChamar ao_chamar);

// Runs a task on the UI thread. Safe from any thread.
void postar(std::function<void()> tarefa);

// Ends the event loop with this status.
void sair(int codigo);

// A window request ("unminimize", "show", "set_focus", "set_size", ...) on window
// `rotulo`; runs on the UI thread. Fails when the window is missing.
Resultado<Json> pedido_de_janela(const std::string& rotulo, const std::string& pedido, const Json& args);

// Sends an event to the page.
void emitir(const std::string& evento, const Json& dados);

}  // namespace zelvio::plataforma
