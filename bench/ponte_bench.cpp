// The bridge's costs: decoding a 10 MB byte-array argument (whole-text JSON parse vs
// the direct scan of bridge/leitura.cpp), small-command round trips through serve mode
// over keep-alive connections, a 10 MB byte argument through serve mode, and applying
// a generated catalog with execute_sql_gz through serve mode vs `gunzip -c | sqlite3`.
// Usage: bench_ponte [produtos=50000]. Prints figures only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bridge/comandos.hpp"
#include "tests/processo.hpp"

// Passed as the environment of gunzip and sqlite3 so they are found and run as from this process.
extern char** environ;

namespace fs = std::filesystem;
using namespace zelvio;
using Relogio = std::chrono::steady_clock;

namespace {

// steady_clock is used so clock adjustments during a run cannot skew the timings.
double segundos_desde(Relogio::time_point t) { return std::chrono::duration<double>(Relogio::now() - t).count(); }

// The best of `n` runs of f, in seconds.
template <class F>
double melhor_de(int n, F&& f) {
    // The fastest of n runs is kept so a one-off stall does not count; 1e9 seconds is larger than
    // any run.
    double melhor = 1e9;
    for (int i = 0; i < n; ++i) {
        auto t = Relogio::now();
        f();
        melhor = std::min(melhor, segundos_desde(t));
    }
    return melhor;
}

// {"gz":[...]} with `bytes` elements, as JSON.stringify writes a Uint8Array turned array.
std::string corpo_de_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    // Up to three digits plus a comma per byte, plus the wrapper, fits without reallocating.
    s.reserve(bytes.size() * 4 + 16);
    s += "{\"gz\":[";
    char buf[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ',';
        // %u of a byte is at most three characters, so the 8-byte buffer always holds it and its
        // terminator.
        int n = std::snprintf(buf, sizeof buf, "%u", bytes[i]);
        s.append(buf, static_cast<std::size_t>(n));
    }
    s += "]}";
    return s;
}

std::vector<std::uint8_t> aleatorios(std::size_t n, unsigned semente) {
    // A fixed seed makes every run of the bench time the same data.
    std::mt19937 rng(semente);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

void decodificacao() {
    // Without the command in the global table there is nothing to decode, so the section prints a
    // note and is skipped.
    const Comando* c = TabelaDeComandos::global().procurar("execute_sql_gz");
    if (!c) {
        std::printf("execute_sql_gz não está registrado\n");
        return;
    }
    // ~10 MB of JSON: random bytes average 3.57 characters with the comma.
    const auto bytes = aleatorios(2'930'000, 1);
    const std::string corpo = corpo_de_bytes(bytes);
    const double mb = corpo.size() / 1e6;
    std::printf("== decodificar um argumento bytes: %.1f MB de JSON, %zu bytes ==\n", mb, bytes.size());

    std::size_t conferido = 0;
    // Three timings: parsing alone, parsing then decoding the DOM, and the direct scan then
    // decoding; conferido keeps the byte count of the latest run.
    const double t_parse = melhor_de(5, [&] { conferido = Json::parse(corpo).at("gz").size(); });
    const double t_dom = melhor_de(5, [&] {
        auto a = decodificar_argumentos(*c, Json::parse(corpo));
        conferido = a ? a->bytes(0).size() : 0;
    });
    const double t_direto = melhor_de(5, [&] {
        auto lidos = ler_argumentos(corpo, c);
        // The direct reader's result is moved into the decoder, so the timing includes no copy of
        // the parsed arguments.
        auto a = decodificar_argumentos(*c, std::move(*lidos));
        conferido = a ? a->bytes(0).size() : 0;
    });
    // The count checked is the direct reader's, since its timing runs last.
    if (conferido != bytes.size()) std::printf("  (a leitura direta devolveu %zu bytes!)\n", conferido);
    std::printf("  Json::parse apenas:                 %7.3f s  %7.1f MB/s\n", t_parse, mb / t_parse);
    std::printf("  Json::parse + decodificar (DOM):    %7.3f s  %7.1f MB/s\n", t_dom, mb / t_dom);
    // The figure in parentheses is the DOM time divided by the direct time, so 3.0x means the
    // direct path took a third as long.
    std::printf("  ler_argumentos + decodificar:       %7.3f s  %7.1f MB/s  (%.1fx)\n", t_direto, mb / t_direto,
                t_dom / t_direto);
}

// ---- serve mode -------------------------------------------------------------------------

struct Servidor {
    std::unique_ptr<teste::ProcessoFilho> processo;
    int porta = 0;
    // Passed to the child as ZELVIO_SERVIR_TOKEN and sent back in every request's Authorization
    // header.
    std::string token = "00112233445566778899aabbccddeeff";
    httplib::Headers cabecalhos() const { return {{"Authorization", "Bearer " + token}}; }
    std::unique_ptr<httplib::Client> cliente() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", porta);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);  // otherwise Nagle + delayed ACK add ~40 ms a call
        // Ten-minute timeouts leave room for the 10 MB bodies and the catalog load to finish.
        c->set_read_timeout(600, 0);
        c->set_write_timeout(600, 0);
        return c;
    }
};

// A copy of zelvio-pdv in `pasta` (its data folder lands there), started in serve mode.
bool iniciar(Servidor& s, const fs::path& pasta) {
    std::error_code ec;
    // The server binary is taken from the folder that holds this bench program.
    const fs::path origem = fs::read_symlink("/proc/self/exe", ec).parent_path() / "zelvio-pdv";
    const fs::path copia = pasta / "zelvio-pdv";
    // A hard link is tried first to avoid copying; only when it fails is the file copied, and a
    // failed copy ends the run.
    fs::create_hard_link(origem, copia, ec);
    if (ec && !fs::copy_file(origem, copia, ec)) {
        std::printf("não foi possível copiar %s: %s\n", origem.c_str(), ec.message().c_str());
        return false;
    }
    // An empty implantacao.json is written and passed through ZELVIO_IMPLANTACAO.
    std::ofstream(pasta / "implantacao.json") << "{}";
    s.processo = std::make_unique<teste::ProcessoFilho>(
        std::vector<std::string>{copia.string(), "--servir", "0"},
        std::vector<std::string>{"ZELVIO_SERVIR_TOKEN=" + s.token, "ZELVIO_IMPLANTACAO=" + (pasta / "implantacao.json").string()});
    // The port is read from the first line the server prints; 20000 is the wait given to linha.
    auto linha = s.processo->linha(20000);
    std::smatch m;
    // The line must be exactly the printed URL with its token; anything else or no line counts as
    // a failed start.
    if (!linha || !std::regex_match(*linha, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=.*)"))) {
        std::printf("o modo servir não iniciou\n");
        return false;
    }
    s.porta = std::stoi(m[1]);
    return true;
}

void ida_e_volta(const Servidor& s) {
    std::printf("== comandos pequenos pelo modo servir (md5_hex, conexões keep-alive) ==\n");
    const std::string corpo = R"({"text":"Zelvio PDV"})";
    for (int conexoes : {1, 4, 16}) {
        // Each connection count gets its own number of calls: one connection makes 20000, and 16
        // connections make 16 × 10000 = 160000.
        const int por_conexao = conexoes == 1 ? 20000 : 10000;
        std::atomic<int> falhas{0};
        std::vector<std::unique_ptr<httplib::Client>> clientes;
        for (int i = 0; i < conexoes; ++i) {
            clientes.push_back(s.cliente());
            // 200 untimed calls per client open the keep-alive connection and warm the server
            // before timing starts.
            for (int k = 0; k < 200; ++k) clientes.back()->Post("/__host/invoke/md5_hex", s.cabecalhos(), corpo, "application/json");
        }
        auto t = Relogio::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < conexoes; ++i)
            threads.emplace_back([&, i] {
                for (int k = 0; k < por_conexao; ++k) {
                    auto r = clientes[i]->Post("/__host/invoke/md5_hex", s.cabecalhos(), corpo, "application/json");
                    if (!r || r->status != 200) ++falhas;
                }
            });
        for (auto& th : threads) th.join();
        const double dt = segundos_desde(t);
        const int total = conexoes * por_conexao;
        // The last figure is the time per call within one connection: dt × 1e6 divided by the
        // calls each connection made.
        std::printf("  %2d conexão(ões): %6d chamadas em %.3f s = %8.0f chamadas/s  (%.1f µs por chamada e conexão)%s\n",
                    conexoes, total, dt, total / dt, dt * 1e6 / por_conexao, falhas ? "  com falhas!" : "");
    }
}

void bytes_pelo_servir(const Servidor& s) {
    // A different seed from the decoding test gives different bytes of the same size.
    const std::string corpo = corpo_de_bytes(aleatorios(2'930'000, 2));
    auto c = s.cliente();
    int status = 0;
    const double dt = melhor_de(5, [&] {
        auto r = c->Post("/__host/invoke/execute_sql_gz", s.cabecalhos(), corpo, "application/json");
        status = r ? r->status : 0;
    });
    // Random bytes are not gzip: the command answers 400 after decoding the argument.
    std::printf("== argumento bytes de %.1f MB de JSON pelo modo servir (execute_sql_gz, resposta %d) ==\n", corpo.size() / 1e6,
                status);
    std::printf("  ida e volta: %.3f s = %.1f MB/s de JSON\n", dt, corpo.size() / 1e6 / dt);
}

// ---- catalog through serve mode vs the command-line tools ---------------------------------

std::string catalogo(int produtos) {
    // The whole catalog is one transaction, so the server and the command-line tools both apply it
    // in a single commit.
    std::string s = "BEGIN;\n"
                    "CREATE TABLE produtos (id INTEGER PRIMARY KEY, descricao TEXT, referencia TEXT, unidade TEXT, ativo INTEGER);\n"
                    "CREATE TABLE produtos_codigo_barras (id INTEGER PRIMARY KEY, produto_id INTEGER, codigo TEXT);\n"
                    "CREATE TABLE produtos_preco_venda (id INTEGER PRIMARY KEY, produto_id INTEGER, tabela_preco_id INTEGER, preco TEXT);\n";
    std::mt19937 rng(42);
    char buf[512];
    for (int i = 1; i <= produtos; ++i) {
        // Each product adds three rows: the product, one barcode and one price in table 1.
        std::snprintf(buf, sizeof buf,
                      "INSERT INTO produtos VALUES (%d, 'PRODUTO %d MARCA %u COR AZUL TAM M', 'REF-%06d', 'UN', 1);\n"
                      "INSERT INTO produtos_codigo_barras VALUES (%d, %d, '789%09d');\n"
                      "INSERT INTO produtos_preco_venda VALUES (%d, %d, 1, '%u.%02u00000');\n",
                      i, i, static_cast<unsigned>(rng() % 500), i, i, i, i, i, i, static_cast<unsigned>(rng() % 1000),
                      static_cast<unsigned>(rng() % 100));
        s += buf;
    }
    // The index is built after the inserts, once, and not kept up row by row.
    s += "CREATE INDEX idx_codigo ON produtos_codigo_barras (codigo);\nCOMMIT;\n";
    return s;
}

std::vector<std::uint8_t> gzip(const std::string& texto) {
    z_stream z{};
    // Adding 16 to MAX_WBITS selects the gzip wrapper, which gunzip and execute_sql_gz read; 6 is
    // the compression level.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the largest output for this input, so one Z_FINISH call can write the whole
    // stream.
    std::vector<std::uint8_t> out(deflateBound(&z, texto.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    z.avail_in = static_cast<uInt>(texto.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The vector is cut from the bound down to the bytes deflate actually wrote.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// gunzip -c arquivo | sqlite3 -bail banco, with argument lists.
bool gunzip_sqlite3(const fs::path& gz, const fs::path& banco) {
    int p[2];
    if (pipe(p) != 0) return false;
    posix_spawn_file_actions_t a1, a2;
    posix_spawn_file_actions_init(&a1);
    posix_spawn_file_actions_adddup2(&a1, p[1], STDOUT_FILENO);
    // Each child closes both original pipe ends after dup2; an extra write end left in sqlite3
    // would keep it from ever seeing end of input.
    posix_spawn_file_actions_addclose(&a1, p[0]);
    posix_spawn_file_actions_addclose(&a1, p[1]);
    posix_spawn_file_actions_init(&a2);
    posix_spawn_file_actions_adddup2(&a2, p[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&a2, p[0]);
    posix_spawn_file_actions_addclose(&a2, p[1]);
    std::string g = "gunzip", c = "-c", arq = gz.string(), s = "sqlite3", b = "-bail", db = banco.string();
    char* argv1[] = {g.data(), c.data(), arq.data(), nullptr};
    char* argv2[] = {s.data(), b.data(), db.data(), nullptr};
    pid_t pid1 = 0, pid2 = 0;
    const int e1 = posix_spawnp(&pid1, "gunzip", &a1, nullptr, argv1, environ);
    const int e2 = posix_spawnp(&pid2, "sqlite3", &a2, nullptr, argv2, environ);
    // The parent closes its ends too, for the same reason: sqlite3 gets end of input only when
    // gunzip's copy is the last write end and it exits.
    close(p[0]);
    close(p[1]);
    posix_spawn_file_actions_destroy(&a1);
    posix_spawn_file_actions_destroy(&a2);
    // Statuses start at 1 so a process that failed to spawn counts as failed.
    int st1 = 1, st2 = 1;
    if (e1 == 0) waitpid(pid1, &st1, 0);
    if (e2 == 0) waitpid(pid2, &st2, 0);
    return e1 == 0 && e2 == 0 && WIFEXITED(st1) && WEXITSTATUS(st1) == 0 && WIFEXITED(st2) && WEXITSTATUS(st2) == 0;
}

void catalogo_pelo_servir(const Servidor& s, const fs::path& pasta, int produtos) {
    const std::string script = catalogo(produtos);
    const auto gz = gzip(script);
    const std::string corpo = corpo_de_bytes(gz);
    std::printf("== catálogo de %d produtos: script %.1f MB, gzip %.1f MB, corpo JSON %.1f MB ==\n", produtos,
                script.size() / 1e6, gz.size() / 1e6, corpo.size() / 1e6);

    auto c = s.cliente();
    // The body of database_url is passed back as the "db" value for the later sql load and select.
    auto url = c->Post("/__host/invoke/database_url", s.cabecalhos(), "{}", "application/json");
    if (!url || url->status != 200) {
        std::printf("  database_url falhou\n");
        return;
    }
    auto load = c->Post("/__host/plugin/sql/load", s.cabecalhos(), Json{{"db", Json::parse(url->body)}}.dump(), "application/json");
    if (!load || load->status != 200) {
        std::printf("  sql load falhou: %s\n", load ? load->body.c_str() : "sem resposta");
        return;
    }
    // Only the execute_sql_gz request is timed, upload and decompression included; the count query
    // runs after the timing.
    auto t = Relogio::now();
    auto r = c->Post("/__host/invoke/execute_sql_gz", s.cabecalhos(), corpo, "application/json");
    const double t_servir = segundos_desde(t);
    if (!r || r->status != 200) {
        std::printf("  execute_sql_gz falhou: %s\n", r ? r->body.c_str() : "sem resposta");
        return;
    }
    auto conta = c->Post("/__host/plugin/sql/select", s.cabecalhos(),
                         Json{{"db", Json::parse(url->body)}, {"query", "SELECT count(*) AS n FROM produtos"}, {"values", Json::array()}}.dump(),
                         "application/json");

    const fs::path arquivo_gz = pasta / "catalogo.sql.gz";
    // The same gzip bytes go to a file so both paths apply the same script.
    std::ofstream(arquivo_gz, std::ios::binary).write(reinterpret_cast<const char*>(gz.data()), static_cast<std::streamsize>(gz.size()));
    const fs::path banco_cli = pasta / "cli.db";
    // This timing includes starting both processes and waiting for them.
    t = Relogio::now();
    const bool ok_cli = gunzip_sqlite3(arquivo_gz, banco_cli);
    const double t_cli = segundos_desde(t);

    std::printf("  execute_sql_gz pelo modo servir: %.3f s (produtos: %s)\n", t_servir, conta ? conta->body.c_str() : "?");
    std::printf("  gunzip -c | sqlite3:             %.3f s%s\n", t_cli, ok_cli ? "" : " (falhou)");
    // A ratio above 1 means serve mode was slower than the command-line pipeline.
    std::printf("  razão servir / cli: %.2f\n", t_servir / t_cli);
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each figure appear as soon as its line is printed, even when output
    // goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A non-numeric argument makes atoi return 0, which gives a catalog with no products.
    const int produtos = argc > 1 ? std::atoi(argv[1]) : 50000;
    decodificacao();

    // The process id in the name keeps concurrent runs from sharing a folder.
    const fs::path pasta = fs::temp_directory_path() / ("zelvio-bench-ponte-" + std::to_string(getpid()));
    fs::create_directories(pasta);
    {
        Servidor s;
        if (iniciar(s, pasta)) {
            ida_e_volta(s);
            bytes_pelo_servir(s);
            catalogo_pelo_servir(s, pasta, produtos);
        }
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing as the program exits.
    fs::remove_all(pasta, ec);
    return 0;
}
