/*
 * Downloads an image into the data folder under img/empresa/logo, reads it back as Base64, and
 * hands http(s) addresses to the system opener. Three page commands expose these through the
 * registry: the download runs as Worker, the other two as Inline. Downloading and reading both
 * build their path from pasta_de_dados plus the same relative path.
 */
#include "files/logo.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "bridge/comandos.hpp"
#include "data/dados.hpp"
#include "files/download.hpp"
#include "files/imagens.hpp"
#include "files/texto.hpp"

// Passed to posix_spawnp so the opener gets this process's environment variables.
extern char** environ;

namespace zelvio {

namespace {
constexpr auto limite_logo_baixar = std::chrono::seconds(60);
constexpr const char* nome_do_logo = "logo";
const std::filesystem::path pasta_relativa_logo = std::filesystem::path("img") / "empresa";
}  // namespace

const char* abridor_do_sistema() {
#if defined(__APPLE__)
    return "open";
#else
    return "xdg-open";
#endif
}

// TRY passes on a failure of pasta_de_dados; otherwise the data folder joined with img/empresa.
Resultado<std::filesystem::path> pasta_logo() { return TRY(pasta_de_dados()) / pasta_relativa_logo; }

Resultado<void> logo_baixar(const std::string& url) {
    // A URL made only of white space, such as " \t", trims to empty and fails before any network
    // call.
    if (texto::aparar(url).empty()) return erro("url vazia");
    const auto corpo = TRY(baixar(url, limite_logo_baixar));
    if (!parece_imagem(corpo)) return erro("a resposta não é imagem");
    // The old logo stays until the rename: a failed download never touches it.
    return gravar_por_parcial(TRY(pasta_de_dados()), pasta_relativa_logo, nome_do_logo, corpo);
}

Resultado<std::string> logo_ler() { return ler_em_base64(TRY(pasta_de_dados()), pasta_relativa_logo / nome_do_logo); }

Resultado<void> abrir_url(const std::string& url) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) return erro("URL inválida (só http/https)");
    // Mutable copies, because argv needs char*, not const char*.
    std::string programa = abridor_do_sistema();
    std::string endereco = url;
    char* argv[] = {programa.data(), endereco.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself rather than setting errno, so rc is turned into
    // the message.
    if (const int rc = posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv, environ); rc != 0)
        return erro(std::system_category().message(rc));
    // Not waited for here; a detached reaper keeps it from lingering as a zombie.
    std::thread([pid] {
        int estado = 0;
        // The wait is retried only when a signal interrupted it; any other failure ends the
        // thread.
        while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

namespace {

// Turns a void result into JSON null on success, or passes its error on.
Resultado<Json> nulo(Resultado<void> r) {
    if (!r) return erro(std::move(r).error());
    return Json(nullptr);
}

const Registro registro{{
    Comando{"logo_baixar", {{"url", Tipo::Texto}}, Execucao::Worker,
            [](const Args& a) { return nulo(logo_baixar(a.texto(0))); }},
    Comando{"logo_ler", {}, Execucao::Inline, [](const Args&) -> Resultado<Json> { return Json(TRY(logo_ler())); }},
    Comando{"abrir_url", {{"url", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) { return nulo(abrir_url(a.texto(0))); }},
}};

}  // namespace
}  // namespace zelvio
