/*
 * Turns a command name and its arguments into exactly one RespostaDeComando, handed to the
 * caller's Responder. chamar looks the name up in the global table and decodes the arguments.
 * despachar then either replies at once with the decoding error or runs the handler as the
 * command's Execucao says: on the spot, posted to the UI loop, or posted to one of two pools.
 * executar converts results and exceptions into replies, and the RespostaDeComando methods write
 * the reply's JSON text.
 */
#include "bridge/despacho.hpp"

#include <exception>

#include "bridge/comandos.hpp"
#include "bridge/pool.hpp"

namespace zelvio {

std::string erro_comando_desconhecido(const std::string& comando) {
    return "comando " + comando + " não encontrado";
}

void RespostaDeComando::escrever_valor(std::string& out) const {
    // Text from an escreve handler is appended as written. Otherwise the value is dumped
    // compactly, with invalid UTF-8 replaced instead of making the dump throw.
    if (!escrito.empty()) {
        out += escrito;
        return;
    }
    out += valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string RespostaDeComando::texto_do_valor() const {
    std::string out;
    escrever_valor(out);
    return out;
}

// For example, id 7 and value [1,2] give {"id":7,"ok":[1,2]}. The reservation covers written text
// plus the envelope characters.
std::string RespostaDeComando::envelope_ok(const Json* id) const {
    std::string out;
    out.reserve(escrito.size() + 64);
    out += '{';
    if (id) {
        out += "\"id\":";
        out += id->dump();
        out += ',';
    }
    out += "\"ok\":";
    escrever_valor(out);
    out += '}';
    return out;
}

Despachante::Despachante(PostarNaUi postar_na_ui) : postar_na_ui_(std::move(postar_na_ui)) {}

namespace {

RespostaDeComando para_resposta(Resultado<Json> r) {
    // Erro leaves valor null and carries the handler's message.
    if (r) return {Resposta::Ok, std::move(*r), {}};
    return {Resposta::Erro, nullptr, std::move(r.error())};
}

RespostaDeComando para_resposta(Resultado<JsonEscrito> r) {
    if (!r) return {Resposta::Erro, nullptr, std::move(r.error())};
    // The text goes into escrito, and valor stays null, so escrever_valor prefers it.
    return {Resposta::Ok, nullptr, {}, std::move(r->texto)};
}

// Runs a handler so that nothing escapes: a throw becomes the command's lost-job text.
RespostaDeComando executar(const Comando& c, const Args& args) {
    try {
        // escreve takes precedence whenever it is set.
        if (c.escreve) return para_resposta(c.escreve(args));
        return para_resposta(c.handler(args));
    } catch (const std::exception& e) {
        // For example, a thrown runtime_error("x") gives "tarefa perdida: x" with the default
        // prefix.
        return {Resposta::Erro, nullptr, c.erro_job_perdido + e.what()};
    } catch (...) {
        return {Resposta::Erro, nullptr, c.erro_job_perdido + "erro desconhecido"};
    }
}

}  // namespace

void Despachante::chamar(const std::string& nome, const Json& argumentos, Origem origem, Responder responder) {
    const Comando* c = TabelaDeComandos::global().procurar(nome);
    if (!c) {
        // A missing command replies NaoEncontrado rather than Erro, with "comando X não
        // encontrado".
        responder({Resposta::NaoEncontrado, nullptr, erro_comando_desconhecido(nome)});
        return;
    }
    despachar(*c, decodificar_argumentos(*c, argumentos), origem, std::move(responder));
}

void Despachante::chamar(const std::string& nome, ArgumentosLidos argumentos, Origem origem, Responder responder) {
    const Comando* c = TabelaDeComandos::global().procurar(nome);
    if (!c) {
        responder({Resposta::NaoEncontrado, nullptr, erro_comando_desconhecido(nome)});
        return;
    }
    despachar(*c, decodificar_argumentos(*c, std::move(argumentos)), origem, std::move(responder));
}

void Despachante::despachar(const Comando& comando, Resultado<Args> args, Origem origem, Responder responder) {
    const Comando* c = &comando;
    // Decoding errors are answered on the calling thread, before any hop to another thread.
    if (!args) {
        responder({Resposta::Erro, nullptr, std::move(args.error())});
        return;
    }
    switch (c->execucao) {
    case Execucao::Inline:
        // When the caller is already on the UI thread, the reply is given before chamar returns.
        if (origem == Origem::ThreadDaUi) {
            responder(executar(*c, *args));
        } else {
            // c points into the global table; the Args and the responder are moved into the posted
            // task.
            postar_na_ui_([c, a = std::move(*args), responder = std::move(responder)] { responder(executar(*c, a)); });
        }
        return;
    case Execucao::Livre:
        // no hop to another thread: a signature or a digest costs less than waking one
        responder(executar(*c, *args));
        return;
    case Execucao::Worker:
        // The responder runs on the pool thread, so replies from Worker commands arrive off the
        // caller's thread.
        Pool::workers().postar([c, a = std::move(*args), responder = std::move(responder)] { responder(executar(*c, a)); });
        return;
    case Execucao::WorkerBloqueante:
        // The worker's part is only handing over; the blocking pool does the slow work.
        Pool::bloqueante().postar([c, a = std::move(*args), responder = std::move(responder)] { responder(executar(*c, a)); });
        return;
    }
}

void atender_mensagem_da_janela(Despachante& despachante, std::string_view mensagem, Responder responder) {
    auto chamada = ler_chamada(mensagem);
    // Every failure of ler_chamada (not JSON, not an object, no text "comando") gets this same
    // reply.
    if (!chamada) return responder({Resposta::Erro, nullptr, "mensagem inválida da página"});
    // The origin is ThreadDaUi here, so Inline commands run and reply within this call.
    despachante.chamar(chamada->comando, std::move(chamada->argumentos), Despachante::Origem::ThreadDaUi, std::move(responder));
}

}  // namespace zelvio
