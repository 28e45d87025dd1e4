// Updater plugin. The page asks `check` for a newer version, then `download` (progress
// events on "atualizador") and `install`, or both at once. Nothing reaches the
// executable's place unless its minisign signature verified against the deployment's key.
#include "plugins/atualizador.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>
#include <sodium.h>

#include "app/configuracao.hpp"
#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "files/download.hpp"

namespace zelvio::atualizador {

namespace {

// Connect timeout in seconds, passed to get_seguro.
constexpr long conexao_s = 15;
// Limit in seconds for the whole manifest transfer.
constexpr long manifesto_s = 30;
// One hour for the whole artefact.
constexpr long artefato_s = 60 * 60;
constexpr long lento_bytes_por_s = 1024;  // slower than this for `lento_s` aborts the download
constexpr long lento_s = 60;
// 1 MiB cap on the manifest body.
constexpr std::size_t manifesto_maximo = 1u << 20;
// 1 GiB cap on the artefact, in memory and as declared by Content-Length.
constexpr std::size_t artefato_maximo = 1024u << 20;
// Smallest progress chunk, 64 KiB.
constexpr std::size_t progresso_minimo = 64u * 1024;

const std::string prefixo_assinatura = "assinatura da atualização inválida: ";
const std::string prefixo_manifesto = "manifesto de atualização inválido: ";

// What check found; versao is empty when url and signature were given to download directly.
struct Atualizacao {
    std::string versao, url, assinatura;
};

struct Preparada {
    // Staged file, final executable path, and a 32-byte hash of the verified bytes that install
    // checks again.
    std::filesystem::path arquivo, destino;
    std::array<std::uint8_t, 32> resumo{};
};

// Process-wide: the last newer version found and the verified download waiting for install.
struct Estado {
    // Guards ultima and preparada; the download itself runs without holding it.
    std::mutex m;
    std::optional<Atualizacao> ultima;
    std::optional<Preparada> preparada;
};

Estado& estado() {
    static Estado e;
    return e;
}

// One download at a time.
std::mutex& baixando() {
    // Only taken with try_to_lock, so a second download fails at once instead of waiting.
    static std::mutex m;
    return m;
}

// libcurl starts with the first handle (get_seguro).
void iniciar_bibliotecas() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        // Runs once; later calls return without doing anything.
        if (sodium_init() < 0) std::abort();  // no working random source or CPU features
    });
}

bool eh_numero(std::string_view s) {
    // True only for a non-empty run of ASCII digits: "" is false, "007" is true.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool identificador_valido(std::string_view s) {
    // Letters, digits and hyphen only; used for pre-release and build identifiers.
    return !s.empty() &&
           s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") == std::string_view::npos;
}

std::vector<std::string_view> dividir(std::string_view s, char sep) {
    // Always yields at least one part: "" gives one empty part, "a..b" gives "a", "" and "b".
    std::vector<std::string_view> partes;
    for (;;) {
        auto p = s.find(sep);
        partes.push_back(s.substr(0, p));
        if (p == std::string_view::npos) return partes;
        s.remove_prefix(p + 1);
    }
}

// Lines of a text file, without "\r", trailing empty lines dropped.
std::vector<std::string_view> linhas(std::string_view s) {
    // "x\r\n\r\n" splits into "x\r", "\r" and "", loses the "\r"s, then the trailing empty lines,
    // leaving just "x".
    auto ls = dividir(s, '\n');
    for (auto& l : ls)
        if (l.ends_with('\r')) l.remove_suffix(1);
    while (!ls.empty() && ls.back().empty()) ls.pop_back();
    return ls;
}

std::optional<std::vector<std::uint8_t>> de_base64(std::string_view s) {
    // Sized for the largest possible decoding: three bytes per four characters, plus room for an
    // unpadded tail.
    std::vector<std::uint8_t> out(s.size() / 4 * 3 + 3);
    std::size_t n = 0;
    // Padded Base64 is tried first, then unpadded; spaces, tabs and line breaks are skipped in
    // both.
    for (int variante : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
        if (sodium_base642bin(out.data(), out.size(), s.data(), s.size(), " \t\r\n", &n, nullptr, variante) == 0) {
            out.resize(n);
            return out;
        }
    }
    return std::nullopt;
}

// A key id as minisign prints it: the little-endian number in upper-case hex.
std::string id_legivel(const std::uint8_t* id) {
    // Bytes are printed from index 7 down to 0, so an id whose byte 0 is 1 and the rest 0 reads
    // "0000000000000001".
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 7; i >= 0; --i) {
        s += hex[id[i] >> 4];
        s += hex[id[i] & 15];
    }
    return s;
}

std::array<std::uint8_t, 32> resumo_de(std::span<const std::uint8_t> dados) {
    std::array<std::uint8_t, 32> r{};
    // Unkeyed BLAKE2b with a 32-byte output.
    crypto_generichash(r.data(), r.size(), dados.data(), dados.size(), nullptr, 0);
    return r;
}

void emitir(const Json& evento) {
    // With no event sink set in the context, events are dropped.
    if (auto& f = contexto().emitir_evento) f("atualizador", evento);
}

std::string texto_do_sistema(int e) { return std::strerror(e); }

// ---- HTTP ---------------------------------------------------------------------------

Curl novo_curl(const std::string& url, char* mensagem) {
    // The user agent is the executable name and version; libcurl copies string options, so the
    // temporary can end at this statement.
    auto h = get_seguro(url, mensagem, conexao_s);
    if (h)
        curl_easy_setopt(h.get(), CURLOPT_USERAGENT,
                         (std::string(configuracao::nome_do_executavel) + "/" + configuracao::versao).c_str());
    return h;
}

long status_de(CURL* h) {
    // Stays 0 when no response has arrived.
    long s = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &s);
    return s;
}

bool sucesso(long s) { return s >= 200 && s <= 299; }

struct Texto {
    // Lets the write callback read the HTTP status of the response it is receiving.
    CURL* h;
    std::string corpo;
    long recusado = 0;
    bool excedeu = false;
};

std::size_t ao_texto(char* d, std::size_t, std::size_t n, void* p) {
    auto& t = *static_cast<Texto*>(p);
    // The status is checked on every chunk, so the body of an error response is never kept;
    // returning an error makes the transfer fail with a write error.
    if (auto s = status_de(t.h); !sucesso(s)) {
        t.recusado = s;
        return CURL_WRITEFUNC_ERROR;
    }
    // Checked before appending: with 1,048,000 bytes held, 1,000 more would pass 1 MiB and abort.
    if (t.corpo.size() + n > manifesto_maximo) {
        t.excedeu = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t.corpo.append(d, n);
    return n;
}

// The manifest's text; nothing when the feed answers 204 (no update).
Resultado<std::optional<std::string>> obter_manifesto(const std::string& url) {
    const std::string prefixo = "falha ao verificar atualização: ";
    char mensagem[CURL_ERROR_SIZE] = {};
    auto h = novo_curl(url, mensagem);
    if (!h) return erro(prefixo + "não foi possível iniciar o cliente HTTP");
    Texto t{h.get()};
    curl_slist* cabecalhos = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, manifesto_s);
    // An empty string lets libcurl offer every encoding it can decode.
    curl_easy_setopt(h.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, ao_texto);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);
    const CURLcode rc = curl_easy_perform(h.get());
    curl_slist_free_all(cabecalhos);
    // Checked before rc, because these flags are what made the transfer fail.
    if (t.recusado) return erro(prefixo + "HTTP " + std::to_string(t.recusado) + " em " + url);
    if (t.excedeu) return erro(prefixo + "o manifesto passa de 1 MiB");
    if (rc != CURLE_OK) return erro(prefixo + (mensagem[0] ? mensagem : curl_easy_strerror(rc)));
    const long s = status_de(h.get());
    // A 204 has no body, so the callback never ran; it means no update and is checked before the
    // 2xx test.
    if (s == 204) return std::optional<std::string>{};
    if (!sucesso(s)) return erro(prefixo + "HTTP " + std::to_string(s) + " em " + url);
    return std::optional<std::string>{std::move(t.corpo)};
}

// The artefact's bytes, with Started / Progress / Finished events on the way. Progress
// events carry at least 64 KiB (or 1/200 of the total) so that a large artefact does
// not flood the page with tiny chunks; their lengths still add up to the whole body.
struct Artefato {
    CURL* h;
    std::vector<std::uint8_t> corpo;
    bool iniciou = false;
    long recusado = 0;
    bool excedeu = false;
    std::size_t passo = progresso_minimo;
    std::size_t pendente = 0;

    // Runs on the first chunk, or after the transfer when the body was empty.
    bool iniciar() {
        if (auto s = status_de(h); !sucesso(s)) {
            recusado = s;
            return false;
        }
        curl_off_t tamanho = -1;
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
        // A declared length over the cap is rejected before any byte is stored.
        if (tamanho > 0 && static_cast<std::uint64_t>(tamanho) > artefato_maximo) {
            excedeu = true;
            return false;
        }
        if (tamanho > 0) {
            corpo.reserve(static_cast<std::size_t>(tamanho));
            // 100 MiB declared: 104,857,600 / 200 = 524,288, so progress comes every 512 KiB.
            passo = std::max(progresso_minimo, static_cast<std::size_t>(tamanho) / 200);
        }
        iniciou = true;
        emitir(Json{{"event", "Started"},
                    {"data", {{"contentLength", tamanho >= 0 ? Json(static_cast<std::uint64_t>(tamanho)) : Json(nullptr)}}}});
        return true;
    }
    void progresso() {
        // Nothing pending means no event, so the final flush never reports an empty chunk.
        if (pendente == 0) return;
        emitir(Json{{"event", "Progress"}, {"data", {{"chunkLength", pendente}}}});
        pendente = 0;
    }
};

std::size_t ao_artefato(char* d, std::size_t, std::size_t n, void* p) {
    auto& t = *static_cast<Artefato*>(p);
    if (!t.iniciou && !t.iniciar()) return CURL_WRITEFUNC_ERROR;
    if (t.corpo.size() + n > artefato_maximo) {
        t.excedeu = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t.corpo.insert(t.corpo.end(), d, d + n);
    t.pendente += n;
    if (t.pendente >= t.passo) t.progresso();
    return n;
}

Resultado<std::vector<std::uint8_t>> baixar_artefato(const std::string& url) {
    const std::string prefixo = "falha ao baixar a atualização: ";
    char mensagem[CURL_ERROR_SIZE] = {};
    auto h = novo_curl(url, mensagem);
    if (!h) return erro(prefixo + "não foi possível iniciar o cliente HTTP");
    Artefato t{h.get()};
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, artefato_s);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, lento_bytes_por_s);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, lento_s);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, ao_artefato);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);
    const CURLcode rc = curl_easy_perform(h.get());
    if (t.recusado) return erro(prefixo + "HTTP " + std::to_string(t.recusado) + " em " + url);
    if (t.excedeu) return erro(prefixo + "o arquivo passa de " + std::to_string(artefato_maximo >> 20) + " MiB");
    if (rc != CURLE_OK) return erro(prefixo + (mensagem[0] ? mensagem : curl_easy_strerror(rc)));
    // Still checks the status and emits Started for an empty body.
    if (!t.iniciou && !t.iniciar()) {  // an empty body never reached the write callback
        if (t.recusado) return erro(prefixo + "HTTP " + std::to_string(t.recusado) + " em " + url);
        return erro(prefixo + "resposta inesperada");
    }
    // Flushes the remainder so the chunk lengths add up to the body size.
    t.progresso();
    emitir(Json{{"event", "Finished"}});
    return std::move(t.corpo);
}

// ---- files ---------------------------------------------------------------------------

Resultado<bool> gravar_executavel(const std::filesystem::path& caminho, std::span<const std::uint8_t> dados) {
    const std::string prefixo = "não foi possível gravar a atualização em " + caminho.string() + ": ";
    ::unlink(caminho.c_str());  // a leftover (or a link planted there) is never written through
    // O_EXCL with O_NOFOLLOW fails if anything reappears at the path after the unlink, instead of
    // following it.
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0) return erro(prefixo + texto_do_sistema(errno));
    std::size_t feito = 0;
    while (feito < dados.size()) {
        auto n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(caminho.c_str());
            return erro(prefixo + texto_do_sistema(e));
        }
        feito += static_cast<std::size_t>(n);
    }
    // fchmod sets 0755 whatever the umask did; fsync puts the bytes on disk before the file counts
    // as staged.
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(caminho.c_str());
        return erro(prefixo + texto_do_sistema(e));
    }
    ::close(fd);
    return true;
}

Resultado<std::vector<std::uint8_t>> ler_arquivo(const std::filesystem::path& caminho) {
    // O_NOFOLLOW refuses a symbolic link at the staged path.
    int fd = ::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return erro("não foi possível ler a atualização baixada: " + texto_do_sistema(errno));
    std::vector<std::uint8_t> dados;
    // Reads in 64 KiB blocks.
    std::uint8_t bloco[1 << 16];
    for (;;) {
        auto n = ::read(fd, bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return erro("não foi possível ler a atualização baixada: " + texto_do_sistema(e));
        }
        if (n == 0) break;
        dados.insert(dados.end(), bloco, bloco + n);
    }
    ::close(fd);
    return dados;
}

void sincronizar_pasta(const std::filesystem::path& pasta) {
    // An empty parent path means the current directory; failures are ignored.
    int fd = ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void descartar_preparada(Estado& e) {
    // The caller must hold e.m.
    if (e.preparada) ::unlink(e.preparada->arquivo.c_str());
    e.preparada.reset();
}

// ---- commands ------------------------------------------------------------------------

Resultado<Json> verificar(const Args&) {
    iniciar_bibliotecas();
    // Fails when the deployment has no update URL.
    auto base = TRY(exigir(contexto().implantacao.atualizacao_url, "atualizacao_url"));
    while (base.ends_with('/')) base.pop_back();
    auto corpo = TRY(obter_manifesto(base + configuracao::caminho_de_atualizacao));
    auto& e = estado();
    if (!corpo) {
        std::lock_guard l(e.m);
        // No update clears the last version found, so a later download without arguments fails.
        e.ultima.reset();
        return Json(nullptr);
    }
    auto lido = ler_json(*corpo);
    if (!lido || !lido->is_object()) return erro(prefixo_manifesto + "não é um objeto JSON");
    const Json& m = *lido;
    auto texto = [](const Json& o, const char* chave) -> std::optional<std::string> {
        auto it = o.find(chave);
        if (it == o.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto versao_texto = texto(m, "version");
    if (!versao_texto) return erro(prefixo_manifesto + "falta \"version\"");
    auto nova = ler_versao(*versao_texto);
    if (!nova) return erro(prefixo_manifesto + nova.error());
    auto atual = TRY(ler_versao(configuracao::versao));
    // Equal or older versions give null: a manifest for 1.2.0 while running 1.2.0 reports nothing.
    if (comparar(*nova, atual) <= 0) {
        std::lock_guard l(e.m);
        e.ultima.reset();
        return Json(nullptr);
    }

    const auto plataforma = plataforma_atual();
    std::optional<std::string> url, assinatura;
    // The per-platform form is keyed by names such as "linux-x86_64"; without "platforms", url and
    // signature are read from the top level.
    if (auto p = m.find("platforms"); p != m.end()) {
        if (!p->is_object()) return erro(prefixo_manifesto + "\"platforms\" não é um objeto");
        auto it = p->find(plataforma);
        if (it == p->end() || !it->is_object())
            return erro("o manifesto de atualização não traz a versão " + *versao_texto + " para a plataforma " + plataforma);
        url = texto(*it, "url");
        assinatura = texto(*it, "signature");
    } else {
        url = texto(m, "url");
        assinatura = texto(m, "signature");
        if (!url && !assinatura) return erro(prefixo_manifesto + "falta \"platforms\"");
    }
    // Empty strings count as missing.
    if (!url || url->empty() || !assinatura || assinatura->empty())
        return erro(prefixo_manifesto + "a plataforma " + plataforma + " não tem \"url\" e \"signature\"");

    {
        std::lock_guard l(e.m);
        e.ultima = Atualizacao{*versao_texto, *url, *assinatura};
    }
    auto notas = texto(m, "notes");
    auto data = texto(m, "pub_date");
    return Json{{"version", *versao_texto},
                {"currentVersion", configuracao::versao},
                {"notes", notas ? Json(*notas) : Json(nullptr)},
                {"date", data ? Json(*data) : Json(nullptr)},
                {"url", *url},
                {"signature", *assinatura}};
}

// Downloads, verifies and stages the artefact. A failure leaves nothing staged.
Resultado<bool> baixar_e_preparar(const std::optional<std::string>& url, const std::optional<std::string>& assinatura) {
    iniciar_bibliotecas();
    // A second call while one is downloading fails at once.
    std::unique_lock um_por_vez(baixando(), std::try_to_lock);
    if (!um_por_vez) return erro("uma atualização já está sendo baixada");
    auto& e = estado();
    Atualizacao alvo;
    {
        std::lock_guard l(e.m);
        // Any earlier staged file is removed first, so a failed download leaves nothing staged.
        descartar_preparada(e);
        // An explicit url and signature replace the checked version; giving only one of them is an
        // error.
        if (url && assinatura)
            alvo = Atualizacao{"", *url, *assinatura};
        else if (url || assinatura)
            return erro("informe \"url\" e \"signature\" juntos para baixar uma atualização");
        else if (e.ultima)
            alvo = *e.ultima;
        else
            return erro("nenhuma atualização para baixar: verifique se há versão nova antes");
    }
    // The key is read before downloading, so a bad key costs no transfer.
    auto chave = TRY(ler_chave_publica(TRY(exigir(contexto().implantacao.atualizacao_chave_publica, "atualizacao_chave_publica"))));
    const auto destino = contexto().executavel;
    if (destino.empty()) return erro("caminho do executável desconhecido");

    auto dados = TRY(baixar_artefato(alvo.url));
    // The signature is verified before anything is written to disk.
    TRY_VOID(verificar_assinatura(dados, alvo.assinatura, chave));

    // Next to the executable, so the later rename stays within one folder.
    const auto arquivo = arquivo_de_preparo(destino);
    TRY_VOID(gravar_executavel(arquivo, dados));
    // Taken only after writing, so the state lock is not held during disk writes.
    std::lock_guard l(e.m);
    e.preparada = Preparada{arquivo, destino, resumo_de(dados)};
    return true;
}

Resultado<bool> instalar_preparada() {
    auto& e = estado();
    // Held for the whole install, so esquecer and a second install wait for it.
    std::lock_guard l(e.m);
    if (!e.preparada) return erro("nenhuma atualização verificada para instalar: baixe a atualização antes");
    const auto p = *e.preparada;
    // The staged file must still hold exactly the bytes that were verified.
    auto dados = ler_arquivo(p.arquivo);
    if (!dados) {
        descartar_preparada(e);
        return erro(dados.error());
    }
    if (resumo_de(*dados) != p.resumo) {
        descartar_preparada(e);
        return erro("o arquivo da atualização mudou depois de verificado; baixe a atualização de novo");
    }
    // rename replaces the executable in one step, since both paths are in the same folder.
    if (::chmod(p.arquivo.c_str(), 0755) != 0 || ::rename(p.arquivo.c_str(), p.destino.c_str()) != 0) {
        const int falha = errno;
        descartar_preparada(e);
        return erro("não foi possível substituir o executável: " + texto_do_sistema(falha));
    }
    // Syncs the folder so the rename survives a crash.
    sincronizar_pasta(p.destino.parent_path());
    e.preparada.reset();
    e.ultima.reset();
    return true;
}

Resultado<Json> baixar(const Args& a) {
    TRY_VOID(baixar_e_preparar(a.texto_opcional(0), a.texto_opcional(1)));
    return Json(nullptr);
}

Resultado<Json> instalar(const Args&) {
    TRY_VOID(instalar_preparada());
    return Json(nullptr);
}

Resultado<Json> baixar_e_instalar(const Args& a) {
    TRY_VOID(baixar_e_preparar(a.texto_opcional(0), a.texto_opcional(1)));
    // Install runs only after the download succeeded.
    TRY_VOID(instalar_preparada());
    return Json(nullptr);
}

// All four updater commands run as Worker.
const Registro registro{{
    Comando{nome_de_plugin("updater", "check"), {}, Execucao::Worker, verificar},
    Comando{nome_de_plugin("updater", "download"), {{"url", Tipo::TextoOpcional}, {"signature", Tipo::TextoOpcional}},
            Execucao::Worker, baixar},
    Comando{nome_de_plugin("updater", "install"), {}, Execucao::Worker, instalar},
    Comando{nome_de_plugin("updater", "download_and_install"),
            {{"url", Tipo::TextoOpcional}, {"signature", Tipo::TextoOpcional}}, Execucao::Worker, baixar_e_instalar},
}};

}  // namespace

// ---- versions ------------------------------------------------------------------------

Resultado<Versao> ler_versao(std::string_view texto) {
    auto invalida = [&] { return erro("versão inválida: \"" + std::string(texto) + "\""); };
    std::string_view t = texto;
    // A leading "v" or "V" is dropped: "v1.2.3" parses as 1.2.3.
    if (t.starts_with('v') || t.starts_with('V')) t.remove_prefix(1);
    // Build metadata is checked, then discarded: "1.2.3+abc.5" parses as 1.2.3.
    if (auto mais = t.find('+'); mais != std::string_view::npos) {
        for (auto id : dividir(t.substr(mais + 1), '.'))
            if (!identificador_valido(id)) return invalida();
        t = t.substr(0, mais);
    }
    Versao v;
    if (auto hifen = t.find('-'); hifen != std::string_view::npos) {
        for (auto id : dividir(t.substr(hifen + 1), '.')) {
            // Numeric pre-release identifiers may not have leading zeros: "1.0.0-01" is rejected.
            if (!identificador_valido(id) || (eh_numero(id) && id.size() > 1 && id[0] == '0')) return invalida();
            v.pre.emplace_back(id);
        }
        t = t.substr(0, hifen);
    }
    auto nucleo = dividir(t, '.');
    if (nucleo.size() != 3) return invalida();
    std::uint64_t* campos[] = {&v.maior, &v.menor, &v.correcao};
    for (int i = 0; i < 3; ++i) {
        auto n = nucleo[i];
        // At most 19 digits, so stoull always fits in 64 bits.
        if (!eh_numero(n) || (n.size() > 1 && n[0] == '0') || n.size() > 19) return invalida();
        *campos[i] = std::stoull(std::string(n));
    }
    return v;
}

int comparar(const Versao& a, const Versao& b) {
    auto tres = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = tres(a.maior, b.maior)) return c;
    if (int c = tres(a.menor, b.menor)) return c;
    if (int c = tres(a.correcao, b.correcao)) return c;
    // A release follows every pre-release of the same version.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() ? (b.pre.empty() ? 0 : 1) : -1;
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        const bool nx = eh_numero(x), ny = eh_numero(y);
        int c;
        if (nx && ny)
            c = x.size() != y.size() ? tres(x.size(), y.size()) : x.compare(y);  // no leading zeros
        else if (nx != ny)
            c = nx ? -1 : 1;  // numeric identifiers come first
        else
            c = x.compare(y);
        if (c) return c < 0 ? -1 : 1;
    }
    // When all shared identifiers match, fewer come first: 1.0.0-alpha is before 1.0.0-alpha.1.
    return tres(a.pre.size(), b.pre.size());
}

// Builds the key looked up in the manifest's "platforms".
std::string plataforma_atual() {
#if defined(__APPLE__)
    std::string so = "darwin";
#elif defined(_WIN32)
    std::string so = "windows";
#else
    std::string so = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return so + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return so + "-aarch64";
#elif defined(__i386__)
    return so + "-i686";
#else
    // Any architecture not listed above is reported as armv7.
    return so + "-armv7";
#endif
}

// ---- minisign --------------------------------------------------------------------------

Resultado<ChavePublica> ler_chave_publica(std::string_view base64) {
    iniciar_bibliotecas();
    const std::string prefixo = "chave pública de atualização inválida: ";
    auto bruto = de_base64(base64);
    if (!bruto) return erro(prefixo + "não é Base64");
    std::optional<std::vector<std::uint8_t>> chave;
    // Accepts the 42-byte key itself, Base64-encoded, or a whole key file in Base64 whose first
    // line may be an untrusted comment.
    if (bruto->size() == 42 && (*bruto)[0] == 'E' && (*bruto)[1] == 'd') {
        chave = bruto;  // the key line itself
    } else {
        std::string_view arquivo(reinterpret_cast<const char*>(bruto->data()), bruto->size());
        auto ls = linhas(arquivo);
        if (ls.empty()) return erro(prefixo + "vazia");
        // A file with only the comment line gives an empty string, which then fails as not a key.
        chave = de_base64(ls[0].starts_with("untrusted comment:") ? (ls.size() > 1 ? ls[1] : "") : ls[0]);
    }
    if (!chave || chave->size() != 42) return erro(prefixo + "não é uma chave minisign");
    if ((*chave)[0] != 'E' || (*chave)[1] != 'd') return erro(prefixo + "algoritmo desconhecido");
    ChavePublica c;
    // Layout: 2-byte algorithm tag, 8-byte key id, 32-byte public key.
    std::memcpy(c.id.data(), chave->data() + 2, 8);
    std::memcpy(c.chave.data(), chave->data() + 10, 32);
    return c;
}

Resultado<std::string> verificar_assinatura(std::span<const std::uint8_t> dados, std::string_view assinatura,
                                            const ChavePublica& chave) {
    iniciar_bibliotecas();
    std::string arquivo;
    // Takes the signature file Base64-encoded, or its plain text starting with the untrusted
    // comment.
    if (auto b = de_base64(assinatura))
        arquivo.assign(b->begin(), b->end());
    else if (assinatura.starts_with("untrusted comment:"))
        arquivo = assinatura;  // the signature file's own text
    else
        return erro(prefixo_assinatura + "não é Base64");
    auto ls = linhas(arquivo);
    constexpr std::string_view comentario_confiavel = "trusted comment: ";
    // Lines expected: untrusted comment, signature, trusted comment, global signature.
    if (ls.size() < 4 || !ls[0].starts_with("untrusted comment:") || !ls[2].starts_with(comentario_confiavel))
        return erro(prefixo_assinatura + "o arquivo de assinatura não está no formato minisign");
    auto sig = de_base64(ls[1]);
    // 74 bytes: 2-byte algorithm tag, 8-byte key id, 64-byte signature.
    if (!sig || sig->size() != 74) return erro(prefixo_assinatura + "a linha da assinatura está corrompida");
    const std::uint8_t* s = sig->data();
    // "ED" means the file's BLAKE2b-512 hash was signed; "Ed" means the raw bytes were.
    const bool pre_hash = s[0] == 'E' && s[1] == 'D';
    if (!pre_hash && !(s[0] == 'E' && s[1] == 'd')) return erro(prefixo_assinatura + "algoritmo de assinatura desconhecido");
    // The key id is compared first, so a file signed by another key gets a clear message naming
    // both ids.
    if (std::memcmp(s + 2, chave.id.data(), 8) != 0)
        return erro(prefixo_assinatura + "a atualização foi assinada por outra chave (" + id_legivel(s + 2) + ", esperada " +
                    id_legivel(chave.id.data()) + ")");
    const std::uint8_t* assinatura_do_arquivo = s + 10;
    int ok;
    if (pre_hash) {
        std::uint8_t resumo[crypto_generichash_BYTES_MAX];  // BLAKE2b-512
        crypto_generichash(resumo, sizeof resumo, dados.data(), dados.size(), nullptr, 0);
        ok = crypto_sign_verify_detached(assinatura_do_arquivo, resumo, sizeof resumo, chave.chave.data());
    } else {
        ok = crypto_sign_verify_detached(assinatura_do_arquivo, dados.data(), dados.size(), chave.chave.data());
    }
    if (ok != 0) return erro(prefixo_assinatura + "a assinatura não confere com o arquivo baixado");

    // The global signature covers the file signature followed by the trusted comment, so the
    // comment cannot be swapped; the comment is returned.
    const auto comentario = ls[2].substr(comentario_confiavel.size());
    auto global = de_base64(ls[3]);
    if (!global || global->size() != crypto_sign_BYTES) return erro(prefixo_assinatura + "a assinatura global está corrompida");
    std::vector<std::uint8_t> mensagem(assinatura_do_arquivo, assinatura_do_arquivo + crypto_sign_BYTES);
    mensagem.insert(mensagem.end(), comentario.begin(), comentario.end());
    if (crypto_sign_verify_detached(global->data(), mensagem.data(), mensagem.size(), chave.chave.data()) != 0)
        return erro(prefixo_assinatura + "o comentário confiável não confere com a assinatura");
    return std::string(comentario);
}

std::filesystem::path arquivo_de_preparo(const std::filesystem::path& executavel) {
    // /opt/app/x is staged as /opt/app/x.atualizacao.parcial, in the same folder.
    return executavel.string() + ".atualizacao.parcial";
}

void esquecer() {
    // Deletes any staged file and forgets the last version found, under the state lock.
    auto& e = estado();
    std::lock_guard l(e.m);
    descartar_preparada(e);
    e.ultima.reset();
}

}  // namespace zelvio::atualizador
