#include "db/transacao.hpp"

#include "bridge/comandos.hpp"
#include "db/banco.hpp"

namespace zelvio::banco {

namespace {

constexpr const char* sem_transacao = "não há transação aberta";

// SQLite rolls a transaction back by itself on some errors (disk full, I/O, memory),
// and a "COMMIT" or "ROLLBACK" sent as a statement ends it too. Later statements would
// then run outside any transaction without anyone noticing: refuse them instead.
constexpr const char* transacao_perdida =
    "a transação da sessão não está mais ativa no banco de dados; desfaça-a e comece de novo";

template <class F>
auto dentro_da_transacao(sqlite3* db, F&& f) -> decltype(f()) {
    if (sqlite3_get_autocommit(db)) return erro(transacao_perdida);
    auto r = f();
    if (sqlite3_get_autocommit(db)) return erro(r ? std::string(transacao_perdida) : r.error() + " (" + transacao_perdida + ")");
    return r;
}

Resultado<std::shared_ptr<SessaoDeTransacao>> pool_aberto() {
    auto& slot = transacao_aberta();
    std::lock_guard g(slot.mutex);
    if (!slot.sessao) return erro(sem_transacao);
    return *slot.sessao;
}

Resultado<Json> encerrar(const char* sql) {
    std::shared_ptr<SessaoDeTransacao> sessao;
    {
        auto& slot = transacao_aberta();
        std::lock_guard g(slot.mutex);
        if (!slot.sessao) return erro(sem_transacao);
        sessao = std::move(*slot.sessao);
        slot.sessao.reset();
    }
    TRY_VOID(sessao->encerrar(sql));
    return Json(nullptr);
}

}  // namespace

Resultado<void> SessaoDeTransacao::encerrar(const char* sql) {
    // No time limit here: the statements queued before the end are bounded by their
    // own busy time-outs, and the end must run, or the transaction would linger.
    return usar(
        [&](sqlite3* db) -> Resultado<void> {
            auto r = executar_script(db, sql);
            conexao_.fechar();  // a failed COMMIT is discarded with the connection
            encerrada_ = true;  // published to later users by the release of m_
            return r;
        },
        std::nullopt);
}

TransacaoAberta& transacao_aberta() {
    static TransacaoAberta slot;
    return slot;
}

Resultado<Json> transacao_iniciar() {
    {
        auto& slot = transacao_aberta();
        std::lock_guard g(slot.mutex);
        if (slot.sessao) return erro("já há uma transação aberta");
    }
    const std::string url = TRY(db_url());
    Conexao conexao = TRY(abrir(url, false));
    // Takes the write reservation now, waiting up to the busy time-out for a writer
    // that holds it; a second start that raced past the check above waits here.
    TRY_VOID(executar_script(conexao.get(), "BEGIN IMMEDIATE"));
    auto sessao = std::make_shared<SessaoDeTransacao>(std::move(conexao));
    {
        auto& slot = transacao_aberta();
        std::lock_guard g(slot.mutex);
        if (!slot.sessao) {
            slot.sessao = sessao;
            return Json(nullptr);
        }
    }
    // Cannot happen while the reservation is held by the stored session; never leave
    // two sessions around if it does.
    (void)sessao->encerrar("ROLLBACK");
    return erro("já há uma transação aberta");
}

Resultado<Json> transacao_executar(const std::string& sql, const Json& params) {
    auto sessao = TRY(pool_aberto());
    return sessao->usar(
        [&](sqlite3* db) {
            return dentro_da_transacao(db, [&]() -> Resultado<Json> { return para_json(TRY(executar(db, sql, params))); });
        },
        espera_pela_conexao);
}

Resultado<std::string> transacao_consultar(const std::string& sql, const Json& params) {
    auto sessao = TRY(pool_aberto());
    return sessao->usar(
        [&](sqlite3* db) { return dentro_da_transacao(db, [&] { return consultar_escrito(db, sql, params, OrdemDasChaves::PorNome); }); },
        espera_pela_conexao);
}

Resultado<Json> transacao_confirmar() { return encerrar("COMMIT"); }

Resultado<Json> transacao_desfazer() { return encerrar("ROLLBACK"); }

namespace {

const Registro registro{{
    Comando{"transacao_iniciar", {}, Execucao::Worker, [](const Args&) { return transacao_iniciar(); }},
    Comando{"transacao_executar", {{"sql", Tipo::Texto}, {"params", Tipo::Valores}}, Execucao::Worker,
            [](const Args& a) { return transacao_executar(a.texto(0), a.json(1)); }},
    Comando{.nome = "transacao_consultar",
            .argumentos = {{"sql", Tipo::Texto}, {"params", Tipo::Valores}},
            .execucao = Execucao::Worker,
            .escreve = [](const Args& a) -> Resultado<JsonEscrito> {
                return JsonEscrito{TRY(transacao_consultar(a.texto(0), a.json(1)))};
            }},
    Comando{"transacao_confirmar", {}, Execucao::Worker, [](const Args&) { return transacao_confirmar(); }},
    Comando{"transacao_desfazer", {}, Execucao::Worker, [](const Args&) { return transacao_desfazer(); }},
}};

}  // namespace
}  // namespace zelvio::banco
