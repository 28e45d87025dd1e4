#pragma once
// What host handlers may reach besides their arguments: where the executable lives,
// the deployment settings and the page-event channel. One process-wide instance.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

struct Implantacao {
    std::string api_url;
    std::string tempo_real_url;
    std::string atualizacao_url;
    std::string atualizacao_chave_publica;
    std::string chave_assinatura;
    std::string token_canal;
    std::string senha_suporte_sha256;
    std::string chave_mestra;

    // Reads the deployment settings file (ZELVIO_IMPLANTACAO, else implantacao.json in
    // the resource folder). A missing file gives empty settings: commands that need a
    // value fail then with `exigir`.
    static Resultado<Implantacao> carregar(const std::filesystem::path& pasta_de_recursos);
    static Resultado<Implantacao> de_json(const Json& j);
    // The part the web UI may see: the two URLs.
    Json publica() const;
};

// A secret required by a command: its value, or an error naming the missing setting.
Resultado<std::string> exigir(const std::string& valor, const char* chave);

struct Contexto {
    std::filesystem::path executavel;      // absolute path of the running executable
    std::filesystem::path pasta_de_recursos;  // non-bundle runs: the executable's folder
    Implantacao implantacao;
    std::string identificador = "com.zelvio.pdv";
    // Sends an event to the page (updater progress, second launch, ...).
    std::function<void(const std::string& nome, const Json& dados)> emitir_evento;
    // Window requests; empty in serve mode (there is no window).
    std::function<Resultado<Json>(const std::string& rotulo, const std::string& pedido, const Json& args)> janela;
    // Ends the event loop with a status.
    std::function<void(int)> sair;
    std::vector<std::string> argumentos;  // argv, for a restart
};

// The process's context. Tests may change it before calling handlers.
Contexto& contexto();

}  // namespace zelvio
