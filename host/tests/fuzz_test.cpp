// Random and malformed arguments to every command of the table, through serve mode's
// HTTP routes, against a copy of the executable in a folder of its own (so that its data
// folder is a throw-away one). Counts the calls that ended the host and those that got
// no answer in time; both must be none.
//
// A few seconds by default; longer by hand:
//   ZELVIO_FUZZ_SEGUNDOS=600 ZELVIO_FUZZ_SEMENTE=42 build/host_tests --gtest_filter='FuzzDaPonte.*'
// (or `bash scripts/bench fuzz`).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <gtest/gtest.h>
#include <httplib.h>

#include "bridge/comandos.hpp"
#include "tests/aninhados.hpp"
#include "tests/apoio.hpp"
#include "tests/processo.hpp"

namespace zelvio {
namespace {

namespace fs = std::filesystem;

// Token the host is started with in ZELVIO_SERVIR_TOKEN and that every request repeats as a Bearer
// header; both uses read this one constant so they stay equal.
constexpr const char* token = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

// Commands left out: they end or replace the process by design.
bool fora_do_fuzz(const std::string& nome) { return nome == "plugin:process|exit" || nome == "plugin:process|restart"; }

// Builds request bodies from a seeded 64-bit Mersenne Twister, so a run can be repeated from the
// printed seed; every draw goes through ate, so adding or reordering a draw changes every later
// body for the same seed.
class Gerador {
public:
    Gerador(std::uint64_t semente, fs::path pasta) : rng_(semente), pasta_(std::move(pasta)) {}

    // Uniform index in [0, n-1]; n must be above zero, since n - 1 wraps for n = 0. Every caller
    // passes a literal, a non-empty pool or the command list asserted to hold more than 50.
    std::size_t ate(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    // ate(100) gives 0 to 99, so chance(15) is true for 15 of the 100 values, that is 15 percent.
    bool chance(int por_cem) { return ate(100) < static_cast<std::size_t>(por_cem); }
    template <class T>
    const T& um_de(const std::vector<T>& v) {
        return v[ate(v.size())];
    }

    // The pieces are pasted raw, including JSON escapes written out (an escaped NUL, a lone
    // surrogate), so the quoted result may be odd or rejected by a parser. One call in 20 is long,
    // 2000 to 21999 pieces; otherwise 0 to 11, so "" can come out.
    std::string texto() {
        static const std::vector<std::string> pedacos = {
            "a", "Z", "0", "9", "-", "_", ".", "..", " ", "ç", "ã", "€", "😀", "\\n", "\\t", "\\u0000", "\\ud800",
            "\\\"", "\\\\", "%", "'", ";", "=", "geral", ".log", "2025-03-10", "conf.ini", "$1", "\\u00ff"};
        std::string s;
        const std::size_t n = chance(5) ? 2000 + ate(20000) : ate(12);
        for (std::size_t i = 0; i < n; ++i) s += um_de(pedacos);
        return "\"" + s + "\"";
    }
    // Half the time a boundary: edges of 8- and 16-bit ranges, of signed and unsigned 64-bit
    // ranges and one past each, a fraction, negative zero and exponents beyond double; otherwise
    // an integer from -100 to 899.
    std::string numero() {
        static const std::vector<std::string> numeros = {
            "0", "1", "-1", "255", "256", "65535", "65536", "9223372036854775807", "9223372036854775808",
            "18446744073709551615", "18446744073709551616", "-9223372036854775809", "1.5", "-0", "1e400", "1e-400",
            "100000000000000000000000000000"};
        return chance(50) ? um_de(numeros) : std::to_string(static_cast<std::int64_t>(ate(1000)) - 100);
    }
    // 0 to 39 elements; each one has its own 5 percent chance of the wider range 0 to 299. The n
    // test keeps the comma right when a -1 or "x" is appended to an empty array.
    std::string bytes() {
        std::string s = "[";
        const std::size_t n = ate(40);
        for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(ate(chance(5) ? 300 : 256));
        if (chance(10)) s += n ? ",-1" : "-1";
        if (chance(5)) s += n ? ",\"x\"" : "\"x\"";
        return s + "]";
    }
    // Below depth 4, ate(8) reaches every case and text has two of the eight; past depth 3, ate(5)
    // reaches only cases 0 to 4 (null, boolean, number, text), so at most four container levels
    // nest, each with 0 to 4 members.
    std::string valor(int profundidade = 0) {
        switch (ate(profundidade > 3 ? 5 : 8)) {
        case 0: return "null";
        case 1: return chance(50) ? "true" : "false";
        case 2: return numero();
        case 3: case 4: return texto();
        case 5: return bytes();
        case 6: {
            std::string s = "[";
            const std::size_t n = ate(5);
            for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + valor(profundidade + 1);
            return s + "]";
        }
        default: {
            std::string s = "{";
            const std::size_t n = ate(5);
            for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + texto() + ":" + valor(profundidade + 1);
            return s + "}";
        }
        }
    }

    // A value meant for the argument: of its type most of the time, from a pool of safe
    // targets where the argument names something outside (a port, a host, a URL, a
    // database), anything otherwise.
    std::string argumento(const Argumento& a) {
        // 15 percent of arguments get any value regardless of type; of the rest, 3 percent get a
        // nested list with a size from 200 to 5199.
        if (chance(15)) return valor();
        if (chance(3)) return teste::listas_aninhadas(200 + ate(5000));
        const std::string& n = a.nome;
        // Order matters: a text porta is caught here, so only a porta of another type reaches the
        // numeric pool below.
        if (n == "impressora" || (n == "porta" && a.tipo == Tipo::Texto))
            return json(um_de<std::string>({"/nao/existe/zelvio-fuzz", "", "  ", "COM9", "\\\\srv\\fila", "fila-inexistente", "a b", "../x"}));
        if (n == "host") return json(um_de<std::string>({"127.255.255.254", "256.1.1.1", "nao e host", "[::1"}));
        if (n == "porta") return um_de<std::string>({"0", "1", "9", "65535", "65536", "-1"});
        if (n == "url" || n == "uri")
            return json(um_de<std::string>({"", " ", "http://127.0.0.1:9/x", "file:///etc/hostname", "ftp://x", "https://256.1.1.1/",
                                            "javascript:alert(1)", "http://[::1", "usb://Fabricante/Modelo?serial=1"}));
        // The sqlite paths point inside the run's own folder, so a database the host creates lands
        // there and not elsewhere on the machine.
        if (n == "db")
            return json(um_de<std::string>({"sqlite:" + (pasta_ / "fuzz.db").string(), "sqlite:", "", "mysql://x", "sqlite:" + (pasta_ / "nao" / "existe" / "x.db").string()}));
        if (n == "sql" || n == "query")
            return json(um_de<std::string>({"select 1", "select $1, $2", "create table if not exists t(a, b)", "insert into t values($1, $2)",
                                            "select * from t", "delete from t", "drop table if exists t", "begin", "commit", "rollback",
                                            "nao é sql", "", "select", "pragma integrity_check"}));
        if (n == "timeoutMs" || n == "depoisDoFim") return um_de<std::string>({"0", "1", "50", "-1", "1.5", "\"50\""});
        if (n == "code") return numero();
        // Typed default; Valores draws its up to three elements at depth 3, so each may hold one
        // container whose members are scalars.
        switch (a.tipo) {
        case Tipo::Texto: return texto();
        case Tipo::TextoOpcional: return chance(30) ? "null" : texto();
        case Tipo::Inteiro: case Tipo::SemSinal: case Tipo::Porta: case Tipo::Byte: return numero();
        case Tipo::Bytes: return bytes();
        case Tipo::Valores: {
            std::string s = "[";
            const std::size_t k = ate(4);
            for (std::size_t i = 0; i < k; ++i) s += (i ? "," : "") + valor(3);
            return s + "]";
        }
        case Tipo::Json: case Tipo::JsonOpcional: return valor();
        }
        // Reached only for a tipo outside the listed enumerators; it also gives every path a
        // return.
        return valor();
    }

    // The argument object: each argument present (or not) with its value, extra keys
    // now and then, or a body that is no argument object at all.
    std::string corpo(const Comando& c) {
        if (chance(8)) {
            static const std::vector<std::string> quebrados = {"", "{", "}", "[]", "null", "1", "\"x\"", "{\"a\"}", "{\"a\":}", "{,}",
                                                               "{\"a\":1,}", "\xff\xfe", "{\"text\":\"\xc3\x28\"}", "{\"a\":1}}",
                                                               "{\"bytes\":[1,2,", "{\"a\":\"\\u12\"}"};
            return um_de(quebrados);
        }
        std::string s = "{";
        bool primeiro = true;
        // Appends "key":value, with a comma before every pair but the first.
        auto par = [&](const std::string& chave, const std::string& v) {
            s += (primeiro ? "" : ",") + json(chave) + ":" + v;
            primeiro = false;
        };
        for (const auto& a : c.argumentos)
            if (!chance(10)) par(chance(3) ? a.nome + "_" : a.nome, argumento(a));
        if (chance(10)) par("extra", valor());
        s += "}";
        // ate(s.size()) gives 0 to size-1, so the cut always drops at least the closing brace and
        // may leave an empty body.
        if (chance(4)) s.resize(ate(s.size()));  // cut anywhere
        return s;
    }

private:
    // Unlike texto, this quotes and escapes s, so the pooled strings always arrive as valid JSON
    // strings.
    static std::string json(const std::string& s) { return Json(s).dump(); }
    std::mt19937_64 rng_;
    fs::path pasta_;
};

// Unset or empty gives padrao; strtoull reads leading decimal digits, so a value with none gives
// 0, and 0 seconds means the loop makes no calls.
std::uint64_t do_ambiente(const char* nome, std::uint64_t padrao) {
    const char* v = std::getenv(nome);
    return v && *v ? std::strtoull(v, nullptr, 10) : padrao;
}

TEST(FuzzDaPonte, ArgumentosAleatoriosNaoDerrubamNemTravamOHost) {
    const auto segundos = do_ambiente("ZELVIO_FUZZ_SEGUNDOS", 4);
    // Without a given seed one is drawn from random_device; it is printed and put in the failure
    // messages so the run can be repeated with ZELVIO_FUZZ_SEMENTE.
    const auto semente = do_ambiente("ZELVIO_FUZZ_SEMENTE", std::random_device{}());
    teste::PastaTemporaria pasta;
    fs::copy_file(ZELVIO_BIN_DIR "/zelvio-pdv", pasta.caminho() / "zelvio-pdv");
    std::ofstream(pasta.caminho() / "implantacao.json") << R"({"api_url":"http://127.0.0.1:9/api","tempo_real_url":"http://127.0.0.1:9"})";
    fs::create_directories(pasta.caminho() / "sem-programas");
    // No program can be found on the search path: nothing is opened, printed or installed
    // on this machine, whatever the arguments say.
    teste::ProcessoFilho host({(pasta.caminho() / "zelvio-pdv").string(), "--servir", "0"},
                              {std::string("ZELVIO_SERVIR_TOKEN=") + token,
                               "ZELVIO_IMPLANTACAO=" + (pasta.caminho() / "implantacao.json").string(),
                               "PATH=" + (pasta.caminho() / "sem-programas").string()});
    const auto e = teste::endereco_servido(host);
    ASSERT_GT(e.porta, 0) << e.linha;

    // Commands named teste_ and the two that end the process are left out; the size check stops a
    // near-empty table from passing a run that exercised little.
    std::vector<const Comando*> comandos;
    for (const auto& nome : TabelaDeComandos::global().nomes())
        if (const Comando* c = TabelaDeComandos::global().procurar(nome); c && !nome.starts_with("teste_") && !fora_do_fuzz(nome))
            comandos.push_back(c);
    ASSERT_GT(comandos.size(), 50u);

    Gerador g(semente, pasta.caminho());
    httplib::Client cliente("127.0.0.1", e.porta);
    // A call with no response within 30 s counts as a hang, unless the host turns out to have
    // ended.
    cliente.set_read_timeout(30, 0);
    const httplib::Headers cabecalhos = {{"Authorization", std::string("Bearer ") + token}};
    std::map<int, std::size_t> por_status;
    std::size_t chamadas = 0, travadas = 0;
    std::string primeira_falha;
    bool caiu = false;
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    // The loop ends at the deadline or at the first host exit; hangs and bad statuses are counted
    // and the loop goes on.
    while (std::chrono::steady_clock::now() < fim && !caiu) {
        const Comando& c = *comandos[g.ate(comandos.size())];
        std::string caminho = "/__host/invoke/" + c.nome;
        // A name plugin:<name>|<action> maps to /__host/plugin/<name>/<action>; 7 is the length of
        // "plugin:", so plugin:a|b goes to /__host/plugin/a/b.
        if (c.nome.starts_with("plugin:")) {
            const auto barra = c.nome.find('|');
            caminho = "/__host/plugin/" + c.nome.substr(7, barra - 7) + "/" + c.nome.substr(barra + 1);
        }
        const std::string corpo = g.corpo(c);
        auto r = cliente.Post(caminho, cabecalhos, corpo, "application/json");
        ++chamadas;
        if (r) {
            ++por_status[r->status];
            // 200, 400 and 404 count as proper answers; any other status only records the first
            // failing call (body cut to 200 bytes), and the 500 count is asserted after the loop.
            if (r->status != 200 && r->status != 400 && r->status != 404 && primeira_falha.empty())
                primeira_falha = c.nome + " " + corpo.substr(0, 200) + " → " + std::to_string(r->status);
            continue;
        }
        // esperar(0) polls without waiting: a value means the child has exited, so the host went
        // down; no value means it still runs and the call hung.
        if (host.esperar(0).has_value()) {
            caiu = true;
            primeira_falha = "the host ended on " + c.nome + " " + corpo.substr(0, 200);
        } else {
            ++travadas;
            if (primeira_falha.empty()) primeira_falha = "no answer to " + c.nome + " " + corpo.substr(0, 200);
        }
    }
    std::string resumo;
    for (auto [status, n] : por_status) resumo += " " + std::to_string(status) + ":" + std::to_string(n);
    // Printed on every run, passing or not, so the seed and status spread of a long run are
    // visible.
    std::printf("fuzz: semente %llu, %zu comandos, %zu chamadas em %llu s; status%s; quedas %d, sem resposta %zu\n",
                static_cast<unsigned long long>(semente), comandos.size(), chamadas, static_cast<unsigned long long>(segundos),
                resumo.c_str(), caiu ? 1 : 0, travadas);
    EXPECT_FALSE(caiu) << primeira_falha << " (semente " << semente << ")";
    EXPECT_EQ(travadas, 0u) << primeira_falha << " (semente " << semente << ")";
    // operator[] inserts a zero count when no 500 was seen, so this reads 0 in that case.
    EXPECT_EQ(por_status[500], 0u) << primeira_falha;
    // Still serving at the end.
    auto depois = cliente.Post("/__host/invoke/md5_hex", cabecalhos, R"({"text":""})", "application/json");
    ASSERT_TRUE(depois);
    EXPECT_EQ(depois->body, "\"d41d8cd98f00b204e9800998ecf8427e\"");
}

}  // namespace
}  // namespace zelvio
