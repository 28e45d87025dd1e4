// File commands against symbolic links planted in the data folder: a link where a file
// or a folder is expected is refused, and nothing outside the data folder is read or
// written through it.
#include <gtest/gtest.h>

#include "tests/armazenamento_apoio.hpp"

namespace zelvio::teste {
namespace {

class LinksNaPastaDeDados : public ComPastaDeDados {
protected:
    fs::path fora() const { return tmp() / "fora"; }

    // The outside folder: every name a command could be tricked into, all holding the same text.
    void preparar() {
        std::error_code ec;
        fs::remove_all(dados(), ec);
        fs::remove_all(fora(), ec);
        fs::create_directories(dados());
        for (const char* nome : {"segredo", "geral.log", "a.png", "logo"}) gravar(fora() / nome, "SEGREDO");
    }
    // Nothing outside changed and nothing was added there.
    void fora_intacto(const std::string& caso) {
        int n = 0;
        for (const auto& e : fs::directory_iterator(fora())) {
            ++n;
            EXPECT_EQ(ler(e.path()), "SEGREDO") << caso << ": " << e.path();
        }
        EXPECT_EQ(n, 4) << caso;
    }
};

TEST_F(LinksNaPastaDeDados, ComandosRecusamOLinkENaoTocamOQueEstaFora) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> links;  // in the data folder → in the outside folder ("" = the folder)
        std::string comando;
        Json argumentos;
        std::string erro;  // empty: the call succeeds without going through the link
    };
    const Json log = {{"date", "2025-03-10"}, {"name", "geral"}, {"line", "x"}};
    const Json leitura = {{"data", "2025-03-10"}, {"arquivo", "geral.log"}};
    const Json imagem = {{"produtoId", 1}, {"arquivo", "a.png"}};
    const Json salvar = {{"produtoId", 1}, {"arquivo", "a.png"}, {"bytes", {1, 2, 3}}};
    const std::string recusado = "link simbólico recusado: ";
    const Caso casos[] = {
        {"conf_ini_lido", {{"conf.ini", "segredo"}}, "read_conf_ini", Json::object(), recusado + "conf.ini"},
        {"conf_ini_parcial", {{"conf.ini.parcial", "segredo"}}, "write_conf_ini", {{"content", "A=1\n"}}, recusado + "conf.ini.parcial"},
        {"log_anexado", {{"logs/2025-03-10/geral.log", "geral.log"}}, "append_log", log, recusado + "logs/2025-03-10/geral.log"},
        {"pasta_do_dia_anexada", {{"logs/2025-03-10", ""}}, "append_log", log, recusado + "logs/2025-03-10/geral.log"},
        {"pasta_de_logs_anexada", {{"logs", ""}}, "append_log", log, recusado + "logs/2025-03-10/geral.log"},
        {"log_lido", {{"logs/2025-03-10/geral.log", "geral.log"}}, "log_ler", leitura, recusado + "logs/2025-03-10/geral.log"},
        {"pasta_do_dia_lida", {{"logs/2025-03-10", ""}}, "log_ler", leitura, recusado + "logs/2025-03-10/geral.log"},
        {"pasta_do_dia_zipada", {{"logs/2025-03-10", ""}}, "logs_zipar", {{"data", "2025-03-10"}}, "não há logs de 2025-03-10"},
        {"pasta_de_logs_zipada", {{"logs", ""}}, "logs_zipar", {{"data", "2025-03-10"}}, recusado + "logs"},
        {"imagem_lida", {{"img/00000001/a.png", "a.png"}}, "img_ler", imagem, recusado + "img/00000001/a.png"},
        {"pasta_do_produto_lida", {{"img/00000001", ""}}, "img_ler", imagem, recusado + "img/00000001/a.png"},
        {"imagem_parcial", {{"img/00000001/a.png.parcial", "a.png"}}, "img_salvar", salvar, recusado + "img/00000001/a.png.parcial"},
        {"pasta_de_imagens_gravada", {{"img", ""}}, "img_salvar", salvar, recusado + "img/00000001/a.png.parcial"},
        {"logo_lido", {{"img/empresa/logo", "logo"}}, "logo_ler", Json::object(), recusado + "img/empresa/logo"},
        {"pasta_do_logo_lida", {{"img/empresa", ""}}, "logo_ler", Json::object(), recusado + "img/empresa/logo"},
        {"teste_de_escrita", {{".zelvio-escrita-teste", "segredo"}}, "pasta_nao_gravavel", Json::object(), ""},
    };
    for (const auto& c : casos) {
        preparar();
        for (const auto& [link, alvo] : c.links) {
            fs::create_directories((dados() / link).parent_path());
            fs::create_symlink(alvo.empty() ? fora() : fora() / alvo, dados() / link);
        }
        const auto r = chamar(c.comando, c.argumentos);
        if (c.erro.empty()) {
            EXPECT_TRUE(r) << c.nome << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.nome << ": " << r->dump();
            EXPECT_EQ(r.error(), c.erro) << c.nome;
        }
        fora_intacto(c.nome);
    }
    // The write test removed its file, the planted link included.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dados() / ".zelvio-escrita-teste")));
}

TEST_F(LinksNaPastaDeDados, ConfIniGravadoSobreUmLinkViraArquivo) {
    preparar();
    fs::create_symlink(fora() / "segredo", dados() / "conf.ini");
    ASSERT_TRUE(chamar("write_conf_ini", {{"content", "A=1\n"}}));
    EXPECT_FALSE(fs::is_symlink(dados() / "conf.ini"));
    EXPECT_EQ(ler(dados() / "conf.ini"), "A=1\n");
    EXPECT_EQ(chamar("read_conf_ini").value_or(Json()), Json("A=1\n"));
    fora_intacto("conf.ini");
}

}  // namespace
}  // namespace zelvio::teste
