/*
 * Downloads a whole HTTP(S) body into memory with libcurl, following redirects, and turns the
 * outcome into one of three worded failures. A Transferencia is shared by the header and body
 * callbacks. It tracks the status of the current response in a redirect chain, whether its headers
 * have ended, and whether the body went past the size limit. baixar then checks, in order, whether
 * a final response arrived, its status, the size limit, and libcurl's own result.
 */
#include "files/download.hpp"

#include <cstring>
#include <mutex>

#include <curl/curl.h>

namespace zelvio {

namespace {

constexpr long tempo_de_conexao_s = 15;

struct Transferencia {
    std::vector<std::uint8_t> corpo;
    long status = 0;
    bool cabecalhos_completos = false;  // of the response that the body belongs to
    bool tem_location = false;
    // Set when the body outgrew limite_do_corpo, so baixar can report the size instead of
    // libcurl's aborted-write error.
    bool excedeu = false;
};

bool sucesso(long status) { return status >= 200 && status <= 299; }

std::size_t ao_cabecalho(char* dados, std::size_t, std::size_t n, void* p) {
    auto& t = *static_cast<Transferencia*>(p);
    std::string_view linha(dados, n);
    if (linha.starts_with("HTTP/")) {
        // A new response (first one, or the target of a redirect).
        t.status = 0;
        t.cabecalhos_completos = false;
        t.tem_location = false;
        const auto espaco = linha.find(' ');
        // The status is the number after the first space: "HTTP/1.1 404 Not Found" gives 404 and
        // "HTTP/2 200" gives 200. A line without a space leaves 0.
        if (espaco != std::string_view::npos) t.status = std::strtol(linha.data() + espaco + 1, nullptr, 10);
    } else if (linha == "\r\n" || linha == "\n") {
        // Interim (1xx) answers and redirects that will be followed are not final.
        const bool redirecionar = t.status >= 300 && t.status <= 399 && t.tem_location;
        // Example: a 100 Continue, or a 301 with Location, leaves the flag false because another
        // response follows. A 301 without Location, or any 2xx, 4xx or 5xx, sets it.
        if (t.status >= 200 && !redirecionar) t.cabecalhos_completos = true;
    } else if (linha.size() >= 9 && strncasecmp(linha.data(), "location:", 9) == 0) {
        t.tem_location = true;
    }
    // Returning the full length tells libcurl the header line was consumed; any other value would
    // abort the transfer.
    return n;
}

std::size_t ao_corpo(char* dados, std::size_t, std::size_t n, void* p) {
    auto& t = *static_cast<Transferencia*>(p);
    // An error status is reported as such: no need to read its page.
    if (!sucesso(t.status)) return CURL_WRITEFUNC_ERROR;
    // The limit counts bytes as delivered here, after content decoding. A chunk that would cross
    // it aborts the transfer.
    if (t.corpo.size() + n > limite_do_corpo) {
        t.excedeu = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t.corpo.insert(t.corpo.end(), dados, dados + n);
    return n;
}

void iniciar_curl() {
    static std::once_flag uma_vez;
    // curl_global_init must run once before any handle is made and is not thread-safe, so
    // call_once guards it when downloads start on several threads.
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Curl get_seguro(const std::string& url, char* mensagem, long conexao_s) {
    iniciar_curl();
    Curl h(curl_easy_init(), curl_easy_cleanup);
    if (!h) return h;
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, conexao_s);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, mensagem);
    return h;
}

Resultado<std::vector<std::uint8_t>> baixar(const std::string& url, std::chrono::seconds limite_total) {
    Transferencia t;
    char mensagem[CURL_ERROR_SIZE] = {};
    auto h = get_seguro(url, mensagem, tempo_de_conexao_s);
    if (!h) return erro("rede: não foi possível iniciar o cliente HTTP");
    // CURLOPT_TIMEOUT bounds the whole transfer, redirects included, while the connect phase keeps
    // its own 15 s limit.
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, static_cast<long>(limite_total.count()));
    // An empty string asks for every encoding libcurl can decode, so the body arrives already
    // decompressed.
    curl_easy_setopt(h.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, ao_cabecalho);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, ao_corpo);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(h.get());
    // The error buffer usually holds a more specific text than the generic code description, so it
    // is used whenever it was filled.
    const std::string descricao = mensagem[0] ? std::string(mensagem) : std::string(curl_easy_strerror(rc));

    // Without a final response, the failure lies in the network. A 404, by contrast, aborts in
    // ao_corpo with a write error, yet it is reported as "HTTP 404" because the status check below
    // comes first.
    if (!t.cabecalhos_completos) {
        if (rc != CURLE_OK) return erro("rede: " + descricao);
        // A redirect without a usable target ends here with its own status.
    }
    if (!sucesso(t.status)) return erro("HTTP " + std::to_string(t.status));
    if (t.excedeu) return erro("corpo: resposta maior que " + std::to_string(limite_do_corpo >> 20) + " MiB");
    if (rc != CURLE_OK) return erro("corpo: " + descricao);
    return std::move(t.corpo);
}

}  // namespace zelvio
