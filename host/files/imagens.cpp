/*
 * Stores product pictures as files in one folder per product below the data folder, and exposes
 * saving, downloading, listing, reading, renaming and removing them as bridge commands. Every file
 * name from the caller passes nome_de_arquivo_seguro, and every product id passes
 * pasta_relativa_produto, before a path is built. Saving writes a partial file and renames it into
 * place. Saving and reading open files through dados::abrir_sem_links, relative to the data
 * folder. Listings take only regular files, or folders with eight-digit names.
 */
#include "files/imagens.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "bridge/comandos.hpp"
#include "data/arquivos.hpp"
#include "data/dados.hpp"
#include "files/descritor.hpp"
#include "files/download.hpp"
#include "files/texto.hpp"
#include "security/cripto.hpp"

namespace zelvio {

namespace fs = std::filesystem;

namespace {

// Suffix of a file while it is being written; img_listar hides names that end with it.
constexpr std::string_view sufixo_parcial = ".parcial";
constexpr auto limite_img_baixar = std::chrono::seconds(120);

std::string texto_do_sistema(int codigo) { return std::system_category().message(codigo); }

// The name between double quotes, with quotes, backslashes and control characters escaped.
std::string entre_aspas(std::string_view s) {
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = texto::sequencia_utf8(s, i, &cp);
        if (n == 0) {
            n = 1;
            cp = 0xFFFD;
        }
        switch (cp) {
            case '"': r += "\\\""; break;
            case '\\': r += "\\\\"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\t': r += "\\t"; break;
            case 0: r += "\\0"; break;
            default:
                // C0 and C1 control codes and DEL are shown as hex escapes; every other character
                // is copied as its original bytes.
                if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
                    r += buf;
                } else {
                    r.append(s.substr(i, n));
                }
        }
        i += n;
    }
    return r + "\"";
}

Resultado<std::vector<std::uint8_t>> ler_tudo(const Descritor& fd) {
    std::vector<std::uint8_t> dados;
    std::array<std::uint8_t, 65536> buf;
    for (;;) {
        // Reads in 64 KiB chunks until end of file, retrying interrupted calls; the whole file
        // ends up in memory.
        const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return erro(texto_do_sistema(errno));
        }
        if (n == 0) break;
        dados.insert(dados.end(), buf.begin(), buf.begin() + n);
    }
    return dados;
}

std::string hex_com_espacos(std::span<const std::uint8_t> b) {
    std::string r;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Each byte is converted on its own, so every pair of hex digits is separated by a space.
        if (i) r += ' ';
        r += cripto::hex(b.subspan(i, 1));
    }
    return r;
}

// Matches exactly the folder names that pasta_relativa_produto builds for ids 1 to 99999999.
bool oito_digitos(std::string_view nome) {
    if (nome.size() != 8) return false;
    for (char c : nome)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

Resultado<fs::path> pasta_relativa_produto(std::int64_t produto_id) {
    // Ids of zero or below are refused, so no folder such as img/00000000 or one with a minus sign
    // is ever built.
    if (produto_id <= 0) return erro("produto_id inválido: " + std::to_string(produto_id));
    char nome[32];
    // %08lld pads to at least eight digits: 42 gives img/00000042. An id of 123456789 gives nine
    // digits, which img_produtos_com_pasta does not list.
    std::snprintf(nome, sizeof nome, "%08lld", static_cast<long long>(produto_id));
    return fs::path("img") / nome;
}

Resultado<fs::path> pasta_imagem_produto(std::int64_t produto_id) {
    const auto relativa = TRY(pasta_relativa_produto(produto_id));
    return TRY(pasta_de_dados()) / relativa;
}

Resultado<std::string> nome_de_arquivo_seguro(std::string_view nome) {
    // The checks apply to the trimmed name, which is also what is returned; the error quotes the
    // caller's untrimmed text.
    const std::string_view t = texto::aparar(nome);
    // A NUL would cut the path short at the system call, so it is refused as well.
    const bool ok = !t.empty() && t.find('\0') == std::string_view::npos && t.find('/') == std::string_view::npos && t.find('\\') == std::string_view::npos &&
                    t.find("..") == std::string_view::npos && t.front() != '.';
    if (!ok) return erro("nome de arquivo recusado: " + entre_aspas(nome));
    return std::string(t);
}

bool parece_imagem(std::span<const std::uint8_t> b) {
    // Twelve bytes are required because the longest check reads bytes 8 to 11; a shorter input
    // would let std::equal read past the end.
    if (b.size() < 12) return false;
    auto comeca = [&](std::string_view assinatura, std::size_t em = 0) {
        return std::equal(assinatura.begin(), assinatura.end(), b.begin() + em,
                          [](char a, std::uint8_t x) { return static_cast<std::uint8_t>(a) == x; });
    };
    using namespace std::string_view_literals;
    return comeca("\xFF\xD8\xFF"sv) || comeca("\x89PNG\r\n\x1A\n"sv) || comeca("GIF87a"sv) || comeca("GIF89a"sv) ||
           comeca("BM"sv) || (comeca("RIFF"sv) && comeca("WEBP"sv, 8)) || comeca("II\x2A\x00"sv) ||
           comeca("MM\x00\x2A"sv);
}

Resultado<void> gravar_por_parcial(const fs::path& raiz, const fs::path& pasta, const std::string& nome,
                                   std::span<const std::uint8_t> bytes) {
    // Example: foto.jpg is first written as foto.jpg.parcial, so a reader never finds a
    // half-written picture under the final name.
    const std::string parcial = nome + std::string(sufixo_parcial);
    dados::FalhaDeArquivo falha;
    if (!dados::criar_pastas(raiz, falha)) return erro(falha.texto);
    Descritor dir;
    // dir receives the product folder's descriptor, so the cleanup and the rename below act in the
    // same folder the file was opened in, without walking the path again.
    Descritor fd = dados::abrir_sem_links(raiz, pasta / parcial, O_WRONLY | O_CREAT | O_TRUNC, true, falha, &dir);
    if (!fd) return erro(falha.texto);
    const std::string_view conteudo(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A failed write removes the partial file, so nothing is left behind.
    if (!dados::gravar_e_fechar(std::move(fd), conteudo, false, falha)) {
        ::unlinkat(dir.get(), parcial.c_str(), 0);
        return erro(falha.texto);
    }
    // Renaming over a link replaces the link itself, never the file it points to.
    if (::renameat(dir.get(), parcial.c_str(), dir.get(), nome.c_str()) != 0) {
        // errno is saved before unlinkat, which could overwrite it.
        const int e = errno;
        ::unlinkat(dir.get(), parcial.c_str(), 0);
        return erro(texto_do_sistema(e));
    }
    return {};
}

Resultado<std::string> ler_em_base64(const fs::path& raiz, const fs::path& arquivo) {
    dados::FalhaDeArquivo falha;
    Descritor fd = dados::abrir_sem_links(raiz, arquivo, O_RDONLY, false, falha);
    if (!fd) return erro(falha.texto);
    // A read failure returns the system's text; Base64 is built only from a complete read.
    return cripto::base64(TRY(ler_tudo(fd)));
}

Resultado<void> img_salvar(std::int64_t produto_id, std::string_view arquivo, std::span<const std::uint8_t> bytes) {
    // The name is checked before the id, so a call with both invalid reports the name.
    const auto nome = TRY(nome_de_arquivo_seguro(arquivo));
    const auto pasta = TRY(pasta_relativa_produto(produto_id));
    return gravar_por_parcial(TRY(pasta_de_dados()), pasta, nome, bytes);
}

Resultado<void> img_baixar(std::int64_t produto_id, const std::string& url, std::string_view arquivo) {
    // A blank URL is refused before any network work starts.
    if (texto::aparar(url).empty()) return erro("url vazia");
    const auto corpo = TRY(baixar(url, limite_img_baixar));
    // The body is checked before saving, so an error page or any other non-image never lands in
    // the folder. The message shows at most the first 4 bytes in hex.
    if (!parece_imagem(corpo)) {
        const std::span<const std::uint8_t> inicio(corpo.data(), std::min<std::size_t>(4, corpo.size()));
        return erro("resposta não é imagem (primeiros bytes: " + hex_com_espacos(inicio) + ")");
    }
    return img_salvar(produto_id, arquivo, corpo);
}

Resultado<std::vector<std::string>> img_listar(std::int64_t produto_id) {
    const auto pasta = TRY(pasta_imagem_produto(produto_id));
    std::error_code ec;
    fs::directory_iterator it(pasta, ec);
    // A product that never had a picture has no folder; that gives an empty list, not an error.
    if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
    if (ec) return erro(ec.message());
    std::vector<std::string> nomes;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the walk, and the names gathered so far are returned.
        if (ec) break;
        std::error_code ec_tipo;
        // symlink_status looks at the entry itself, so symbolic links are skipped even when they
        // point to a regular file.
        const auto estado = it->symlink_status(ec_tipo);
        if (ec_tipo || !fs::is_regular_file(estado)) continue;
        std::string nome = it->path().filename().string();
        // Names that are not valid UTF-8 are left out, and so are partial files from writes in
        // progress or left behind.
        if (!texto::utf8_valido(nome) || nome.ends_with(sufixo_parcial)) continue;
        nomes.push_back(std::move(nome));
    }
    return nomes;
}

Resultado<std::string> img_ler(std::int64_t produto_id, std::string_view arquivo) {
    const auto nome = TRY(nome_de_arquivo_seguro(arquivo));
    const auto pasta = TRY(pasta_relativa_produto(produto_id));
    return ler_em_base64(TRY(pasta_de_dados()), pasta / nome);
}

Resultado<void> img_renomear(std::int64_t produto_id, std::string_view de, std::string_view para) {
    const auto origem = TRY(nome_de_arquivo_seguro(de));
    const auto destino = TRY(nome_de_arquivo_seguro(para));
    const auto pasta = TRY(pasta_imagem_produto(produto_id));
    // Both names are validated first; on POSIX an existing destination is replaced.
    if (std::rename((pasta / origem).c_str(), (pasta / destino).c_str()) != 0) return erro(texto_do_sistema(errno));
    return {};
}

Resultado<void> img_remover(std::int64_t produto_id, std::string_view arquivo) {
    const auto nome = TRY(nome_de_arquivo_seguro(arquivo));
    const auto pasta = TRY(pasta_imagem_produto(produto_id));
    // A file that is already gone counts as removed, so repeating the call succeeds.
    if (::unlink((pasta / nome).c_str()) != 0 && errno != ENOENT) return erro(texto_do_sistema(errno));
    return {};
}

Resultado<void> img_remover_produto(std::int64_t produto_id) {
    const auto pasta = TRY(pasta_imagem_produto(produto_id));
    std::error_code ec;
    fs::remove_all(pasta, ec);
    // remove_all deletes the folder with all its pictures; a missing folder is not an error.
    if (ec && ec != std::errc::no_such_file_or_directory) return erro(ec.message());
    return {};
}

Resultado<std::vector<std::int64_t>> img_produtos_com_pasta() {
    const auto raiz = TRY(pasta_de_dados()) / "img";
    std::error_code ec;
    fs::directory_iterator it(raiz, ec);
    if (ec == std::errc::no_such_file_or_directory) return std::vector<std::int64_t>{};
    if (ec) return erro(ec.message());
    std::vector<std::int64_t> ids;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code ec_tipo;
        const auto estado = it->symlink_status(ec_tipo);
        if (ec_tipo || !fs::is_directory(estado)) continue;
        const std::string nome = it->path().filename().string();
        // Only eight-digit folders are taken; 00000000 parses to 0 and is dropped by the id check.
        if (!oito_digitos(nome)) continue;
        if (const std::int64_t id = std::stoll(nome); id >= 1) ids.push_back(id);
    }
    return ids;
}

namespace {

// Adapts a void result for the bridge: success becomes JSON null, and a failure keeps its message.
Resultado<Json> nulo(Resultado<void> r) {
    if (!r) return erro(std::move(r).error());
    return Json(nullptr);
}

const Registro registro{{
    Comando{"img_salvar", {{"produtoId", Tipo::Inteiro}, {"arquivo", Tipo::Texto}, {"bytes", Tipo::Bytes}},
            Execucao::Inline, [](const Args& a) { return nulo(img_salvar(a.inteiro(0), a.texto(1), a.bytes(2))); }},
    Comando{"img_baixar", {{"produtoId", Tipo::Inteiro}, {"arquivo", Tipo::Texto}, {"url", Tipo::Texto}},
            Execucao::Worker, [](const Args& a) { return nulo(img_baixar(a.inteiro(0), a.texto(2), a.texto(1))); }},
    Comando{"img_listar", {{"produtoId", Tipo::Inteiro}}, Execucao::Inline,
            [](const Args& a) -> Resultado<Json> { return Json(TRY(img_listar(a.inteiro(0)))); }},
    Comando{"img_ler", {{"produtoId", Tipo::Inteiro}, {"arquivo", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) -> Resultado<Json> { return Json(TRY(img_ler(a.inteiro(0), a.texto(1)))); }},
    Comando{"img_renomear", {{"produtoId", Tipo::Inteiro}, {"de", Tipo::Texto}, {"para", Tipo::Texto}},
            Execucao::Inline, [](const Args& a) { return nulo(img_renomear(a.inteiro(0), a.texto(1), a.texto(2))); }},
    Comando{"img_remover", {{"produtoId", Tipo::Inteiro}, {"arquivo", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) { return nulo(img_remover(a.inteiro(0), a.texto(1))); }},
    Comando{"img_remover_produto", {{"produtoId", Tipo::Inteiro}}, Execucao::Inline,
            [](const Args& a) { return nulo(img_remover_produto(a.inteiro(0))); }},
    Comando{"img_produtos_com_pasta", {}, Execucao::Inline,
            [](const Args&) -> Resultado<Json> { return Json(TRY(img_produtos_com_pasta())); }},
}};

}  // namespace
}  // namespace zelvio
