/*
 * Answers the agent's line protocol and loads the fiscal shared library at run time to report its
 * name and version. responder trims a line, checks through erro_do_comando that it is an object
 * whose `cmd` is exactly "versao", and either serialises a failure or calls versao. versao builds
 * the library path from a folder (ACBR_DIR or "acbr" beside the executable) and a per-platform
 * file name, checks the file exists, loads it with dlopen, initialises a handle, reads name and
 * version into fixed buffers through consultar, then finalises the handle. The Biblioteca guard
 * unloads the library on every return after dlopen, and each answer leaves through serializar.
 */
#include "protocolo.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "files/texto.hpp"

namespace taxdoc {

namespace fs = std::filesystem;
namespace texto = zelvio::texto;

std::string serializar(const Resposta& r) {
    // ordered_json keeps insertion order, which is what puts the members out as ok, nome, versao,
    // erro.
    nlohmann::ordered_json j;
    j["ok"] = r.ok;
    if (r.nome) j["nome"] = *r.nome;
    if (r.versao) j["versao"] = *r.versao;
    if (r.erro) j["erro"] = *r.erro;
    try {
        // dump throws on a string that is not valid UTF-8; the catch swaps the whole answer for
        // the fixed failure line, so the output is still one JSON line.
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        return std::string(linha_de_falha_de_serializacao);
    }
}

namespace {

// The reader's description without the library's "[json.exception…] " tag.
std::string descricao(const nlohmann::json::exception& e) {
    std::string_view s = e.what();
    if (s.starts_with("[json.exception.")) {
        if (const auto fim = s.find("] "); fim != std::string_view::npos) s.remove_prefix(fim + 2);
    }
    return std::string(s);
}

// Parses a request; the only command is {"cmd":"versao"} (other members ignored).
std::optional<std::string> erro_do_comando(std::string_view linha) {
    nlohmann::json j;
    try {
        // parse takes the whole view, so text after the JSON value, as in `{"cmd":"versao"} lixo`,
        // fails here and the reason carries its line and column.
        j = nlohmann::json::parse(linha);
    } catch (const nlohmann::json::exception& e) {
        return descricao(e);
    }
    if (!j.is_object()) return "tipo inválido: " + std::string(j.type_name()) + ", esperado um objeto com o membro `cmd`";
    const auto it = j.find("cmd");
    if (it == j.end()) return "falta o membro `cmd`";
    if (!it->is_string()) return "tipo inválido em `cmd`: " + std::string(it->type_name()) + ", esperado texto";
    // get_ref needs the value to already be a string, which the check on the line above
    // guarantees; it avoids copying the command.
    const auto& cmd = it->get_ref<const std::string&>();
    // The match is exact and case-sensitive: "Versao" is refused and both spellings appear in the
    // reason.
    if (cmd != "versao") return "variante desconhecida `" + cmd + "`, esperada `versao`";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> responder(std::string_view linha) {
    // Trimming drops the carriage return of CRLF input and surrounding spaces; a line that trims
    // to nothing gets no answer at all, not an error.
    const std::string_view t = texto::aparar(linha);
    if (t.empty()) return std::nullopt;
    if (auto e = erro_do_comando(t)) return serializar(Resposta::falha("comando inválido: " + *e));
    return serializar(versao());
}

std::optional<std::string> arquivo_da_lib() {
#if defined(__linux__)
    // The pointer size picks the 64-bit or 32-bit file name at compile time.
    return sizeof(void*) == 8 ? "libacbrnfe64.so" : "libacbrnfe32.so";
#else
    // The library is published for Windows and Linux only.
    return std::nullopt;
#endif
}

namespace {

std::optional<fs::path> executavel() {
#if defined(__APPLE__)
    std::uint32_t tam = 0;
    // The first call with a null buffer only stores the needed size in tam, so the second call can
    // fill a buffer of that size.
    _NSGetExecutablePath(nullptr, &tam);
    std::string buf(tam, '\0');
    if (_NSGetExecutablePath(buf.data(), &tam) != 0) return std::nullopt;
    std::error_code ec;
    auto p = fs::canonical(buf.c_str(), ec);
    if (ec) return std::nullopt;
    return p;
#else
    std::error_code ec;
    // /proc/self/exe names the running binary by absolute path, so a copied agent finds the "acbr"
    // folder beside its copy.
    auto p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
#endif
}

}  // namespace

std::optional<fs::path> pasta_da_lib() {
    // A variable that is not valid UTF-8 is ignored and the executable's folder is used instead;
    // an empty value is taken as set and gives an empty folder.
    if (const char* env = std::getenv("ACBR_DIR"); env && texto::utf8_valido(env)) return fs::path(env);
    const auto exe = executavel();
    if (!exe || !exe->has_parent_path()) return std::nullopt;
    return exe->parent_path() / "acbr";
}

std::optional<fs::path> caminho_da_lib() {
    const auto arquivo = arquivo_da_lib();
    if (!arquivo) return std::nullopt;
    const auto pasta = pasta_da_lib();
    if (!pasta) return std::nullopt;
    return *pasta / *arquivo;
}

std::string texto_do_buffer(const char* buffer, std::size_t tamanho, std::int32_t reportado) {
    // A negative reported length reads nothing and a length past the buffer is cut to the buffer:
    // reportado 99 with a 3-byte buffer reads 3 bytes.
    std::size_t n = reportado < 0 ? 0 : static_cast<std::size_t>(reportado);
    if (n > tamanho) n = tamanho;
    // Invalid bytes become replacement characters here, so a badly encoded name cannot make
    // serializar drop the whole answer.
    const std::string decodificado = texto::utf8_com_substituicao(std::string_view(buffer, n));
    return std::string(texto::aparar(decodificado));
}

namespace {

using FnInicializar = std::int32_t (*)(void** handle, const char* arquivo_config, const char* chave_crypt);
using FnFinalizar = std::int32_t (*)(void* handle);
using FnTexto = std::int32_t (*)(void* handle, char* buffer, std::int32_t* tamanho);

struct Biblioteca {
    void* h = nullptr;
    // Closing in the destructor unloads the library on every early return in versao as well as the
    // normal one.
    ~Biblioteca() {
        if (h) dlclose(h);
    }
};

std::string erro_do_carregador() {
    const char* e = dlerror();
    return e ? e : "erro desconhecido";
}

void* procurar(void* h, const char* simbolo, std::string* erro_ = nullptr) {
    // dlerror is cleared first so a message left by an earlier loader call is not reported for
    // this lookup.
    dlerror();
    void* p = dlsym(h, simbolo);
    if (!p && erro_) *erro_ = erro_do_carregador();
    return p;
}

std::optional<std::string> consultar(void* lib, void* handle, const char* simbolo) {
    const auto fn = reinterpret_cast<FnTexto>(procurar(lib, simbolo));
    // A missing query symbol, like a non-zero return code below, leaves the member out of the
    // answer rather than failing the whole request.
    if (!fn) return std::nullopt;
    std::vector<char> buffer(tamanho_do_buffer, '\0');
    // tamanho goes in as the buffer's capacity and comes back as the length the library reports,
    // which texto_do_buffer then clamps.
    std::int32_t tamanho = static_cast<std::int32_t>(tamanho_do_buffer);
    if (fn(handle, buffer.data(), &tamanho) != 0) return std::nullopt;
    return texto_do_buffer(buffer.data(), buffer.size(), tamanho);
}

}  // namespace

Resposta versao() {
    const auto caminho = caminho_da_lib();
    if (!caminho)
        return Resposta::falha(
            "A ACBrLib não existe para este sistema (o Projeto ACBr publica Windows e Linux). "
            "Emissão e impressão térmica só se testam em Windows ou Linux x64.");
    struct stat info {};
    // Checking with stat first gives a distinct "not found" answer that names the full path tried,
    // before any loader error.
    if (::stat(caminho->c_str(), &info) != 0) return Resposta::falha("biblioteca não encontrada em " + caminho->string());

    // A name without a slash would make the loader search the system's folders instead.
    std::error_code ec;
    const fs::path absoluto = fs::absolute(*caminho, ec);
    Biblioteca lib;
    // If absolute fails, the path is used as it stands.
    lib.h = dlopen((ec ? *caminho : absoluto).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.h) return Resposta::falha("não foi possível carregar a lib: " + erro_do_carregador());

    std::string erro_;
    const auto inicializar = reinterpret_cast<FnInicializar>(procurar(lib.h, "NFE_Inicializar", &erro_));
    if (!inicializar) return Resposta::falha("NFE_Inicializar ausente: " + erro_);
    const auto finalizar = reinterpret_cast<FnFinalizar>(procurar(lib.h, "NFE_Finalizar", &erro_));
    if (!finalizar) return Resposta::falha("NFE_Finalizar ausente: " + erro_);

    void* handle = nullptr;
    // When initialisation fails the handle is not finalised; only the library itself is unloaded.
    if (const std::int32_t rc = inicializar(&handle, "", ""); rc != 0)
        return Resposta::falha("NFE_Inicializar devolveu " + std::to_string(rc));

    Resposta r;
    r.ok = true;
    // consultar copies each text out of its buffer, so nome and versao stay valid after
    // finalisation and unloading.
    r.nome = consultar(lib.h, handle, "NFE_Nome");
    r.versao = consultar(lib.h, handle, "NFE_Versao");
    // Finalisation runs before return, and the library is closed only afterwards by the guard's
    // destructor, so the handle is never used after unloading.
    finalizar(handle);
    return r;
}

}  // namespace taxdoc
