#include "data/dados.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "data/arquivos.hpp"
#include "files/texto.hpp"

namespace zelvio {

namespace fs = std::filesystem;

namespace dados {

std::string texto_do_erro(int codigo) { return std::error_code(codigo, std::generic_category()).message(); }

Resultado<fs::path> pasta_de_dados_para(const fs::path& executavel, const std::optional<std::string>& home) {
    if (executavel.empty()) return erro("caminho do executável indisponível");
    const fs::path pai = executavel.parent_path();
    if (pai.empty() || pai == executavel) return erro("sem diretório do executável");

    // A bundle keeps the executable in X.app/Contents/MacOS; its files are read-only
    // there, so the data goes to the user's Application Support.
    const bool em_macos = pai.filename() == "MacOS" && pai.parent_path().filename() == "Contents";
    if (em_macos) {
        const fs::path pacote = pai.parent_path().parent_path();
        if (!pacote.empty() && pacote.extension() == ".app") {
            if (!home) return erro("sem a pasta do usuário (HOME)");
            const std::string nome = executavel.stem().string();
            const bool beta = nome.size() >= 5 && nome.ends_with("-beta");
            return fs::path(*home) / "Library" / "Application Support" / (beta ? "Zelvio GO (Beta)" : "Zelvio GO");
        }
    }
    return pai;
}

Resultado<Json> read_conf_ini() {
    const fs::path pasta = TRY(pasta_de_dados());
    std::string texto;
    FalhaDeArquivo falha;
    if (!ler_arquivo(pasta, "conf.ini", texto, falha)) {
        // Missing means "never configured"; anything else must not look like it, or the
        // page would start from defaults and later overwrite the real settings.
        if (falha.codigo == ENOENT) return Json(nullptr);
        return erro(falha.texto);
    }
    if (!texto::utf8_valido(texto)) return erro("o conf.ini não é texto UTF-8 válido");
    return Json(texto);
}

Resultado<void> gravar_substituindo(const fs::path& pasta, const std::string& nome, std::string_view conteudo) {
    const std::string parcial = nome + ".parcial";
    FalhaDeArquivo falha;
    Descritor dir;
    Descritor fd = abrir_sem_links(pasta, parcial, O_WRONLY | O_CREAT | O_TRUNC, false, falha, &dir);
    if (!fd) return erro(falha.texto);  // a link named like the partial file is refused, not removed
    if (!gravar_e_fechar(std::move(fd), conteudo, true, falha)) {
        ::unlinkat(dir.get(), parcial.c_str(), 0);
        return erro(falha.texto);
    }
    // Renaming over a link replaces the link itself, never the file it points to.
    if (::renameat(dir.get(), parcial.c_str(), dir.get(), nome.c_str()) != 0) {
        const int e = errno;
        ::unlinkat(dir.get(), parcial.c_str(), 0);
        return erro(texto_do_erro(e));
    }
    return {};
}

Resultado<Json> write_conf_ini(const std::string& conteudo) {
    const fs::path pasta = TRY(pasta_de_dados());
    FalhaDeArquivo falha;
    if (!criar_pastas(pasta, falha)) return erro(falha.texto);
    TRY_VOID(gravar_substituindo(pasta, "conf.ini", conteudo));
    return Json(nullptr);
}

Json pasta_nao_gravavel() {
    auto pasta = pasta_de_dados();
    if (!pasta) return Json(pasta.error());
    const std::string nome = texto::utf8_com_substituicao(pasta->string());
    FalhaDeArquivo falha;
    if (!criar_pastas(*pasta, falha)) return Json(nome + ": " + falha.texto);
    const fs::path teste = *pasta / ".zelvio-escrita-teste";
    ::unlink(teste.c_str());  // a leftover file or link is ours to replace, never to write through
    std::error_code ec;
    if (!gravar_arquivo(*pasta, ".zelvio-escrita-teste", "x", O_TRUNC, false, false, falha)) return Json(nome);
    fs::remove(teste, ec);
    return Json(nullptr);
}

}  // namespace dados

Resultado<fs::path> pasta_de_dados() {
    std::optional<std::string> home;
    if (const char* h = std::getenv("HOME")) home = h;
    return dados::pasta_de_dados_para(contexto().executavel, home);
}

namespace {

const Registro registro{{
    Comando{"read_conf_ini", {}, Execucao::Inline, [](const Args&) { return dados::read_conf_ini(); }},
    Comando{"write_conf_ini", {{"content", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) { return dados::write_conf_ini(a.texto(0)); }},
    Comando{"pasta_nao_gravavel", {}, Execucao::Inline,
            [](const Args&) -> Resultado<Json> { return dados::pasta_nao_gravavel(); }},
}};

}  // namespace
}  // namespace zelvio
