#include "db/sql_gz.hpp"

#include <zlib.h>

#include <cstring>

#include "bridge/comandos.hpp"
#include "db/banco.hpp"
#include "db/sqlite.hpp"
#include "files/texto.hpp"

namespace zelvio::banco {

namespace {

constexpr std::size_t tamanho_do_buffer = 32 * 1024;

struct Inflador {
    z_stream z{};
    bool iniciado = false;
    ~Inflador() {
        if (iniciado) inflateEnd(&z);
    }
};

// Position of the first byte that breaks UTF-8, or npos. Runs of ASCII are skipped
// eight bytes at a time: a data download is mostly ASCII.
std::size_t primeiro_invalido(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size()) {
            std::uint64_t bloco;
            std::memcpy(&bloco, s.data() + i, 8);
            if ((bloco & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t n = texto::sequencia_utf8(s, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

}  // namespace

Resultado<std::string> descompactar_gzip(std::span<const std::uint8_t> gz) {
    Inflador inf;
    // 16 + window bits: gzip framing only (no raw Deflate, no zlib header).
    if (inflateInit2(&inf.z, 16 + MAX_WBITS) != Z_OK) return erro("gunzip: falha ao iniciar o descompactador");
    inf.iniciado = true;
    inf.z.next_in = const_cast<Bytef*>(gz.data());
    inf.z.avail_in = 0;
    std::size_t restante = gz.size();
    auto alimentar = [&] {
        if (inf.z.avail_in == 0 && restante > 0) {
            const std::size_t n = std::min<std::size_t>(restante, 1u << 30);
            inf.z.avail_in = static_cast<uInt>(n);
            restante -= n;
        }
    };

    std::string texto;
    // The trailer's size field (modulo 4 GiB) lets the text be allocated once instead
    // of growing by doubling; it is only a hint, bounded by Deflate's best ratio.
    if (gz.size() >= 18) {
        const std::uint8_t* t = gz.data() + gz.size() - 4;
        const std::uint64_t dica = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<std::uint64_t>(t[3]) << 24);
        texto.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(dica, gz.size() * 1032ull)));
    }
    unsigned char buffer[tamanho_do_buffer];
    for (;;) {
        alimentar();
        inf.z.next_out = buffer;
        inf.z.avail_out = sizeof buffer;
        const int rc = inflate(&inf.z, Z_NO_FLUSH);
        texto.append(reinterpret_cast<const char*>(buffer), sizeof buffer - inf.z.avail_out);
        if (rc == Z_STREAM_END) {
            alimentar();
            // Another member follows: gunzip joins them, and so do we.
            if (inf.z.avail_in >= 2 && inf.z.next_in[0] == 0x1f && inf.z.next_in[1] == 0x8b) {
                inflateReset(&inf.z);
                continue;
            }
            break;
        }
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && inf.z.avail_in == 0 && restante == 0) return erro("gunzip: unexpected end of file");
        if (rc == Z_BUF_ERROR) continue;
        if (rc == Z_MEM_ERROR) return erro("gunzip: sem memória");
        return erro(std::string("gunzip: ") + (inf.z.msg ? inf.z.msg : "dados corrompidos"));
    }
    if (const auto pos = primeiro_invalido(texto); pos != std::string_view::npos)
        return erro("gunzip: o conteúdo não é texto UTF-8 válido (byte " + std::to_string(pos) + ")");
    return texto;
}

Resultado<void> aplicar_sql_gz(std::span<const std::uint8_t> gz) {
    const std::string script = TRY(descompactar_gzip(gz));
    const std::string url = TRY(db_url());
    Conexao conexao = TRY(abrir(url, false));
    // No transaction is added: whether the script is atomic is the script's business.
    // A transaction it leaves open ends (rolled back) when the connection closes.
    return executar_script(conexao.get(), script);
}

Resultado<Json> execute_sql_gz(std::span<const std::uint8_t> gz) {
    TRY_VOID(aplicar_sql_gz(gz));
    return Json(nullptr);
}

namespace {

const Registro registro{{
    Comando{"execute_sql_gz", {{"gz", Tipo::Bytes}}, Execucao::Worker,
            [](const Args& a) { return execute_sql_gz(a.bytes(0)); }},
}};

}  // namespace
}  // namespace zelvio::banco
