#pragma once
// Test support: calls commands through the real table and dispatcher, and makes
// throw-away folders.
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>

#include "app/contexto.hpp"
#include "bridge/despacho.hpp"

namespace zelvio::teste {

// Runs `comando` through decode + dispatch and waits for the reply. Inline commands
// run on the calling thread, as if it were the UI thread.
inline Resultado<Json> chamar(const std::string& comando, const Json& argumentos = Json::object()) {
    static Despachante despachante([](std::function<void()> t) { t(); });
    std::promise<RespostaDeComando> p;
    auto f = p.get_future();
    despachante.chamar(comando, argumentos, Despachante::Origem::ThreadDaUi,
                       [&p](RespostaDeComando r) { p.set_value(std::move(r)); });
    auto r = f.get();
    if (r.tipo == Resposta::Ok) return r.escrito.empty() ? r.valor : Json::parse(r.escrito);
    return erro(r.erro);
}

// A fresh folder removed at the end of the scope.
class PastaTemporaria {
public:
    PastaTemporaria() {
        std::random_device rd;
        caminho_ = std::filesystem::temp_directory_path() / ("zelvio-teste-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(caminho_);
    }
    ~PastaTemporaria() {
        std::error_code ec;
        std::filesystem::remove_all(caminho_, ec);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    const std::filesystem::path& caminho() const { return caminho_; }

private:
    std::filesystem::path caminho_;
};

// Points the context's executable (and so the data folder of a non-bundle run) at a
// temporary folder for the life of the object.
class ExecutavelEm {
public:
    explicit ExecutavelEm(const std::filesystem::path& pasta) : antigo_(contexto().executavel), recursos_(contexto().pasta_de_recursos) {
        contexto().executavel = pasta / "zelvio-pdv";
        contexto().pasta_de_recursos = pasta;
    }
    ~ExecutavelEm() {
        contexto().executavel = antigo_;
        contexto().pasta_de_recursos = recursos_;
    }

private:
    std::filesystem::path antigo_, recursos_;
};

}  // namespace zelvio::teste
