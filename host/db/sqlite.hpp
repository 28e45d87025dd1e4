#pragma once
// Thin SQLite layer shared by the transaction session, the compressed batch and the
// SQL plugin: opening a "sqlite:" URL, binding JSON parameters, converting cells.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/resultado.hpp"

namespace zelvio::banco {

// Every host connection waits this long for locks held by other connections.
inline constexpr int espera_de_trava_ms = 10'000;

class Conexao {
public:
    Conexao() = default;
    explicit Conexao(sqlite3* db) : db_(db) {}
    ~Conexao() { fechar(); }
    Conexao(Conexao&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
    Conexao& operator=(Conexao&& o) noexcept {
        if (this != &o) {
            fechar();
            db_ = o.db_;
            o.db_ = nullptr;
        }
        return *this;
    }
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    // Closing discards an open transaction (SQLite rolls it back).
    void fechar() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// File path named by a "sqlite:" URL ("sqlite:/a/b.db", "sqlite:///a/b.db").
Resultado<std::string> caminho_da_url(std::string_view url);

// Opens the URL's file with the 10 s busy time-out. Without `criar` a missing file
// is an error, not a new empty database.
Resultado<Conexao> abrir(std::string_view url, bool criar);

// The text SQLite gives for the connection's last error.
std::string erro_de(sqlite3* db);

// Prepared statements of a long-lived connection (the transaction session's), by SQL
// text: a statement compiled once is reset and bound again the next time. Only texts
// that hold a single statement are kept. Belongs to one connection and is used by one
// thread at a time.
class CacheDeInstrucoes {
public:
    CacheDeInstrucoes() = default;
    ~CacheDeInstrucoes() { limpar(); }
    CacheDeInstrucoes(CacheDeInstrucoes&& o) noexcept : m_(std::move(o.m_)) { o.m_.clear(); }
    CacheDeInstrucoes& operator=(CacheDeInstrucoes&& o) noexcept {
        if (this != &o) {
            limpar();
            m_ = std::move(o.m_);
            o.m_.clear();
        }
        return *this;
    }
    CacheDeInstrucoes(const CacheDeInstrucoes&) = delete;
    CacheDeInstrucoes& operator=(const CacheDeInstrucoes&) = delete;

    // The statement kept for `sql`, taken out while in use, or null.
    sqlite3_stmt* tomar(const std::string& sql);
    // Keeps `st` (already reset) for `sql`.
    void devolver(const std::string& sql, sqlite3_stmt* st);
    void limpar();
    std::size_t tamanho() const { return m_.size(); }

private:
    std::unordered_map<std::string, sqlite3_stmt*> m_;
};

struct ResultadoExecucao {
    std::uint64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};
Json para_json(const ResultadoExecucao& r);

// Runs every statement of `sql` in order with `params` bound to "$N"/"?N" by number
// (plain "?" in order); unbound parameters are NULL.
Resultado<ResultadoExecucao> executar(sqlite3* db, const std::string& sql, const Json& params,
                                      CacheDeInstrucoes* cache = nullptr);
// Same, collecting the rows of every statement as objects written straight as JSON text
// (one key per name, the later column's value), without building values first: what the
// bridge sends for a query. Keys come in column order, or sorted by name.
enum class OrdemDasChaves { DasColunas, PorNome };
Resultado<std::string> consultar_escrito(sqlite3* db, const std::string& sql, const Json& params,
                                         OrdemDasChaves ordem = OrdemDasChaves::DasColunas,
                                         CacheDeInstrucoes* cache = nullptr);
// A whole script without parameters; stops at the first failing statement.
Resultado<void> executar_script(sqlite3* db, const std::string& script, CacheDeInstrucoes* cache = nullptr);

// Binds the JSON values to the statement's numbered parameters.
Resultado<void> com_parametros(sqlite3* db, sqlite3_stmt* st, const Json& params, int& proximo_anonimo);

}  // namespace zelvio::banco
