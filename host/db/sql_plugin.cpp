/*
 * Keeps one shared connection per database URL in a process-wide map, each connection with its own
 * mutex. sql_load opens a connection outside the map lock and then inserts it. select and execute
 * look the connection up under the map lock, then hold only the connection's mutex while the
 * statement runs. sql_close takes entries out of the map first and then closes each one under its
 * mutex. A lookup hands out a shared_ptr copy, so a caller that raced a close finds an empty
 * conexao rather than a freed one.
 */
#include "db/sql_plugin.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "bridge/comandos.hpp"
#include "db/sqlite.hpp"

namespace zelvio::banco {

namespace {

// One pooled connection per URL; its mutex serialises the statements on it.
struct ConexaoDoPlugin {
    // Held for the whole statement, so calls on one URL run one at a time.
    std::mutex mutex;
    Conexao conexao;
};

struct Conexoes {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ConexaoDoPlugin>> por_url;
};

Conexoes& conexoes() {
    // A function-local static is initialised once, thread-safely, on first use.
    static Conexoes c;
    return c;
}

// The copied shared_ptr keeps the entry alive even if sql_close removes it meanwhile.
Resultado<std::shared_ptr<ConexaoDoPlugin>> carregada(const std::string& db) {
    auto& c = conexoes();
    std::lock_guard g(c.mutex);
    const auto it = c.por_url.find(db);
    if (it == c.por_url.end()) return erro("banco de dados não carregado: " + db);
    return it->second;
}

// A null value becomes an empty array, so every parameter stays unbound and reads as NULL.
Resultado<Json> valores(const Json& values, const char* comando) {
    if (values.is_null()) return Json::array();
    if (!values.is_array())
        return erro(std::string("invalid args `values` for command `") + comando +
                    "`: invalid type: expected a sequence");
    return values;
}

}  // namespace

Resultado<Json> sql_load(const std::string& db) {
    {
        auto& c = conexoes();
        std::lock_guard g(c.mutex);
        // An already loaded URL answers at once and is not reopened.
        if (c.por_url.contains(db)) return Json(db);
    }
    // For example, "sqlite:/d/db/data.db" leads to creating /d/db before the open.
    const std::string caminho = TRY(caminho_da_url(db));
    if (const auto pasta = std::filesystem::path(caminho).parent_path(); !pasta.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);  // a real problem shows up at the open
    }
    auto nova = std::make_shared<ConexaoDoPlugin>();
    nova->conexao = TRY(abrir(db, true));
    // WAL: readers here keep reading while a transaction session holds the write
    // reservation, and a plugin writer waits (busy time-out) instead of failing at once.
    TRY_VOID(executar_script(nova->conexao.get(), "PRAGMA journal_mode=WAL"));

    auto& c = conexoes();
    std::lock_guard g(c.mutex);
    c.por_url.try_emplace(db, std::move(nova));  // a load that raced us keeps its own
    return Json(db);
}

Resultado<std::string> sql_select_escrito(const std::string& db, const std::string& query, const Json& values) {
    const Json params = TRY(valores(values, "plugin:sql|select"));
    auto c = TRY(carregada(db));
    std::lock_guard g(c->mutex);
    // Empty when sql_close closed this connection after the lookup.
    if (!c->conexao) return erro("banco de dados não carregado: " + db);
    return consultar_escrito(c->conexao.get(), query, params);
}

Resultado<Json> sql_select(const std::string& db, const std::string& query, const Json& values) {
    // The rows come as JSON text and are parsed here; the registered command uses the text
    // directly.
    return Json::parse(TRY(sql_select_escrito(db, query, values)));
}

Resultado<Json> sql_execute(const std::string& db, const std::string& query, const Json& values) {
    const Json params = TRY(valores(values, "plugin:sql|execute"));
    auto c = TRY(carregada(db));
    std::lock_guard g(c->mutex);
    if (!c->conexao) return erro("banco de dados não carregado: " + db);
    return para_json(TRY(executar(c->conexao.get(), query, params)));
}

Resultado<Json> sql_close(const std::optional<std::string>& db) {
    std::vector<std::shared_ptr<ConexaoDoPlugin>> fechar;
    {
        auto& c = conexoes();
        std::lock_guard g(c.mutex);
        if (db) {
            const auto it = c.por_url.find(*db);
            if (it == c.por_url.end()) return erro("banco de dados não carregado: " + *db);
            // Entries are moved out under the map lock and closed after it is released, so a
            // running statement does not block lookups of other URLs.
            fechar.push_back(std::move(it->second));
            c.por_url.erase(it);
        } else {
            for (auto& [url, conexao] : c.por_url) fechar.push_back(std::move(conexao));
            c.por_url.clear();
        }
    }
    // Waits for a statement still running on the connection, then closes it.
    for (auto& c : fechar) {
        std::lock_guard g(c->mutex);
        c->conexao.fechar();
    }
    // Answers true even when no database was loaded and db was absent.
    return Json(true);
}

namespace {

// select registers an escreve handler, so its already written JSON text is returned without being
// parsed again.
const Registro registro{{
    Comando{nome_de_plugin("sql", "load"), {{"db", Tipo::Texto}}, Execucao::Worker,
            [](const Args& a) { return sql_load(a.texto(0)); }},
    Comando{.nome = nome_de_plugin("sql", "select"),
            .argumentos = {{"db", Tipo::Texto}, {"query", Tipo::Texto}, {"values", Tipo::JsonOpcional}},
            .execucao = Execucao::Worker,
            .escreve = [](const Args& a) -> Resultado<JsonEscrito> {
                return JsonEscrito{TRY(sql_select_escrito(a.texto(0), a.texto(1), a.json(2)))};
            }},
    Comando{nome_de_plugin("sql", "execute"),
            {{"db", Tipo::Texto}, {"query", Tipo::Texto}, {"values", Tipo::JsonOpcional}},
            Execucao::Worker, [](const Args& a) { return sql_execute(a.texto(0), a.texto(1), a.json(2)); }},
    Comando{nome_de_plugin("sql", "close"), {{"db", Tipo::TextoOpcional}}, Execucao::Worker,
            [](const Args& a) { return sql_close(a.texto_opcional(0)); }},
}};

}  // namespace
}  // namespace zelvio::banco
