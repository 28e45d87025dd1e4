// The SQL plugin: load, select, execute, close.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "bridge/comandos.hpp"
#include "db/banco.hpp"
#include "db/sql_plugin.hpp"
#include "tests/armazenamento_apoio.hpp"

namespace zelvio::teste {
namespace {

class SqlPlugin : public ComPastaDeDados {
protected:
    // Closes all loaded URLs before the base fixture's teardown.
    void TearDown() override {
        (void)banco::sql_close(std::nullopt);
        ComPastaDeDados::TearDown();
    }
    // nome_de_plugin builds the command name; the error texts below show it as plugin:sql|<cmd>.
    Resultado<Json> plugin(const char* cmd, Json args) { return chamar(nome_de_plugin("sql", cmd), args); }
};

TEST_F(SqlPlugin, CarregaCriandoOArquivoEmModoWal) {
    // The folder "nova pasta" does not exist yet and the name has a space and non-ASCII letters;
    // load must create both and answer with the URL it was given.
    const std::string url = "sqlite:" + (tmp() / "nova pasta" / "ação.db").string();
    const auto r = plugin("load", {{"db", url}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json(url));
    EXPECT_TRUE(fs::exists(tmp() / "nova pasta" / "ação.db"));
    const auto modo = plugin("select", {{"db", url}, {"query", "PRAGMA journal_mode"}});
    ASSERT_TRUE(modo) << modo.error();
    EXPECT_EQ(*modo, Json::parse(R"([{"journal_mode":"wal"}])"));
    // Loading again is harmless.
    ASSERT_TRUE(plugin("load", {{"db", url}}));
}

TEST_F(SqlPlugin, ExecutaEConsultaComParametrosNumerados) {
    const std::string url = *db_url();
    ASSERT_TRUE(plugin("load", {{"db", url}}));
    ASSERT_TRUE(plugin("execute", {{"db", url}, {"query", "CREATE TABLE c (id INTEGER PRIMARY KEY, a, b)"}}));
    // $1 is "um" and $2 is 2, so the rows get (a, b) = ("um", 2) and (2, "um"); two rows are
    // inserted and the last id is 2.
    const auto r = plugin("execute", {{"db", url},
                                      {"query", "INSERT INTO c (b, a) VALUES ($2, $1), ($1, $2)"},
                                      {"values", Json::array({"um", 2})}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json({{"rowsAffected", 2}, {"lastInsertId", 2}}));
    const auto linhas = plugin("select", {{"db", url},
                                          {"query", "SELECT id, a, b, X'01' AS blob FROM c WHERE id >= $1 ORDER BY id"},
                                          {"values", Json::array({1})}});
    ASSERT_TRUE(linhas) << linhas.error();
    EXPECT_EQ(*linhas, Json::parse(R"([{"a":"um","b":2,"blob":[1],"id":1},{"a":2,"b":"um","blob":[1],"id":2}])"));
    // values null binds nothing, so $1 reads as null.
    const auto nulos = plugin("select", {{"db", url}, {"query", "SELECT $1 AS x"}, {"values", nullptr}});
    ASSERT_TRUE(nulos);
    EXPECT_EQ(*nulos, Json::parse(R"([{"x":null}])"));
}

// Rows are written as JSON text straight from the statement: every storage class and
// every character that JSON must escape reads back as the value it was.
TEST_F(SqlPlugin, LinhasEscritasComoTextoJson) {
    const std::string url = *db_url();
    ASSERT_TRUE(plugin("load", {{"db", url}}));
    struct Caso {
        const char* expressao;
        Json esperado;
    };
    // "1e308 * 10" overflows to infinity and comes back null, as does text that is not valid
    // UTF-8; blobs come back as arrays of byte values.
    const std::vector<Caso> casos = {
        {"-9223372036854775808", Json(std::numeric_limits<std::int64_t>::min())},
        {"0.1", Json(0.1)},
        {"1e300 * 10", Json(1e301)},
        {"1e308 * 10", nullptr},  // infinite
        {"-0.0", Json(-0.0)},
        {"2.0", Json(2.0)},
        {"X''", Json::array()},
        {"X'00FF7F'", Json::array({0, 255, 127})},
        {"'aspas \" e barra \\ '", Json("aspas \" e barra \\ ")},
        {"char(9, 10, 13, 8, 12, 1, 31, 127)", Json("\t\n\r\b\f\x01\x1f\x7f")},
        {"'ação — ✓ 😀'", Json("ação — ✓ 😀")},
        {"CAST(X'C328' AS TEXT)", nullptr},  // not UTF-8
        {"NULL", nullptr},
    };
    for (const auto& c : casos) {
        const auto r = plugin("select", {{"db", url}, {"query", std::string("SELECT ") + c.expressao + " AS v"}});
        ASSERT_TRUE(r) << c.expressao << ": " << r.error();
        ASSERT_EQ(r->size(), 1u) << c.expressao;
        EXPECT_EQ((*r)[0]["v"], c.esperado) << c.expressao;
        // JSON equality treats -0.0 and 0.0 as equal, so the sign of a float result is checked
        // separately.
        if (c.esperado.is_number_float()) {
            EXPECT_EQ(std::signbit((*r)[0]["v"].get<double>()), std::signbit(c.esperado.get<double>())) << c.expressao;
        }
    }
    // A repeated name keeps the later column, names are escaped, and every statement's
    // rows come back with their own columns.
    const auto r = plugin("select", {{"db", url},
                                     {"query", "SELECT 1 AS a, 2 AS \"x\"\"y\", 3 AS a; SELECT 'b' AS b; SELECT 1 WHERE 0"}});
    // The rows of all statements go into one array; the third statement returns no rows and adds
    // nothing.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json::parse(R"([{"a":3,"x\"y":2},{"b":"b"}])"));
    // No rows gives an empty array, not null.
    const auto vazio = plugin("select", {{"db", url}, {"query", "SELECT 1 AS a WHERE 0"}});
    ASSERT_TRUE(vazio);
    EXPECT_EQ(*vazio, Json::array());
}

TEST_F(SqlPlugin, ErrosComTextoProprio) {
    const std::string url = *db_url();
    ASSERT_TRUE(plugin("load", {{"db", url}}));
    struct Caso {
        const char* cmd;
        Json args;
        std::string erro;
    } casos[] = {
        {"select", {{"db", url}, {"query", "SELECT * FROM nada"}}, "no such table: nada"},
        {"execute", {{"db", url}, {"query", "SELECT :nome"}}, "parâmetro SQL não suportado: :nome (use $1, $2, …)"},
        {"select", {{"db", url}, {"query", "SELECT 1"}, {"values", "1"}},
         "invalid args `values` for command `plugin:sql|select`: invalid type: expected a sequence"},
        {"select", {{"db", "sqlite:/outra.db"}, {"query", "SELECT 1"}}, "banco de dados não carregado: sqlite:/outra.db"},
        {"close", {{"db", "sqlite:/outra.db"}}, "banco de dados não carregado: sqlite:/outra.db"},
        {"load", {{"db", "/sem/prefixo.db"}}, "URL de banco de dados inválida: /sem/prefixo.db"},
        {"load", {{"db", "sqlite:" + (tmp() / "arquivo" / "x.db").string()}}, "unable to open database file"},
        {"execute", {{"query", "SELECT 1"}}, "command plugin:sql|execute missing required key db"},
    };
    // The file "arquivo" sits where the load case expects a folder, so that load fails; it is
    // written after the cases are built but before the loop runs them.
    gravar(tmp() / "arquivo", "um arquivo no lugar da pasta");
    // Each case must fail with exactly its text, whether it comes from SQLite, from the argument
    // check or from the plugin itself.
    for (const auto& c : casos) {
        const auto r = plugin(c.cmd, c.args);
        ASSERT_FALSE(r) << c.cmd << " " << c.args.dump();
        EXPECT_EQ(r.error(), c.erro);
    }
}

TEST_F(SqlPlugin, FecharUmOuTodos) {
    const std::string a = "sqlite:" + (tmp() / "a.db").string();
    const std::string b = "sqlite:" + (tmp() / "b.db").string();
    ASSERT_TRUE(plugin("load", {{"db", a}}));
    ASSERT_TRUE(plugin("load", {{"db", b}}));
    ASSERT_TRUE(plugin("close", {{"db", a}}));
    EXPECT_FALSE(plugin("select", {{"db", a}, {"query", "SELECT 1"}}));
    EXPECT_TRUE(plugin("select", {{"db", b}, {"query", "SELECT 1"}}));
    // Close with no db closes every loaded URL, so b is gone as well.
    ASSERT_TRUE(plugin("close", Json::object()));
    EXPECT_FALSE(plugin("select", {{"db", b}, {"query", "SELECT 1"}}));
}

TEST_F(SqlPlugin, ChamadasParalelasNaMesmaUrl) {
    const std::string url = *db_url();
    ASSERT_TRUE(plugin("load", {{"db", url}}));
    ASSERT_TRUE(plugin("execute", {{"db", url}, {"query", "CREATE TABLE c (v)"}}));
    std::atomic<int> falhas{0};
    std::vector<std::thread> ts;
    // 8 threads × 50 inserts = 400 rows, each insert followed by a concurrent read on the same
    // URL; no call may fail.
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&, i] {
            for (int k = 0; k < 50; ++k) {
                if (!plugin("execute", {{"db", url}, {"query", "INSERT INTO c VALUES ($1)"}, {"values", {i}}})) ++falhas;
                if (!plugin("select", {{"db", url}, {"query", "SELECT count(*) FROM c"}})) ++falhas;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(falhas, 0);
    // db_url() points at dados()/db/data.db, so the count is read straight from the file.
    EXPECT_EQ(consultar_externo(dados() / "db" / "data.db", "SELECT count(*) FROM c"), "400");
}

}  // namespace
}  // namespace zelvio::teste
