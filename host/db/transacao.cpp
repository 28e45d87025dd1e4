#include "db/transacao.hpp"

#include <sys/stat.h>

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

// The connection of the last session, kept for the next one.
struct Reserva {
    std::mutex m;
    std::optional<ConexaoDeSessao> c;
};
Reserva& reserva() {
    static Reserva r;
    return r;
}

bool identidade_do_arquivo(const std::string& url, std::uint64_t& dispositivo, std::uint64_t& inode) {
    const auto caminho = caminho_da_url(url);
    struct stat st{};
    if (!caminho || ::stat(caminho->c_str(), &st) != 0) return false;
    dispositivo = static_cast<std::uint64_t>(st.st_dev);
    inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// The kept connection when it still reaches the file the URL names (not removed or
// replaced since), else a new one.
Resultado<ConexaoDeSessao> conexao_para(const std::string& url) {
    std::optional<ConexaoDeSessao> guardada;
    {
        std::lock_guard g(reserva().m);
        guardada.swap(reserva().c);
    }
    std::uint64_t dispositivo = 0, inode = 0;
    const bool existe = identidade_do_arquivo(url, dispositivo, inode);
    if (guardada && existe && guardada->url == url && guardada->dispositivo == dispositivo && guardada->inode == inode)
        return std::move(*guardada);
    guardada.reset();
    ConexaoDeSessao nova;
    nova.conexao = TRY(abrir(url, false));
    nova.url = url;
    (void)identidade_do_arquivo(url, nova.dispositivo, nova.inode);
    return nova;
}

void guardar_para_a_proxima(ConexaoDeSessao c) {
    std::lock_guard g(reserva().m);
    reserva().c = std::move(c);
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
            auto r = executar_script(db, sql, &c_.cache);
            if (r && sqlite3_get_autocommit(db)) {
                guardar_para_a_proxima(std::move(c_));
            } else {
                c_.cache.limpar();
                c_.conexao.fechar();  // a failed COMMIT is discarded with the connection
            }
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
    ConexaoDeSessao conexao = TRY(conexao_para(url));
    // Takes the write reservation now, waiting up to the busy time-out for a writer
    // that holds it; a second start that raced past the check above waits here.
    TRY_VOID(executar_script(conexao.conexao.get(), "BEGIN IMMEDIATE", &conexao.cache));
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
            return dentro_da_transacao(
                db, [&]() -> Resultado<Json> { return para_json(TRY(executar(db, sql, params, sessao->cache()))); });
        },
        espera_pela_conexao);
}

Resultado<std::string> transacao_consultar(const std::string& sql, const Json& params) {
    auto sessao = TRY(pool_aberto());
    return sessao->usar(
        [&](sqlite3* db) { return dentro_da_transacao(db, [&] { return consultar_escrito(db, sql, params, OrdemDasChaves::PorNome, sessao->cache()); }); },
        espera_pela_conexao);
}

Resultado<Json> transacao_confirmar() { return encerrar("COMMIT"); }

Resultado<Json> transacao_desfazer() { return encerrar("ROLLBACK"); }

Resultado<std::string> transacao_lote(const Json& instrucoes, bool iniciar, bool confirmar) {
    if (!instrucoes.is_array()) return erro("instrucoes: esperava uma lista");
    // Checked whole before anything runs.
    for (std::size_t i = 0; i < instrucoes.size(); ++i) {
        const Json& x = instrucoes[i];
        const bool ok = x.is_object() && x.contains("sql") && x["sql"].is_string() &&
                        (!x.contains("params") || x["params"].is_array() || x["params"].is_null()) &&
                        (!x.contains("linhas") || x["linhas"].is_boolean());
        if (!ok) return erro("instrucoes[" + std::to_string(i) + "]: esperava {sql, params, linhas}");
    }
    if (iniciar) TRY_VOID(transacao_iniciar());
    auto sessao = TRY(pool_aberto());
    std::optional<std::string> primeira_falha;
    const Json vazio = Json::array();
    // The whole list on the connection at once: no other session command runs in between.
    auto saida = sessao->usar(
        [&](sqlite3* db) -> Resultado<std::string> {
            std::string out = "[";
            for (std::size_t i = 0; i < instrucoes.size(); ++i) {
                const Json& x = instrucoes[i];
                const std::string& sql = x["sql"].get_ref<const std::string&>();
                const Json& params = x.contains("params") && x["params"].is_array() ? x["params"] : vazio;
                const bool linhas = x.value("linhas", false);
                if (i) out.push_back(',');
                Resultado<std::string> r = dentro_da_transacao(db, [&]() -> Resultado<std::string> {
                    if (linhas) return consultar_escrito(db, sql, params, OrdemDasChaves::PorNome, sessao->cache());
                    return para_json(TRY(executar(db, sql, params, sessao->cache()))).dump();
                });
                if (r) {
                    out += "{\"ok\":";
                    out += *r;
                    out.push_back('}');
                } else {
                    if (!primeira_falha) primeira_falha = r.error();
                    out += "{\"erro\":";
                    out += Json(r.error()).dump(-1, ' ', false, Json::error_handler_t::replace);
                    out.push_back('}');
                }
            }
            out.push_back(']');
            return out;
        },
        espera_pela_conexao);
    if (!confirmar) return saida;
    if (!saida || primeira_falha) {
        (void)encerrar("ROLLBACK");
        return erro(saida ? *primeira_falha : saida.error());
    }
    if (auto c = encerrar("COMMIT"); !c) return erro(c.error());
    return saida;
}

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
    Comando{.nome = "transacao_lote",
            .argumentos = {{"instrucoes", Tipo::Valores}, {"iniciar", Tipo::JsonOpcional}, {"confirmar", Tipo::JsonOpcional}},
            .execucao = Execucao::Worker,
            .escreve = [](const Args& a) -> Resultado<JsonEscrito> {
                return JsonEscrito{TRY(transacao_lote(a.json(0), a.json(1).is_boolean() && a.json(1).get<bool>(),
                                                      a.json(2).is_boolean() && a.json(2).get<bool>()))};
            }},
    Comando{"transacao_desfazer", {}, Execucao::Worker, [](const Args&) { return transacao_desfazer(); }},
}};

}  // namespace
}  // namespace zelvio::banco
