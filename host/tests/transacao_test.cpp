// Transaction sessions: the slot, binding and cell conversion, and how a session
// shares the file with the SQL plugin.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "db/banco.hpp"
#include "db/sql_plugin.hpp"
#include "db/transacao.hpp"
#include "tests/armazenamento_apoio.hpp"

namespace zelvio::teste {
namespace {

// Reads the slot under its mutex, since commands running on other threads change sessao.
bool transacao_aberta_tem_sessao() {
    auto& slot = banco::transacao_aberta();
    std::lock_guard g(slot.mutex);
    return slot.sessao.has_value();
}

class Transacao : public ComPastaDeDados {
protected:
    void SetUp() override {
        ComPastaDeDados::SetUp();
        url_ = *db_url();
        // The plugin creates the file, as the page's first load does.
        ASSERT_TRUE(banco::sql_load(url_));
        // Column n has NUMERIC affinity, which NumericGuardaRealOuInteiro relies on.
        ASSERT_TRUE(banco::sql_execute(url_, "CREATE TABLE t (id INTEGER PRIMARY KEY, v, n NUMERIC)", Json()));
    }
    void TearDown() override {
        (void)banco::transacao_desfazer();
        (void)banco::sql_close(std::nullopt);
        ComPastaDeDados::TearDown();
    }
    fs::path arquivo() const { return dados() / "db" / "data.db"; }
    // params defaults to an empty array, binding nothing.
    Resultado<Json> executar(const std::string& sql, Json params = Json::array()) {
        return chamar("transacao_executar", {{"sql", sql}, {"params", params}});
    }
    Resultado<Json> consultar(const std::string& sql, Json params = Json::array()) {
        return chamar("transacao_consultar", {{"sql", sql}, {"params", params}});
    }
    std::string url_;
};

TEST_F(Transacao, SemSessaoCadaComandoRespondeQueNaoHa) {
    // Every command fails the same way when no session exists, and the file stays empty.
    for (const char* cmd : {"transacao_executar", "transacao_consultar", "transacao_confirmar", "transacao_desfazer"}) {
        const auto r = chamar(cmd, {{"sql", "INSERT INTO t (v) VALUES (1)"}, {"params", Json::array()}});
        ASSERT_FALSE(r) << cmd;
        EXPECT_EQ(r.error(), "não há transação aberta") << cmd;
    }
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "0");
}

TEST_F(Transacao, ConfirmaUmaVezEDepoisNaoHaMais) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    const auto r = executar("INSERT INTO t (v) VALUES ($1)", {"a"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json({{"rowsAffected", 1}, {"lastInsertId", 1}}));
    // The session's insert is not visible to another connection before the commit.
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "0") << "not visible before the commit";
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT v FROM t"), "a");

    // The commit ended the session, so a second commit finds nothing.
    const auto segunda = chamar("transacao_confirmar");
    ASSERT_FALSE(segunda);
    EXPECT_EQ(segunda.error(), "não há transação aberta");
}

TEST_F(Transacao, DesfazerDescartaTudo) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES (1), (2)"));
    ASSERT_TRUE(chamar("transacao_desfazer"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "0");
}

TEST_F(Transacao, IniciarDuasVezesNaoMexeNaPrimeira) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES ('antes')"));
    // The refused second start must leave the first session open, so the later insert joins it and
    // both rows commit together.
    const auto segunda = chamar("transacao_iniciar");
    ASSERT_FALSE(segunda);
    EXPECT_EQ(segunda.error(), "já há uma transação aberta");
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES ('depois')"));
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT group_concat(v, ',') FROM t"), "antes,depois");
}

TEST_F(Transacao, ErroDeSqlMantemASessaoAberta) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES (1)"));
    // SQL errors, including a statement cut short, fail only that call; the session stays open and
    // commits the two good inserts.
    const auto tabela = consultar("SELECT * FROM nao_existe");
    ASSERT_FALSE(tabela);
    EXPECT_EQ(tabela.error(), "no such table: nao_existe");
    const auto sintaxe = executar("INSERT INTO t VALUES (");
    ASSERT_FALSE(sintaxe);
    EXPECT_EQ(sintaxe.error(), "incomplete input");
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES (2)"));
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "2");
}

// The page receives the text as written, so the order of the keys is what it sees:
// by the bytes of the names (upper case before lower, "é" after "z"), one key per name.
TEST_F(Transacao, ChavesDasLinhasSaemEmOrdemDeBytes) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    // Called directly, transacao_consultar returns the rows as JSON text, compared here as a
    // string. "B" (0x42) sorts before "a" (0x61), "ab" after "a", and "é" (first byte 0xC3) after
    // "z"; the second "a" column wins, giving 5 and 10.
    const auto r = banco::transacao_consultar(
        "SELECT 1 AS z, 2 AS \"é\", 3 AS a, 4 AS B, 5 AS a, NULL AS ab UNION ALL SELECT 6, 7, 8, 9, 10, 'x'",
        Json::array());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"([{"B":4,"a":5,"ab":null,"z":1,"é":2},{"B":9,"a":10,"ab":"x","z":6,"é":7}])");
    ASSERT_TRUE(chamar("transacao_desfazer"));
}

TEST_F(Transacao, BancoAusenteNaoEhCriado) {
    // a session before: its connection, kept for the next one, must not reach a removed file
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(chamar("transacao_confirmar"));
    (void)banco::sql_close(std::nullopt);
    fs::remove(arquivo());
    // With the file removed, start must fail instead of recreating it, and the slot must not keep
    // a half-made session.
    const auto r = chamar("transacao_iniciar");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unable to open database file");
    EXPECT_FALSE(fs::exists(arquivo()));
    EXPECT_FALSE(transacao_aberta_tem_sessao());
}

// The connection and its compiled statements outlive a session: what the next session
// reads must still be the file as it is now.
TEST_F(Transacao, SessaoSeguinteVeOArquivoComoEstaAgora) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES ('a')"));
    ASSERT_TRUE(consultar("SELECT * FROM t"));
    ASSERT_TRUE(chamar("transacao_confirmar"));

    // the schema changes outside the session; the same text reads the new column
    ASSERT_TRUE(banco::sql_execute(url_, "ALTER TABLE t ADD COLUMN extra DEFAULT 'x'", Json()));
    ASSERT_TRUE(chamar("transacao_iniciar"));
    const auto r = consultar("SELECT * FROM t");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json::parse(R"([{"extra":"x","id":1,"n":null,"v":"a"}])"));
    ASSERT_TRUE(chamar("transacao_desfazer"));

    // the file is replaced by a new one: the next session writes to the new file
    (void)banco::sql_close(std::nullopt);
    fs::remove(arquivo());
    ASSERT_TRUE(banco::sql_load(url_));
    // The new table has no n column; the insert must land in this new file, as the external read
    // at the end checks.
    ASSERT_TRUE(banco::sql_execute(url_, "CREATE TABLE t (id INTEGER PRIMARY KEY, v)", Json()));
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES ('novo')"));
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT group_concat(v) FROM t"), "novo");
}

class Lote : public Transacao {
protected:
    // iniciar and confirmar default to null, so by default a batch neither starts nor commits a
    // session.
    Resultado<Json> lote(Json instrucoes, Json iniciar = nullptr, Json confirmar = nullptr) {
        return chamar("transacao_lote", {{"instrucoes", instrucoes}, {"iniciar", iniciar}, {"confirmar", confirmar}});
    }
};

TEST_F(Lote, CadaInstrucaoRespondeComoOComandoSozinhoEASessaoSegueAberta) {
    // With iniciar true the batch opens the session itself; each instruction answers {"ok": ...}
    // or {"erro": ...} and a failure does not stop the rest. "a" gets id 1 and the two "b" rows 2
    // and 3, hence lastInsertId 3.
    const auto r = lote(Json::parse(R"j([
        {"sql": "INSERT INTO t (v) VALUES ($1)", "params": ["a"]},
        {"sql": "INSERT INTO nada VALUES (1)"},
        {"sql": "SELECT v, id FROM t", "linhas": true},
        {"sql": "INSERT INTO t (v) VALUES ($1), ($1)", "params": ["b"]}
    ])j"), true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json::parse(R"j([
        {"ok": {"rowsAffected": 1, "lastInsertId": 1}},
        {"erro": "no such table: nada"},
        {"ok": [{"id": 1, "v": "a"}]},
        {"ok": {"rowsAffected": 2, "lastInsertId": 3}}
    ])j"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "0") << "not committed yet";
    // the single commands keep working on the same session
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES ('c')"));
    // An empty batch with confirmar true only commits, taking the 'c' row from the single command
    // along with the batch's rows, and clears the slot.
    ASSERT_TRUE(lote(Json::array(), nullptr, true));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT group_concat(v, ',') FROM t"), "a,b,b,c");
    EXPECT_FALSE(transacao_aberta_tem_sessao());
}

TEST_F(Lote, ComConfirmacaoUmaFalhaDesfazTudo) {
    // The first insert takes id 1, so the second collides; with confirmar true the error fails the
    // whole call, the session is rolled back and nothing reaches the file.
    const auto r = lote(Json::parse(R"j([
        {"sql": "INSERT INTO t (v) VALUES (1)"},
        {"sql": "INSERT INTO t (id, v) VALUES (1, 'repetido')"},
        {"sql": "INSERT INTO t (v) VALUES (3)"}
    ])j"), true, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "UNIQUE constraint failed: t.id");
    EXPECT_FALSE(transacao_aberta_tem_sessao());
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "0");
}

TEST_F(Lote, RecusasAntesDeTocarNoBanco) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    // Asking a batch to start a session while one is open is refused.
    const auto outra = lote(Json::parse(R"j([{"sql": "INSERT INTO t (v) VALUES (1)"}])j"), true);
    ASSERT_FALSE(outra);
    EXPECT_EQ(outra.error(), "já há uma transação aberta");
    // The second entry has no sql, so the batch is refused before anything runs: even the valid
    // first insert is not applied, as the count of 0 after the commit shows.
    const auto ruim = lote(Json::parse(R"j([{"sql": "INSERT INTO t (v) VALUES (1)"}, {"params": []}])j"));
    ASSERT_FALSE(ruim);
    EXPECT_EQ(ruim.error(), "instrucoes[1]: esperava {sql, params, linhas}");
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "0");
    // Without iniciar and with no session, even a read is refused.
    const auto sem = lote(Json::parse(R"j([{"sql": "SELECT 1", "linhas": true}])j"));
    ASSERT_FALSE(sem);
    EXPECT_EQ(sem.error(), "não há transação aberta");
}

// nome becomes the test name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct CasoDeCelula {
    const char* nome;
    std::string sql;
    Json params;
    Json esperado;  // the rows
};

class Celulas : public Transacao, public ::testing::WithParamInterface<CasoDeCelula> {};

// Each case runs in its own session and is rolled back, so the table stays empty for sem_linhas.
TEST_P(Celulas, ConverteComoOBancoGuardou) {
    const auto& c = GetParam();
    ASSERT_TRUE(chamar("transacao_iniciar"));
    const auto r = consultar(c.sql, c.params);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.esperado) << r->dump();
    ASSERT_TRUE(chamar("transacao_desfazer"));
}

// Objects and arrays are bound as compact JSON text, booleans as 1 and 0, an unsigned value above
// the int64 maximum as a real, and 1.0 stays real; $n and ?n both bind by number, and a number
// with no value reads as null. Infinite reals and non-UTF-8 text become null without losing the
// row.
INSTANTIATE_TEST_SUITE_P(
    Casos, Celulas,
    ::testing::Values(
        CasoDeCelula{"nome_repetido_fica_o_ultimo", "SELECT 1 AS a, 2 AS a", Json::array(), Json::parse(R"([{"a":2}])")},
        CasoDeCelula{"chaves_em_ordem_de_bytes", "SELECT 1 AS b, 2 AS a, 3 AS B", Json::array(),
                     Json::parse(R"([{"B":3,"a":2,"b":1}])")},
        CasoDeCelula{"objeto_vira_json_compacto", "SELECT $1 AS j, typeof($1) AS tipo", Json::parse(R"([{"x": 1}])"),
                     Json::parse(R"([{"j":"{\"x\":1}","tipo":"text"}])")},
        CasoDeCelula{"lista_vira_json_compacto", "SELECT $1 AS j", Json::parse(R"([[1, "a", null]])"),
                     Json::parse(R"([{"j":"[1,\"a\",null]"}])")},
        CasoDeCelula{"booleanos_viram_inteiros", "SELECT $1 AS v, $2 AS f, typeof($1) AS tipo", Json::array({true, false}),
                     Json::parse(R"([{"v":1,"f":0,"tipo":"integer"}])")},
        CasoDeCelula{"inteiros_limite", "SELECT $1 AS a, $2 AS b, typeof($2) AS tb",
                     Json::parse("[-9223372036854775808, 9223372036854775807]"),
                     Json::parse(R"([{"a":-9223372036854775808,"b":9223372036854775807,"tb":"integer"}])")},
        CasoDeCelula{"sem_sinal_grande_vira_real", "SELECT typeof($1) AS tipo, $1 = 18446744073709551615.0 AS igual",
                     Json::parse("[18446744073709551615]"), Json::parse(R"([{"tipo":"real","igual":1}])")},
        CasoDeCelula{"numero_com_fracao_vira_real", "SELECT $1 AS v, typeof($1) AS tipo", Json::parse("[1.0]"),
                     Json::parse(R"([{"v":1.0,"tipo":"real"}])")},
        CasoDeCelula{"nulo_e_texto", "SELECT $1 AS n, $2 AS s", Json::parse(R"([null, "pão"])"),
                     Json::parse(R"([{"n":null,"s":"pão"}])")},
        CasoDeCelula{"blob_vira_lista_de_bytes", "SELECT X'00FF10' AS b, X'' AS vazio", Json::array(),
                     Json::parse(R"([{"b":[0,255,16],"vazio":[]}])")},
        CasoDeCelula{"texto_invalido_vira_nulo_e_a_linha_vem", "SELECT CAST(X'C328' AS TEXT) AS t, 1 AS ok",
                     Json::array(), Json::parse(R"([{"t":null,"ok":1}])")},
        CasoDeCelula{"real_infinito_vira_nulo", "SELECT 1e999 AS inf, -1e999 AS menos", Json::array(),
                     Json::parse(R"([{"inf":null,"menos":null}])")},
        CasoDeCelula{"parametros_pelo_numero", "SELECT $2 AS x, $1 AS y, $2 AS z", Json::array({10, 20}),
                     Json::parse(R"([{"x":20,"y":10,"z":20}])")},
        CasoDeCelula{"interrogacao_numerada", "SELECT ?2 AS x, ?1 AS y", Json::array({"a", "b"}),
                     Json::parse(R"([{"x":"b","y":"a"}])")},
        CasoDeCelula{"parametro_sem_valor_eh_nulo", "SELECT $1 AS a, $3 AS c", Json::array({1}),
                     Json::parse(R"([{"a":1,"c":null}])")},
        CasoDeCelula{"sem_linhas", "SELECT * FROM t", Json::array(), Json::array()}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Transacao, NumericGuardaRealOuInteiro) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    // NUMERIC affinity keeps 2.5 real and 3 integer, and turns the text "4.0" into the integer 4;
    // comparing dump() tells 4 from 4.0.
    ASSERT_TRUE(executar("INSERT INTO t (id, n) VALUES (1, $1), (2, $2), (3, $3)", Json::parse(R"([2.5, 3, "4.0"])")));
    const auto r = consultar("SELECT n FROM t ORDER BY id");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->dump(), R"([{"n":2.5},{"n":3},{"n":4}])");
    EXPECT_TRUE((*r)[0]["n"].is_number_float());
    EXPECT_TRUE((*r)[1]["n"].is_number_integer());
}

TEST_F(Transacao, ObjetoJsonGravadoComoTextoCompacto) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    // true is stored as the integer 1 and the object as the text {"x":1}, as the read from the
    // file shows.
    ASSERT_TRUE(executar("INSERT INTO t (v, n) VALUES ($1, $2)", Json::parse(R"([{"x": 1}, true])")));
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT v || '|' || typeof(n) || '|' || n FROM t"), R"({"x":1}|integer|1)");
}

TEST_F(Transacao, ContagemELinhaInseridaDeVariasInstrucoes) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (id, v) VALUES (7, 'a'), (8, 'b')"));
    // rowsAffected adds up the statements: the UPDATE touches rows 7 and 8 and the INSERT adds
    // one, 3 in all; lastInsertId is the inserted 20.
    const auto r = executar("UPDATE t SET v = $1; INSERT INTO t (id, v) VALUES (20, $1)", Json::array({"z"}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json({{"rowsAffected", 3}, {"lastInsertId", 20}}));
    // A read does not repeat the count of the last write.
    const auto leitura = executar("SELECT * FROM t");
    ASSERT_TRUE(leitura);
    EXPECT_EQ((*leitura)["rowsAffected"], 0);
}

TEST_F(Transacao, TransacaoEncerradaPorInstrucaoNaoContinuaEmSilencio) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (v) VALUES (1)"));
    // A COMMIT run inside the session ends the SQLite transaction; the command reports the session
    // as no longer active, later statements fail, and the first row, already committed, stays.
    const auto commit = executar("COMMIT");
    ASSERT_FALSE(commit);
    EXPECT_TRUE(commit.error().starts_with("a transação da sessão não está mais ativa"));
    const auto depois = executar("INSERT INTO t (v) VALUES (2)");
    ASSERT_FALSE(depois);
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "1");
    // Confirming then fails with SQLite's own error and still empties the slot.
    const auto fim = chamar("transacao_confirmar");
    ASSERT_FALSE(fim);
    EXPECT_EQ(fim.error(), "cannot commit - no transaction is active");
    EXPECT_FALSE(transacao_aberta_tem_sessao());
}

TEST_F(Transacao, ComandosSimultaneosDaSessaoEntramEmFila) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    std::vector<std::thread> ts;
    std::atomic<int> falhas{0};
    // 8 threads × 25 inserts go through one session; the calls queue and all 200 rows commit
    // together.
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&, i] {
            for (int k = 0; k < 25; ++k)
                if (!executar("INSERT INTO t (v) VALUES ($1)", Json::array({i * 100 + k}))) ++falhas;
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(falhas, 0);
    ASSERT_TRUE(chamar("transacao_confirmar"));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) FROM t"), "200");
}

TEST_F(Transacao, EscritorDoPluginEsperaACommitELeitorNaoTrava) {
    ASSERT_TRUE(chamar("transacao_iniciar"));
    ASSERT_TRUE(executar("INSERT INTO t (id, v) VALUES (1, 'sessao')"));

    // WAL: the plugin reads the last committed state while the session writes.
    const auto leitura = banco::sql_select(url_, "SELECT count(*) AS n FROM t", Json());
    ASSERT_TRUE(leitura) << leitura.error();
    EXPECT_EQ(*leitura, Json::parse(R"([{"n":0}])"));

    std::atomic<bool> confirmada{false};
    auto escritor = std::async(std::launch::async, [&] {
        auto r = banco::sql_execute(url_, "INSERT INTO t (id, v) VALUES (2, 'plugin')", Json());
        // confirmada is read only after sql_execute returns, so true shows the writer finished
        // after the flag was set just before the commit.
        return std::make_pair(std::move(r), confirmada.load());
    });
    // The writer is blocked on the session's reservation, not failed.
    EXPECT_EQ(escritor.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    confirmada = true;
    ASSERT_TRUE(chamar("transacao_confirmar"));
    auto [r, depois_do_commit] = escritor.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(depois_do_commit);
    // The plugin's row gets id 2, after the session's row 1.
    EXPECT_EQ(*r, Json({{"rowsAffected", 1}, {"lastInsertId", 2}}));
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT group_concat(v, ',') FROM t"), "sessao,plugin");
}

TEST_F(Transacao, InicioEsperaOEscritorDoPlugin) {
    // A plugin connection in the middle of its own write transaction holds the
    // reservation; the session waits for it instead of failing.
    ASSERT_TRUE(banco::sql_execute(url_, "BEGIN IMMEDIATE", Json()));
    ASSERT_TRUE(banco::sql_execute(url_, "INSERT INTO t (v) VALUES ('plugin')", Json()));
    auto inicio = std::async(std::launch::async, [] { return banco::transacao_iniciar(); });
    EXPECT_EQ(inicio.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(banco::sql_execute(url_, "COMMIT", Json()));
    // Once the plugin commits, the session starts and sees the plugin's row.
    const auto r = inicio.get();
    ASSERT_TRUE(r) << r.error();
    const auto lida = consultar("SELECT v FROM t");
    ASSERT_TRUE(lida);
    EXPECT_EQ(*lida, Json::parse(R"([{"v":"plugin"}])"));
}

}  // namespace
}  // namespace zelvio::teste
