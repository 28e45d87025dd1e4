/*
 * Serves the log commands. append_log writes lines to data folder/logs/<date>/<name>.log,
 * logs_listar and log_ler list and read those files, logs_zipar packs one date's files into a zip
 * returned as base64 with its MD5, and abrir_pasta_logs shows the folder in the file browser.
 * Names from the page are checked with data_valida, arquivo_valido or nome_seguro before any path
 * is built. Reads and writes open files through abrir_sem_links relative to the data folder.
 * Listing and zipping share listar, which skips entries whose names do not have the log shape. All
 * five handlers are registered at the end as Inline.
 */
#include "data/logs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "bridge/comandos.hpp"
#include "data/arquivos.hpp"
#include "data/dados.hpp"
#include "data/zip.hpp"
#include "files/texto.hpp"
#include "security/cripto.hpp"

// Passed to posix_spawnp, so the file browser inherits the host's environment.
extern char** environ;

namespace zelvio::dados {

namespace fs = std::filesystem;

namespace {

bool caractere_de_nome(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Only ASCII letters, digits, '-' and '_' are allowed, and the name must not be empty. Such a name
// cannot hold a separator or a dot, which rules out ".." and hidden names.
bool nome_seguro(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), caractere_de_nome); }

bool digito(char c) { return c >= '0' && c <= '9'; }

// TRY inside the expression returns the error of pasta_de_dados early.
Resultado<fs::path> pasta_de_logs() { return TRY(pasta_de_dados()) / "logs"; }

// A log file below the data folder (which holds "logs"), opened without following links.
struct NaPasta {
    fs::path base, relativo;
};

// Example: logs "/d/logs", date D and file "app.log" give base "/d" and relativo "logs/D/app.log".
// caminho checks both names first.
Resultado<NaPasta> local_de(const fs::path& logs, std::string_view data, std::string_view arquivo) {
    const fs::path c = TRY(caminho(logs, data, arquivo));
    return NaPasta{logs.parent_path(), c.lexically_relative(logs.parent_path())};
}

// Entries of a folder that are of the wanted kind (symbolic links are not followed,
// so a link cannot pull outside files into the listing).
Resultado<std::vector<std::pair<std::string, fs::path>>> entradas(const fs::path& pasta, bool pastas) {
    std::vector<std::pair<std::string, fs::path>> r;
    std::error_code ec;
    fs::directory_iterator it(pasta, ec);
    if (ec) return erro(ec.message());
    // increment with an error_code returns iteration errors instead of throwing them.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return erro(ec.message());
        // symlink_status reports a link as a link, so neither the folder test nor the file test
        // accepts it.
        const auto tipo = it->symlink_status(ec).type();
        if (ec) return erro(ec.message());
        if (pastas ? tipo != fs::file_type::directory : tipo != fs::file_type::regular) continue;
        r.emplace_back(it->path().filename().string(), it->path());
    }
    if (ec) return erro(ec.message());
    return r;
}

}  // namespace

JsonOrdenado para_json(const ArquivoDeLog& a) { return JsonOrdenado{{"nome", a.nome}, {"bytes", a.bytes}}; }

JsonOrdenado para_json(const PastaDeLog& p) {
    JsonOrdenado arquivos = JsonOrdenado::array();
    for (const auto& a : p.arquivos) arquivos.push_back(para_json(a));
    return JsonOrdenado{{"data", p.data}, {"arquivos", std::move(arquivos)}};
}

JsonOrdenado para_json(const ZipDeLog& z) {
    return JsonOrdenado{{"base64", z.base64}, {"md5", z.md5}, {"bytes", z.bytes}, {"arquivos", z.arquivos}};
}

namespace {
// -1 means no indentation. The replace handler substitutes invalid UTF-8 in strings instead of
// throwing, and ensure_ascii false keeps other characters unescaped.
JsonEscrito escrito(const JsonOrdenado& j) { return {j.dump(-1, ' ', false, JsonOrdenado::error_handler_t::replace)}; }
}  // namespace

bool data_valida(std::string_view d) {
    // The size check comes first, so the index reads below stay in range.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digito(d[i])) return false;
    return true;
}

bool arquivo_valido(std::string_view nome) {
    // ".log" alone fails the size check; "a.log" is the shortest accepted name.
    return nome.size() >= 5 && nome.ends_with(".log") && nome_seguro(nome.substr(0, nome.size() - 4));
}

Resultado<fs::path> caminho(const fs::path& logs, std::string_view data, std::string_view arquivo) {
    // Because both names are checked here, a path built by caminho is exactly one folder and one
    // file below logs.
    if (!data_valida(data) || !arquivo_valido(arquivo)) return erro("data ou arquivo de log inválido");
    return logs / std::string(data) / std::string(arquivo);
}

Resultado<std::vector<PastaDeLog>> listar(const fs::path& logs) {
    std::vector<PastaDeLog> r;
    struct stat st {};
    // Any lstat failure, not only a missing folder, yields an empty list.
    if (::lstat(logs.c_str(), &st) != 0) return r;  // no logs yet
    // The link is refused here because entradas would otherwise follow it when opening the folder.
    if (S_ISLNK(st.st_mode)) return erro("link simbólico recusado: " + logs.filename().string());
    for (auto& [data, pasta] : TRY(entradas(logs, true))) {
        // Folders not shaped like a date, and files not shaped like a log, are skipped silently.
        if (!data_valida(data)) continue;
        PastaDeLog p{data, {}};
        for (auto& [nome, arquivo] : TRY(entradas(pasta, false))) {
            if (!arquivo_valido(nome)) continue;
            std::error_code ec;
            const auto tamanho = fs::file_size(arquivo, ec);
            // A file whose size cannot be read is listed with 0 bytes instead of being dropped.
            p.arquivos.push_back({nome, ec ? 0 : static_cast<std::uint64_t>(tamanho)});
        }
        std::sort(p.arquivos.begin(), p.arquivos.end(), [](const auto& a, const auto& b) { return a.nome < b.nome; });
        r.push_back(std::move(p));
    }
    // The dates are fixed-width digits, so descending string order lists the newest first.
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.data > b.data; });
    return r;
}

Resultado<std::string> ler(const fs::path& logs, std::string_view data, std::string_view arquivo) {
    const auto local = TRY(local_de(logs, data, arquivo));
    std::string bytes;
    std::uint64_t tamanho = 0;
    FalhaDeArquivo falha;
    if (!ler_final(local.base, local.relativo, limite_de_leitura, bytes, tamanho, falha)) return erro(falha.texto);
    // The header giving the total size is prepended only when the file exceeded the cap. Invalid
    // UTF-8 is replaced, including a multibyte character split by the start of the tail.
    if (tamanho > limite_de_leitura)
        return "(arquivo de " + std::to_string(tamanho) + " bytes — mostrando o final)\n\n" +
               texto::utf8_com_substituicao(bytes);
    return texto::utf8_com_substituicao(bytes);
}

Resultado<ZipDeLog> zipar(const fs::path& logs, std::string_view data) {
    if (!data_valida(data)) return erro("data de log inválida");
    // The date must appear in the listing, so the zip holds only the files listar accepts, each
    // stored as "<date>/<name>".
    const auto pastas = TRY(listar(logs));
    const auto achada = std::find_if(pastas.begin(), pastas.end(), [&](const auto& p) { return p.data == data; });
    if (achada == pastas.end()) return erro("não há logs de " + std::string(data));

    EscritorZip zip;
    ZipDeLog r;
    for (const auto& a : achada->arquivos) {
        const auto local = TRY(local_de(logs, data, a.nome));
        std::string conteudo;
        FalhaDeArquivo falha;
        if (!ler_arquivo(local.base, local.relativo, conteudo, falha)) return erro(falha.texto);
        struct stat st {};
        const fs::path c = local.base / local.relativo;
        // When lstat fails, the current time is used as the entry's modification time.
        const std::time_t quando = ::lstat(c.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
        TRY_VOID(zip.adicionar(std::string(data) + "/" + a.nome, cripto::bytes_de(conteudo), quando));
        r.arquivos.push_back(a.nome);
    }
    // The finished archive is base64-encoded for the JSON answer, with its MD5 in hex and its raw
    // size.
    const auto bytes = TRY(zip.terminar());
    r.base64 = cripto::base64(bytes);
    r.md5 = cripto::hex(cripto::md5(bytes));
    r.bytes = bytes.size();
    return r;
}

Resultado<Json> append_log(const std::string& data, const std::string& nome, const std::string& linha) {
    const fs::path logs = TRY(pasta_de_logs());
    // The date is checked only with nome_seguro, not data_valida, so any such name becomes a
    // folder. listar later skips folders that are not shaped like a date.
    if (!nome_seguro(data) || !nome_seguro(nome)) return erro("data/nome de log inválidos");
    FalhaDeArquivo falha;
    // Only the data folder is made here. "logs" and the date folder are made by gravar_arquivo
    // with `criar`, through openat without following links.
    if (!criar_pastas(logs.parent_path(), falha)) return erro(falha.texto);
    const fs::path relativo = fs::path("logs") / data / (nome + ".log");
    // O_APPEND keeps the earlier lines, and each line is followed by a blank line.
    if (!gravar_arquivo(logs.parent_path(), relativo, linha + "\n\n", O_APPEND, false, true, falha)) return erro(falha.texto);
    return Json(nullptr);
}

Resultado<JsonEscrito> logs_listar() {
    JsonOrdenado r = JsonOrdenado::array();
    for (const auto& p : TRY(listar(TRY(pasta_de_logs())))) r.push_back(para_json(p));
    return escrito(r);
}

Resultado<Json> log_ler(const std::string& data, const std::string& arquivo) {
    return Json(TRY(ler(TRY(pasta_de_logs()), data, arquivo)));
}

Resultado<JsonEscrito> logs_zipar(const std::string& data) {
    return escrito(para_json(TRY(zipar(TRY(pasta_de_logs()), data))));
}

const char* abridor_de_pastas() {
#ifdef __APPLE__
    return "open";
#else
    return "xdg-open";
#endif
}

Resultado<Json> abrir_pasta_logs() {
    const fs::path logs = TRY(pasta_de_logs());
    FalhaDeArquivo falha;
    if (!criar_pastas(logs, falha)) return erro(falha.texto);
    // An argument list, never a shell: the folder path goes through as one argument.
    std::string programa = abridor_de_pastas();
    std::string alvo = logs.string();
    char* argv[] = {programa.data(), alvo.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program, and its nonzero return is the error number
    // itself.
    if (const int e = ::posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv, environ); e != 0)
        return erro(texto_do_erro(e));
    // Not waited for by the caller; a detached reaper keeps it from lingering as a zombie.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried after EINTR. The thread ends once the child exits or waitpid fails
        // for another reason.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Json(nullptr);
}

namespace {

// logs_listar and logs_zipar are given through `.escreve`, which matches their JsonEscrito
// results; the other three return Json.
const Registro registro{{
    Comando{"append_log", {{"date", Tipo::Texto}, {"name", Tipo::Texto}, {"line", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) { return append_log(a.texto(0), a.texto(1), a.texto(2)); }},
    Comando{.nome = "logs_listar", .execucao = Execucao::Inline, .escreve = [](const Args&) { return logs_listar(); }},
    Comando{"log_ler", {{"data", Tipo::Texto}, {"arquivo", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) { return log_ler(a.texto(0), a.texto(1)); }},
    Comando{.nome = "logs_zipar",
            .argumentos = {{"data", Tipo::Texto}},
            .execucao = Execucao::Inline,
            .escreve = [](const Args& a) { return logs_zipar(a.texto(0)); }},
    Comando{"abrir_pasta_logs", {}, Execucao::Inline, [](const Args&) { return abrir_pasta_logs(); }},
}};

}  // namespace
}  // namespace zelvio::dados
