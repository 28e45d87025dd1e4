// Applies a generated catalog download (200 000 products with barcodes, prices and
// stock, about a million rows) with execute_sql_gz and with `gunzip -c | sqlite3`, then
// measures one-row lookups by an indexed key through the SQL plugin's handler.
// Prints figures only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "db/banco.hpp"
#include "db/sql_gz.hpp"
#include "db/sql_plugin.hpp"

// Declared by POSIX in no header included here; posix_spawnp passes it so both children inherit
// this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace zelvio;
using Relogio = std::chrono::steady_clock;

namespace {

double segundos_desde(Relogio::time_point t) { return std::chrono::duration<double>(Relogio::now() - t).count(); }

std::string codigo_de_barras(int i) {
    // EAN-13 with its check digit.
    std::string s = "789" + std::to_string(1000000000 + i).substr(1);
    // Twelve digits are built from "789" and the last nine digits of 1000000000 + i, then weighted
    // 1,3,1,3 from the left. For i = 1: 789000000001 sums 7+24+9+3 = 43, so the check digit is (10
    // - 3) % 10 = 7, giving 7890000000017.
    int soma = 0;
    for (int k = 0; k < 12; ++k) soma += (s[k] - '0') * (k % 2 ? 3 : 1);
    return s + std::to_string((10 - soma % 10) % 10);
}

// Builds one SQL script inside a single transaction: four tables, five INSERTs per product
// (product, barcode, two price lists, stock), then three indexes; linhas is set to 5 × produtos.
std::string catalogo(int produtos, std::size_t& linhas) {
    std::string s;
    s.reserve(static_cast<std::size_t>(produtos) * 420);
    s += "BEGIN;\n"
         "CREATE TABLE produtos (id INTEGER PRIMARY KEY, descricao TEXT, referencia TEXT, unidade TEXT, ativo INTEGER);\n"
         "CREATE TABLE produtos_codigo_barras (id INTEGER PRIMARY KEY, produto_id INTEGER, codigo TEXT);\n"
         "CREATE TABLE produtos_preco_venda (id INTEGER PRIMARY KEY, produto_id INTEGER, tabela_preco_id INTEGER, preco TEXT);\n"
         "CREATE TABLE produtos_estoque (id INTEGER PRIMARY KEY, produto_id INTEGER, empresa_id INTEGER, quantidade TEXT);\n";
    linhas = 0;
    // Fixed seed: every run with the same count generates the same script.
    std::mt19937 rng(42);
    char buf[512];
    for (int i = 1; i <= produtos; ++i) {
        // preco runs from 1.00 to 1000.98; the second price list is written at 90% of it.
        const double preco = 1 + (rng() % 99999) / 100.0;
        // Price rows take ids 2i-1 and 2i, keeping primary keys unique across both lists.
        std::snprintf(buf, sizeof buf,
                      "INSERT INTO produtos VALUES (%d, 'PRODUTO %d MARCA %u COR AZUL TAM M', 'REF-%06d', 'UN', 1);\n"
                      "INSERT INTO produtos_codigo_barras VALUES (%d, %d, '%s');\n"
                      "INSERT INTO produtos_preco_venda VALUES (%d, %d, 1, '%.7f');\n"
                      "INSERT INTO produtos_preco_venda VALUES (%d, %d, 2, '%.7f');\n"
                      "INSERT INTO produtos_estoque VALUES (%d, %d, 1, '%u.0000');\n",
                      i, i, static_cast<unsigned>(rng() % 500), i, i, i, codigo_de_barras(i).c_str(), 2 * i - 1, i,
                      preco, 2 * i, i, preco * 0.9, i, i, static_cast<unsigned>(rng() % 1000));
        s += buf;
        linhas += 5;
    }
    // Indexes are built after the bulk insert, inside the same transaction; the barcode index
    // serves the lookups timed in main.
    s += "CREATE INDEX idx_codigo_barras ON produtos_codigo_barras (codigo);\n"
         "CREATE INDEX idx_preco_produto ON produtos_preco_venda (produto_id);\n"
         "CREATE INDEX idx_estoque_produto ON produtos_estoque (produto_id);\n"
         "COMMIT;\n";
    return s;
}

std::vector<std::uint8_t> gzip(const std::string& texto) {
    z_stream z{};
    // Window bits 16 + MAX_WBITS make zlib write a gzip header and trailer instead of a raw zlib
    // stream; level 6, memory level 8.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer for the worst case, so one deflate call with Z_FINISH
    // compresses everything; total_out then trims the vector to the real size.
    std::vector<std::uint8_t> out(deflateBound(&z, texto.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    z.avail_in = static_cast<uInt>(texto.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A fresh database file as the plugin creates it (WAL), then closed.
bool criar_banco(const fs::path& arquivo) {
    // The URL form is "sqlite:" plus the path; main builds the same form for the command-line
    // database before counting.
    const std::string url = "sqlite:" + arquivo.string();
    if (!banco::sql_load(url)) return false;
    return banco::sql_close(url).has_value();
}

// gunzip -c arquivo.gz | sqlite3 banco, with argument lists; answers both exit codes ok.
bool pipeline_cli(const fs::path& gz, const fs::path& banco) {
    int p[2];
    if (pipe(p) != 0) return false;
    posix_spawn_file_actions_t a1, a2;
    posix_spawn_file_actions_init(&a1);
    // gunzip writes into the pipe; each child closes both inherited pipe ends after dup2, so
    // sqlite3 reaches end-of-file once gunzip exits.
    posix_spawn_file_actions_adddup2(&a1, p[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&a1, p[0]);
    posix_spawn_file_actions_addclose(&a1, p[1]);
    posix_spawn_file_actions_init(&a2);
    posix_spawn_file_actions_adddup2(&a2, p[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&a2, p[0]);
    posix_spawn_file_actions_addclose(&a2, p[1]);
    std::string g = "gunzip", c = "-c", arq = gz.string(), s = "sqlite3", db = banco.string(), b = "-bail";
    char* argv1[] = {g.data(), c.data(), arq.data(), nullptr};
    // -bail makes sqlite3 stop at the first failing statement, so an error shows as a non-zero
    // exit status.
    char* argv2[] = {s.data(), b.data(), db.data(), nullptr};
    pid_t pid1 = 0, pid2 = 0;
    const int e1 = posix_spawnp(&pid1, "gunzip", &a1, nullptr, argv1, environ);
    const int e2 = posix_spawnp(&pid2, "sqlite3", &a2, nullptr, argv2, environ);
    // The parent must close both ends too: a write end left open here would keep sqlite3 waiting
    // for input forever.
    close(p[0]);
    close(p[1]);
    posix_spawn_file_actions_destroy(&a1);
    posix_spawn_file_actions_destroy(&a2);
    // Status 1 stands for a child that was never spawned, so the final test fails for it without a
    // waitpid.
    int st1 = 1, st2 = 1;
    if (e1 == 0) waitpid(pid1, &st1, 0);
    if (e2 == 0) waitpid(pid2, &st2, 0);
    return e1 == 0 && e2 == 0 && WIFEXITED(st1) && WEXITSTATUS(st1) == 0 && WIFEXITED(st2) && WEXITSTATUS(st2) == 0;
}

// Total rows across the four tables, expected to be 5 × produtos, as JSON text; on error, the
// message prefixed with "erro: ".
std::string contar(const std::string& url) {
    auto r = banco::sql_select(url,
                               "SELECT (SELECT count(*) FROM produtos) + (SELECT count(*) FROM produtos_codigo_barras) + "
                               "(SELECT count(*) FROM produtos_preco_venda) + (SELECT count(*) FROM produtos_estoque) AS n",
                               Json());
    return r ? (*r)[0]["n"].dump() : "erro: " + r.error();
}

}  // namespace

int main(int argc, char** argv) {
    // line by line, also through a pipe, so that a run cut short still shows its figures
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int produtos = argc > 1 ? std::atoi(argv[1]) : 200000;
    // A folder named after the process id, so concurrent runs don't share files; it is removed at
    // the end.
    const fs::path pasta = fs::temp_directory_path() / ("zelvio-bench-" + std::to_string(getpid()));
    fs::create_directories(pasta / "cli");
    // The context's executable is pointed into this folder before db_url() is read; the code below
    // treats that URL and pasta/db/data.db as the same database.
    contexto().executavel = pasta / "zelvio-pdv";

    std::size_t linhas = 0;
    auto t = Relogio::now();
    const std::string script = catalogo(produtos, linhas);
    const auto gz = gzip(script);
    std::printf("catalogo: %d produtos, %zu linhas, script %.1f MiB, gzip %.1f MiB (gerado em %.2f s)\n", produtos,
                linhas, script.size() / 1048576.0, gz.size() / 1048576.0, segundos_desde(t));
    const fs::path arquivo_gz = pasta / "catalogo.sql.gz";
    std::ofstream(arquivo_gz, std::ios::binary).write(reinterpret_cast<const char*>(gz.data()), static_cast<std::streamsize>(gz.size()));

    const std::string url = *db_url();
    const fs::path arquivo_db = pasta / "db" / "data.db";
    const fs::path arquivo_cli = pasta / "cli" / "data.db";
    // Both files are created the same way first, so both loads begin from equal empty databases.
    if (!criar_banco(arquivo_db) || !criar_banco(arquivo_cli)) {
        std::fprintf(stderr, "não foi possível criar os bancos\n");
        return 1;
    }

    t = Relogio::now();
    const auto so_gunzip = banco::descompactar_gzip(gz);
    const double t_gunzip = segundos_desde(t);

    t = Relogio::now();
    // No URL is given here; the result is checked below by counting rows through url.
    const auto r = banco::execute_sql_gz(gz);
    const double t_host = segundos_desde(t);
    if (!r) {
        std::fprintf(stderr, "execute_sql_gz falhou: %s\n", r.error().c_str());
        return 1;
    }

    t = Relogio::now();
    const bool ok_cli = pipeline_cli(arquivo_gz, arquivo_cli);
    const double t_cli = segundos_desde(t);

    (void)banco::sql_load(url);
    // Both databases are opened again through the plugin, so contar reads them along the same
    // path.
    const std::string url_cli = "sqlite:" + arquivo_cli.string();
    (void)banco::sql_load(url_cli);
    std::printf("descompactar apenas (32 KiB + UTF-8): %.3f s (%s)\n", t_gunzip, so_gunzip ? "ok" : "falhou");
    std::printf("execute_sql_gz:          %.3f s  linhas no banco: %s  (%.0f linhas/s)\n", t_host, contar(url).c_str(),
                linhas / t_host);
    std::printf("gunzip -c | sqlite3:     %.3f s  linhas no banco: %s  %s\n", t_cli, contar(url_cli).c_str(),
                ok_cli ? "" : "(falhou)");
    std::printf("razão execute_sql_gz / cli: %.2f\n", t_host / t_cli);

    // One-row lookups by the indexed barcode through the plugin's registered handler
    // (argument decoding included; no dispatcher threads).
    const Comando* select = TabelaDeComandos::global().procurar(nome_de_plugin("sql", "select"));
    std::mt19937 rng(7);
    const int chamadas = 200000;
    int achados = 0;
    t = Relogio::now();
    for (int i = 0; i < chamadas; ++i) {
        // The key is the barcode of a random product between 1 and produtos, all of which were
        // inserted, so each call should find one row.
        const Json args = {{"db", url},
                           {"query", "SELECT p.id, p.descricao, b.codigo FROM produtos_codigo_barras b "
                                     "JOIN produtos p ON p.id = b.produto_id WHERE b.codigo = $1"},
                           {"values", Json::array({codigo_de_barras(1 + static_cast<int>(rng() % produtos))})}};
        // Argument decoding runs inside the timed loop, so its cost is part of the
        // calls-per-second figure.
        auto a = decodificar_argumentos(*select, args);
        // the plugin writes its rows straight as JSON text; one row is one object
        if (select->escreve) {
            auto texto_r = select->escreve(*a);
            // A reply starting with "[{" and holding no "},{" separator carries exactly one row
            // object.
            if (texto_r && texto_r->texto.starts_with("[{") && texto_r->texto.find("},{") == std::string::npos) ++achados;
        } else if (select->handler) {
            auto linhas_r = select->handler(*a);
            if (linhas_r && linhas_r->size() == 1) ++achados;
        }
    }
    const double t_sel = segundos_desde(t);
    std::printf("plugin:sql|select por código de barras: %d chamadas em %.3f s = %.0f chamadas/s (%d achadas)\n",
                chamadas, t_sel, chamadas / t_sel, achados);

    (void)banco::sql_close(std::nullopt);
    std::error_code ec;
    fs::remove_all(pasta, ec);
    return 0;
}
