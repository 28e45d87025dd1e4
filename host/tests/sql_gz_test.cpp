// Compressed SQL batches.
#include <gtest/gtest.h>

#include <future>

#include "db/banco.hpp"
#include "db/sql_gz.hpp"
#include "db/sql_plugin.hpp"
#include "db/transacao.hpp"
#include "tests/armazenamento_apoio.hpp"

namespace zelvio::teste {
namespace {

class SqlGz : public ComPastaDeDados {
protected:
    // Each test starts from a loaded database holding table p with the single row 1:antes, so
    // every expected string below is that row plus what the script added.
    void SetUp() override {
        ComPastaDeDados::SetUp();
        url_ = *db_url();
        ASSERT_TRUE(banco::sql_load(url_));
        ASSERT_TRUE(banco::sql_execute(url_, "CREATE TABLE p (id INTEGER PRIMARY KEY, nome TEXT)", Json()));
        ASSERT_TRUE(banco::sql_execute(url_, "INSERT INTO p VALUES (1, 'antes')", Json()));
    }
    void TearDown() override {
        (void)banco::sql_close(std::nullopt);
        ComPastaDeDados::TearDown();
    }
    Resultado<Json> aplicar(const std::vector<std::uint8_t>& gz) {
        return chamar("execute_sql_gz", {{"gz", Json(gz)}});
    }
    // Reads the file through consultar_externo rather than the plugin, so only what reached the
    // file shows; rows come back as id:nome joined by commas, e.g. 1:antes,2:a.
    std::string linhas() { return consultar_externo(arquivo(), "SELECT group_concat(id || ':' || nome, ',') FROM p"); }
    fs::path arquivo() const { return dados() / "db" / "data.db"; }
    std::string url_;
};

TEST_F(SqlGz, AplicaOScriptEmOrdem) {
    // A successful script answers null; the UPDATE runs after the INSERT, so row 1 ends as depois
    // next to the new row 2.
    const auto r = aplicar(gzip("INSERT INTO p VALUES (2, 'ação');\nUPDATE p SET nome = 'depois' WHERE id = 1;"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(linhas(), "1:depois,2:ação");
}

TEST_F(SqlGz, GzipDeTextoVazioNaoMudaNada) {
    const auto r = aplicar(gzip(""));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(linhas(), "1:antes");
}

TEST_F(SqlGz, TerceiraInstrucaoComErroDeixaAsDuasPrimeiras) {
    // Statements run one by one with no wrapping transaction: the two inserts before the broken
    // third stay, and the fourth never runs.
    const auto r = aplicar(gzip("INSERT INTO p VALUES (2, 'a'); INSERT INTO p VALUES (3, 'b'); INSERT INTO p VALUES (4,;"
                                "INSERT INTO p VALUES (5, 'nunca');"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "near \";\": syntax error");
    EXPECT_EQ(linhas(), "1:antes,2:a,3:b");
}

TEST_F(SqlGz, TransacaoDoScriptSemFimEhDesfeita) {
    // The failing insert leaves the script's own BEGIN open; the expected 1:antes shows that this
    // open transaction is rolled back, not committed.
    const auto r = aplicar(gzip("BEGIN; INSERT INTO p VALUES (2, 'a'); INSERT INTO p VALUES (1, 'duplicada'); COMMIT;"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "UNIQUE constraint failed: p.id");
    EXPECT_EQ(linhas(), "1:antes");
}

TEST_F(SqlGz, MembrosConcatenadosSaoUmSoScript) {
    // Two complete gzip members joined back to back decode as one stream, so both inserts run.
    auto gz = gzip("INSERT INTO p VALUES (2, 'a');");
    const auto segundo = gzip("INSERT INTO p VALUES (3, 'b');");
    gz.insert(gz.end(), segundo.begin(), segundo.end());
    ASSERT_TRUE(aplicar(gz));
    EXPECT_EQ(linhas(), "1:antes,2:a,3:b");
}

TEST_F(SqlGz, ScriptMaiorQueOBufferDeLeitura) {
    std::string script = "BEGIN;";
    // Rows 2 to 19999 make 19998 inserts, 19999 rows with row 1; max(nome) compares text, so
    // "produto 9999" beats "produto 19999".
    for (int i = 2; i < 20000; ++i) script += "INSERT INTO p VALUES (" + std::to_string(i) + ", 'produto " + std::to_string(i) + "');\n";
    script += "COMMIT;";
    // 10 × 32 × 1024 = 327680 bytes, so the decompressed script spans many reads.
    ASSERT_GT(script.size(), 10u * 32 * 1024);
    const auto r = aplicar(gzip(script));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(consultar_externo(arquivo(), "SELECT count(*) || ':' || max(nome) FROM p"), "19999:produto 9999");
}

TEST_F(SqlGz, EntradaRuimNaoTocaNoBanco) {
    const auto valido = gzip("INSERT INTO p VALUES (2, 'a');");
    auto truncado = valido;
    // Dropping the last 6 bytes cuts into the 8-byte gzip trailer, so the stream ends early.
    truncado.resize(truncado.size() - 6);
    auto corrompido = valido;
    corrompido[corrompido.size() - 5] ^= 0xFF;  // in the CRC of the trailer
    const std::string lixo = "isto não é gzip";

    // "INSERT INTO p VALUES (2, '" is 26 bytes, so the bad sequence starts at byte 26 counting
    // from zero; the null-byte case passes length 61 (30 + 1 + 30) so std::string keeps the null
    // and the second statement.
    const std::pair<std::vector<std::uint8_t>, std::string> casos[] = {
        {{}, "gunzip: unexpected end of file"},
        {{lixo.begin(), lixo.end()}, "gunzip: incorrect header check"},
        {truncado, "gunzip: unexpected end of file"},
        {corrompido, "gunzip: incorrect data check"},
        {gzip("INSERT INTO p VALUES (2, '\xC3\x28');"), "gunzip: o conteúdo não é texto UTF-8 válido (byte 26)"},
        {gzip(std::string("INSERT INTO p VALUES (2, 'a');\0INSERT INTO p VALUES (3, 'b');", 61)), "o SQL contém um byte nulo"},
    };
    for (const auto& [gz, texto] : casos) {
        const auto r = aplicar(gz);
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error(), texto);
    }
    // None of the rejected inputs changed the table.
    EXPECT_EQ(linhas(), "1:antes");
}

TEST_F(SqlGz, BancoAusenteNaoEhCriado) {
    (void)banco::sql_close(std::nullopt);
    fs::remove(arquivo());
    // The WAL and shared-memory side files are removed too, so nothing of the old database
    // remains.
    fs::remove(fs::path(arquivo()) += "-wal");
    fs::remove(fs::path(arquivo()) += "-shm");
    const auto r = aplicar(gzip("CREATE TABLE x (a);"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unable to open database file");
    // The failing command must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(arquivo()));
}

TEST_F(SqlGz, NaoUsaASessaoEEsperaPelaReservaDela) {
    // The session takes the write reservation; the batch runs on its own connection, so it is
    // still waiting after 300 ms and succeeds only once the session commits.
    ASSERT_TRUE(banco::transacao_iniciar());
    auto lote = std::async(std::launch::async, [&] { return aplicar(gzip("INSERT INTO p VALUES (2, 'lote');")); });
    EXPECT_EQ(lote.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(banco::transacao_confirmar());
    const auto r = lote.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(linhas(), "1:antes,2:lote");
}

}  // namespace
}  // namespace zelvio::teste
