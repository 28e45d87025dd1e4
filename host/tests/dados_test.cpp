// Data folder rule, conf.ini and the writability check.
#include <gtest/gtest.h>

#include "data/dados.hpp"
#include "tests/armazenamento_apoio.hpp"

namespace zelvio::teste {
namespace {

// One data-folder case: executable path, optional HOME, and the expected result.
struct CasoDePasta {
    const char* nome;
    const char* executavel;
    std::optional<std::string> home;
    std::string esperado;  // path, or "!" + error text
};

class RegraDaPasta : public ::testing::TestWithParam<CasoDePasta> {};

// A leading "!" in esperado selects the failure branch, and the rest is compared with the error
// text.
TEST_P(RegraDaPasta, SegueOPacoteOuAPastaDoExecutavel) {
    const auto& c = GetParam();
    const auto r = dados::pasta_de_dados_para(c.executavel, c.home);
    if (c.esperado.starts_with("!")) {
        // The streamed *r is built only when the assertion fails, that is when r holds a path.
        ASSERT_FALSE(r) << *r;
        EXPECT_EQ(r.error(), c.esperado.substr(1));
    } else {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->string(), c.esperado);
    }
}

// Prefix of the expected folders for executables inside a .app bundle when HOME is /Users/joão.
const std::string suporte = "/Users/joão/Library/Application Support/";

// The cases show the rule: under a folder ending in ".app" followed by Contents/MacOS, the folder
// goes under HOME's Application Support, with "(Beta)" only when the name before any extension
// ends in lowercase "-beta"; elsewhere the executable's own folder is used and HOME is not needed.
INSTANTIATE_TEST_SUITE_P(
    Casos, RegraDaPasta,
    ::testing::Values(
        CasoDePasta{"beta_no_pacote", "/Applications/Zelvio.app/Contents/MacOS/zelvio-go-beta", "/Users/joão",
                    suporte + "Zelvio GO (Beta)"},
        CasoDePasta{"beta_maiusculo_nao_conta", "/Applications/Zelvio.app/Contents/MacOS/zelvio-go-BETA",
                    "/Users/joão", suporte + "Zelvio GO"},
        CasoDePasta{"extensao_nao_conta", "/Applications/Zelvio.app/Contents/MacOS/zelvio-go-beta.bin", "/Users/joão",
                    suporte + "Zelvio GO (Beta)"},
        CasoDePasta{"sem_beta", "/Applications/Zelvio.app/Contents/MacOS/zelvio-go", "/Users/joão",
                    suporte + "Zelvio GO"},
        CasoDePasta{"so_beta_curto", "/Applications/Zelvio.app/Contents/MacOS/beta", "/Users/joão",
                    suporte + "Zelvio GO"},
        CasoDePasta{"sem_extensao_app", "/opt/Zelvio/Contents/MacOS/zelvio-go-beta", "/Users/joão",
                    "/opt/Zelvio/Contents/MacOS"},
        CasoDePasta{"pasta_chamada_so_app", "/opt/.app/Contents/MacOS/zelvio-go-beta", "/Users/joão",
                    "/opt/.app/Contents/MacOS"},
        CasoDePasta{"copia_portatil", "/home/caixa/pdv/zelvio-go-beta", std::nullopt, "/home/caixa/pdv"},
        CasoDePasta{"pacote_sem_home", "/Applications/Zelvio.app/Contents/MacOS/zelvio-go-beta", std::nullopt,
                    "!sem a pasta do usuário (HOME)"},
        CasoDePasta{"executavel_sem_pasta", "zelvio-go-beta", "/root", "!sem diretório do executável"},
        CasoDePasta{"raiz", "/", "/root", "!sem diretório do executável"}),
    [](const auto& info) { return std::string(info.param.nome); });

class ConfIni : public ComPastaDeDados {};

// A missing conf.ini yields null rather than an error.
TEST_F(ConfIni, AusenteEhNull) {
    const auto r = chamar("read_conf_ini");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
}

TEST_F(ConfIni, PresenteVoltaOTextoExato) {
    // Comment line, CRLF, padded spaces and a decimal value must come back byte for byte, so the
    // text is neither parsed nor trimmed.
    const std::string texto = "; Configuração\r\nTEF_HOST = 10.0.0.5 \nIMPRESSORA_COLUNAS=42.9\n";
    gravar(dados() / "conf.ini", texto);
    const auto r = chamar("read_conf_ini");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json(texto));
}

TEST_F(ConfIni, IlegivelFalhaEmVezDeParecerAusente) {
    // Running as root, permissions do not stop a read: a folder in its place does.
    fs::create_directories(dados() / "conf.ini");
    // Reading a directory fails with the system's own error text.
    const auto pasta = chamar("read_conf_ini");
    ASSERT_FALSE(pasta);
    EXPECT_EQ(pasta.error(), "Is a directory");

    fs::remove(dados() / "conf.ini");
    // The lead byte has no valid continuation byte after it, so the read fails instead of
    // returning text.
    gravar(dados() / "conf.ini", "TEF_HOST=\xC3\x28\n");
    const auto utf8 = chamar("read_conf_ini");
    ASSERT_FALSE(utf8);
    EXPECT_EQ(utf8.error(), "o conf.ini não é texto UTF-8 válido");
}

// The first write creates the missing nested folders; the second, shorter content replaces the
// whole file, and no .parcial staging file is left behind.
TEST_F(ConfIni, GravaCriandoAPastaESubstituiOTodo) {
    const fs::path pasta = tmp() / "a" / "b";
    contexto().executavel = pasta / "zelvio-go-beta";
    ASSERT_TRUE(chamar("write_conf_ini", {{"content", "A=1\nB=uma linha longa\n"}}));
    ASSERT_TRUE(chamar("write_conf_ini", {{"content", "A=2\n"}}));
    EXPECT_EQ(ler(pasta / "conf.ini"), "A=2\n");
    EXPECT_FALSE(fs::exists(pasta / "conf.ini.parcial"));
    const auto lido = chamar("read_conf_ini");
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, Json("A=2\n"));
}

// A stale conf.ini.parcial left by an interrupted write does not block the next write and is gone
// afterwards.
TEST_F(ConfIni, SobraDeGravacaoInterrompidaNaoAtrapalha) {
    gravar(dados() / "conf.ini", "A=antigo\n");
    gravar(dados() / "conf.ini.parcial", "A=pela met");
    ASSERT_TRUE(chamar("write_conf_ini", {{"content", "A=novo\n"}}));
    EXPECT_EQ(ler(dados() / "conf.ini"), "A=novo\n");
    EXPECT_FALSE(fs::exists(dados() / "conf.ini.parcial"));
}

TEST_F(ConfIni, FalhaDeGravacaoNaoTocaNoArquivoAntigo) {
    gravar(dados() / "conf.ini", "A=antigo\n");
    // The staging name is taken by a folder: the write fails before the rename.
    fs::create_directories(dados() / "conf.ini.parcial" / "x");
    const auto r = chamar("write_conf_ini", {{"content", "A=novo\n"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Is a directory");
    // The failed write left the previous content untouched.
    EXPECT_EQ(ler(dados() / "conf.ini"), "A=antigo\n");
}

TEST_F(ConfIni, SemPastaDeDadosFalhaComOTextoDela) {
    // A bare file name has no directory, so both commands fail with the same text that
    // pasta_nao_gravavel returns as a successful value.
    contexto().executavel = "zelvio-go-beta";
    for (const char* cmd : {"read_conf_ini", "write_conf_ini"}) {
        const auto r = chamar(cmd, {{"content", "A=1\n"}});
        ASSERT_FALSE(r) << cmd;
        EXPECT_EQ(r.error(), "sem diretório do executável");
    }
    EXPECT_EQ(*chamar("pasta_nao_gravavel"), Json("sem diretório do executável"));
}

// A writable folder yields null, and the probe file used for the check is removed afterwards.
TEST_F(ConfIni, PastaGravavelEhNullESemArquivoDeTeste) {
    const auto r = chamar("pasta_nao_gravavel");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    EXPECT_FALSE(fs::exists(dados() / ".zelvio-escrita-teste"));
}

TEST_F(ConfIni, PastaNaoGravavelDescreveOProblema) {
    // The data folder cannot be created: a file sits where a parent folder should be.
    gravar(tmp() / "arquivo", "x");
    contexto().executavel = tmp() / "arquivo" / "dados" / "zelvio-go-beta";
    const auto criar = chamar("pasta_nao_gravavel");
    ASSERT_TRUE(criar);
    // When the folder cannot be created, the value is that folder's path followed by the system
    // error.
    EXPECT_EQ(*criar, Json((tmp() / "arquivo" / "dados").string() + ": Not a directory"));

    // The folder exists but the test file cannot be written.
    contexto().executavel = dados() / "zelvio-go-beta";
    // A directory at the probe file's name makes the test write fail; the value is then just the
    // folder path, with no error text.
    fs::create_directories(dados() / ".zelvio-escrita-teste");
    const auto escrever = chamar("pasta_nao_gravavel");
    ASSERT_TRUE(escrever);
    EXPECT_EQ(*escrever, Json(dados().string()));
}

}  // namespace
}  // namespace zelvio::teste
