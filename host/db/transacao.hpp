#pragma once
// The transaction session: one process-wide connection on which "BEGIN IMMEDIATE"
// has run, shared by the page's atomic groups until a commit or a rollback.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/sqlite.hpp"

namespace zelvio::banco {

// Time a session command waits for the session's connection while another command
// of the same session is using it.
inline constexpr std::chrono::seconds espera_pela_conexao{30};

// One connection used by one command at a time, in arrival order. The connection
// stays open for the whole session: closing it would end the transaction without the
// slot knowing.
// The session's connection with what outlives one session: its compiled statements and
// the identity of the file it opened. After a commit or a rollback it waits for the next
// session instead of being closed (opening, and parsing the schema again, cost more
// than the rest of a short session).
struct ConexaoDeSessao {
    Conexao conexao;
    CacheDeInstrucoes cache;
    std::string url;
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
};

class SessaoDeTransacao {
public:
    explicit SessaoDeTransacao(ConexaoDeSessao c) : c_(std::move(c)) {}

    // The statement cache; only for use inside `usar`.
    CacheDeInstrucoes* cache() { return &c_.cache; }

    // Runs f(sqlite3*) with the connection, waiting at most `espera` (no limit when
    // absent). After the session ended, answers "não há transação aberta".
    template <class F>
    auto usar(F&& f, std::optional<std::chrono::milliseconds> espera) -> decltype(f(static_cast<sqlite3*>(nullptr)));

    // Runs "COMMIT" or "ROLLBACK" after the commands queued before it and closes the
    // connection whatever the outcome.
    Resultado<void> encerrar(const char* sql);

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::uint64_t> fila_;
    std::uint64_t proxima_senha_ = 0;
    bool ocupada_ = false;
    bool encerrada_ = false;
    ConexaoDeSessao c_;
};

// Process-wide slot; empty when no session is open. The mutex is held only to read,
// store or take the handle, never across SQL.
struct TransacaoAberta {
    std::mutex mutex;
    std::optional<std::shared_ptr<SessaoDeTransacao>> sessao;
};
TransacaoAberta& transacao_aberta();

// Handlers of the five session commands.
Resultado<Json> transacao_iniciar();
Resultado<Json> transacao_executar(const std::string& sql, const Json& params);
/** The rows read inside the open transaction, written as a JSON array. */
Resultado<std::string> transacao_consultar(const std::string& sql, const Json& params);
Resultado<Json> transacao_confirmar();
Resultado<Json> transacao_desfazer();
/**
 * Several session commands in one call: optionally the start, then each instruction
 * ({sql, params, linhas}: a query when `linhas` is true) as `transacao_executar` or
 * `transacao_consultar` would run it, then optionally the commit. Answers one entry per
 * instruction, {"ok": result} or {"erro": text}, as JSON text. With `confirmar`, a failed
 * instruction rolls the session back and fails the call with its text.
 */
Resultado<std::string> transacao_lote(const Json& instrucoes, bool iniciar, bool confirmar);

template <class F>
auto SessaoDeTransacao::usar(F&& f, std::optional<std::chrono::milliseconds> espera)
    -> decltype(f(static_cast<sqlite3*>(nullptr))) {
    std::unique_lock lk(m_);
    const std::uint64_t senha = proxima_senha_++;
    fila_.push_back(senha);
    const auto minha_vez = [&] { return !ocupada_ && fila_.front() == senha; };
    if (espera) {
        if (!cv_.wait_for(lk, *espera, minha_vez)) {
            std::erase(fila_, senha);
            cv_.notify_all();
            return erro("tempo esgotado esperando a conexão da transação");
        }
    } else {
        cv_.wait(lk, minha_vez);
    }
    fila_.pop_front();
    ocupada_ = true;
    const bool encerrada = encerrada_;
    lk.unlock();

    struct Liberar {
        SessaoDeTransacao* s;
        ~Liberar() {
            std::lock_guard g(s->m_);
            s->ocupada_ = false;
            s->cv_.notify_all();
        }
    } liberar{this};
    if (encerrada) return erro("não há transação aberta");
    return f(c_.conexao.get());
}

}  // namespace zelvio::banco
