// The fiscal command: the built agent with the stand-in library, and small scripts as
// agents that misbehave, each in a temporary resource folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "devices/fiscal.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

namespace fs = std::filesystem;
using teste::chamar;

const fs::path bin_dir = ZELVIO_BIN_DIR;
const fs::path agente_construido = bin_dir / "bin" / "taxdoc-agent";
const std::string pedido = R"({"cmd":"versao"})";
const std::string resposta_completa =
    R"({"ok":true,"nome":"Biblioteca fiscal substituta","versao":"1.0.0-substituta"})";

class Fiscal : public testing::Test {
protected:
    teste::PastaTemporaria tmp;
    teste::ExecutavelEm exe{tmp.caminho()};
    fs::path agente() const { return tmp.caminho() / "bin" / "taxdoc-agent"; }

    void instalar_agente_construido() {
        fs::create_directories(agente().parent_path());
        fs::copy_file(agente_construido, agente());
    }
    void instalar_script(const std::string& corpo) {
        fs::create_directories(agente().parent_path());
        std::ofstream(agente()) << "#!/bin/sh\n" << corpo;
        fs::permissions(agente(), fs::perms::owner_all);
    }
    void instalar_biblioteca(const fs::path& origem) {
        fs::create_directories(tmp.caminho() / "acbr");
        fs::copy_file(origem / "libacbrnfe64.so", tmp.caminho() / "acbr" / "libacbrnfe64.so");
    }
    static Resultado<Json> fiscal(const std::string& comando) { return chamar("fiscal", {{"comando", comando}}); }
};

TEST(FiscalCompleto, HostAgenteEBibliotecaSubstituta) {
    // The build folder is laid out as a non-bundle run: <build>/bin/taxdoc-agent, <build>/acbr.
    ASSERT_TRUE(fs::exists(agente_construido)) << "build the taxdoc-agent target";
    teste::ExecutavelEm exe{bin_dir};
    // The host's own ACBR_DIR is replaced for the agent, not inherited.
    setenv("ACBR_DIR", "/nenhum/lugar", 1);
    const auto r = chamar("fiscal", {{"comando", pedido}});
    unsetenv("ACBR_DIR");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, resposta_completa);
}

TEST_F(Fiscal, RespostasDoAgenteSaoDevolvidasComoVieram) {
    instalar_agente_construido();
    // No library in <resources>/acbr: the agent answers a failure, the command succeeds.
    EXPECT_EQ(fiscal(pedido),
              Json(R"({"ok":false,"erro":"biblioteca não encontrada em )" + (tmp.caminho() / "acbr" / "libacbrnfe64.so").string() + "\"}"));
    instalar_biblioteca(bin_dir / "fiscal-lib" / "sem-nome");
    EXPECT_EQ(fiscal(pedido), Json(R"({"ok":true,"versao":"1.0.0-substituta"})"));
    // A line break in the request: the agent sees only the first line.
    EXPECT_EQ(fiscal(pedido + "\n{\"cmd\":\"outro\"}"), Json(R"({"ok":true,"versao":"1.0.0-substituta"})"));
    const auto r = fiscal("{\"cmd\":\n\"versao\"}");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->get<std::string>().starts_with(R"({"ok":false,"erro":"comando inválido: )")) << *r;
}

TEST_F(Fiscal, AgenteAusente) {
    EXPECT_EQ(fiscal(pedido).error(), "sidecar fiscal não encontrado em " + agente().string());
    EXPECT_TRUE(agente().string().ends_with("bin/taxdoc-agent"));
}

TEST_F(Fiscal, AgenteQueNaoPodeSerIniciado) {
    fs::create_directories(agente().parent_path());
    std::ofstream(agente()) << "não executável";
    fs::permissions(agente(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fiscal(pedido).error(), "não foi possível iniciar o sidecar: Permission denied");
}

TEST_F(Fiscal, PastaDeRecursosIndisponivel) {
    contexto().pasta_de_recursos.clear();
    EXPECT_TRUE(fiscal(pedido).error().starts_with("pasta de recursos indisponível: "));
}

TEST_F(Fiscal, AgentesDeScript) {
    struct Caso {
        const char* nome;
        std::string script;
        Resultado<std::string> esperado;
    } casos[] = {
        {"duas_linhas", "read l\necho primeira\necho segunda\n", std::string("primeira")},
        {"crlf", "read l\nprintf 'linha\\r\\n'\n", std::string("linha")},
        {"sem_fim_de_linha", "read l\nprintf 'parcial'\n", std::string("parcial")},
        {"linha_vazia", "read l\necho\necho depois\n", std::string("")},
        {"eco_do_pedido", "read l\necho \"$l\"\n", std::string(pedido)},
        {"ambiente", "echo \"$ACBR_DIR\"\n", (tmp.caminho() / "acbr").string()},
        {"sem_argumentos", "echo \"$#\"\n", std::string("0")},
        {"nada", "read l\nexit 3\n", erro("o sidecar não respondeu")},
        {"so_stderr", "echo diagnostico >&2\n", erro("o sidecar não respondeu")},
        {"nao_utf8", "printf '\\377\\n'\n", erro("falha ao ler a resposta: a resposta não é texto UTF-8 válido")},
    };
    setenv("ACBR_DIR", "/herdado", 1);
    for (const auto& c : casos) {
        fs::remove(agente());
        instalar_script(c.script);
        const auto r = fiscal(pedido);
        if (c.esperado) {
            ASSERT_TRUE(r) << c.nome << ": " << r.error();
            EXPECT_EQ(*r, *c.esperado) << c.nome;
        } else {
            EXPECT_EQ(r.error(), c.esperado.error()) << c.nome;
        }
    }
    unsetenv("ACBR_DIR");
}

TEST_F(Fiscal, SemRespostaSoDepoisQueOProcessoTerminouEFoiColhido) {
    const fs::path pid = tmp.caminho() / "pid";
    instalar_script("echo $$ > '" + pid.string() + "'\nsleep 1\n");
    EXPECT_EQ(fiscal(pedido).error(), "o sidecar não respondeu");
    std::ifstream f(pid);
    pid_t p = 0;
    f >> p;
    ASSERT_GT(p, 0);
    // Neither running nor a zombie: the process is gone.
    EXPECT_EQ(kill(p, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(Fiscal, AgenteQueSaiSemLerOPedido) {
    // The request fills the pipe; the agent leaves without reading it. The host must get
    // EPIPE (not die of SIGPIPE) and say so.
    instalar_script("exit 0\n");
    const auto r = fiscal(std::string(1 << 20, 'x'));
    EXPECT_EQ(r.error(), "falha ao enviar o comando: Broken pipe");
}

}  // namespace
}  // namespace zelvio
