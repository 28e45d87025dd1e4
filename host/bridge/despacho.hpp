#pragma once
// Runs one call: looks the command up, decodes its arguments and runs its handler on
// the UI thread, the worker pool or the blocking pool. Every call gets exactly one reply.
#include <functional>
#include <string>

#include "bridge/comandos.hpp"
#include "bridge/resultado.hpp"

namespace zelvio {

enum class Resposta { Ok, Erro, NaoEncontrado };

struct RespostaDeComando {
    Resposta tipo;
    Json valor;          // when Ok
    std::string erro;    // when Erro or NaoEncontrado
    std::string escrito; // when Ok from a handler that wrote its JSON text (then `valor` is null)

    // Appends the JSON text of the value (invalid UTF-8 replaced) to `out`.
    void escrever_valor(std::string& out) const;
    // The JSON text of the value.
    std::string texto_do_valor() const;
    // The JSON text {"ok": value} (plus "id": id first when given), written once
    // around the value: a large reply of rows is neither copied into an envelope nor
    // copied again.
    std::string envelope_ok(const Json* id = nullptr) const;
};

using Responder = std::function<void(RespostaDeComando)>;
// Runs a task on the UI thread (the platform's event loop, or serve mode's own loop).
using PostarNaUi = std::function<void(std::function<void()>)>;

class Despachante {
public:
    explicit Despachante(PostarNaUi postar_na_ui);
    // `chamar` may be called from any thread; inline handlers run through postar_na_ui
    // (or at once when the caller says it is already on the UI thread).
    enum class Origem { ThreadDaUi, OutraThread };
    void chamar(const std::string& comando, const Json& argumentos, Origem origem, Responder responder);
    // Same, with arguments read from the request text by ler_argumentos.
    void chamar(const std::string& comando, ArgumentosLidos argumentos, Origem origem, Responder responder);

private:
    void despachar(const Comando& c, Resultado<Args> args, Origem origem, Responder responder);
    PostarNaUi postar_na_ui_;
};

// The window's message handler: a call posted by the page as the text of
// {"comando": name, "argumentos": {...}}, read by ler_chamada and run on the UI thread.
void atender_mensagem_da_janela(Despachante& despachante, std::string_view mensagem, Responder responder);

// Texts of an unknown command.
std::string erro_comando_desconhecido(const std::string& comando);

}  // namespace zelvio
