#include "data/zip.hpp"

#include <zlib.h>

#include <limits>

namespace zelvio::dados {

namespace {

constexpr std::uint64_t limite32 = std::numeric_limits<std::uint32_t>::max();

void u16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    u16(v, x & 0xFFFF);
    u16(v, x >> 16);
}

// MS-DOS date and time (local time, 2-second resolution, from 1980).
void dos(std::time_t t, std::uint16_t& hora, std::uint16_t& data) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        hora = 0;
        data = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    hora = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    data = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

Resultado<std::vector<std::uint8_t>> deflate_cru(std::span<const std::uint8_t> entrada) {
    z_stream z{};
    // Negative window bits: a raw Deflate stream, as zip entries carry it.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return erro(std::string("zip: ") + (z.msg ? z.msg : "falha ao iniciar o deflate"));
    std::vector<std::uint8_t> saida(deflateBound(&z, static_cast<uLong>(entrada.size())));
    z.next_in = const_cast<Bytef*>(entrada.data());
    z.avail_in = static_cast<uInt>(entrada.size());
    z.next_out = saida.data();
    z.avail_out = static_cast<uInt>(saida.size());
    const int r = deflate(&z, Z_FINISH);
    const std::size_t tamanho = z.total_out;
    const std::string msg = z.msg ? z.msg : "";
    deflateEnd(&z);
    if (r != Z_STREAM_END) return erro("zip: " + (msg.empty() ? "falha no deflate" : msg));
    saida.resize(tamanho);
    return saida;
}

}  // namespace

Resultado<void> EscritorZip::adicionar(const std::string& nome, std::span<const std::uint8_t> conteudo,
                                       std::time_t modificado) {
    if (terminado_) return erro("zip: arquivo já terminado");
    if (conteudo.size() > limite32 || nome.size() > 0xFFFF || entradas_.size() >= 0xFFFF)
        return erro("zip: entrada grande demais para o formato zip");
    const auto comprimido = TRY(deflate_cru(conteudo));
    if (saida_.size() + comprimido.size() + 30 + nome.size() > limite32)
        return erro("zip: arquivo grande demais para o formato zip");

    Entrada e;
    e.nome = nome;
    e.crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), conteudo.data(), static_cast<uInt>(conteudo.size())));
    e.comprimido = static_cast<std::uint32_t>(comprimido.size());
    e.original = static_cast<std::uint32_t>(conteudo.size());
    e.deslocamento = static_cast<std::uint32_t>(saida_.size());
    dos(modificado, e.hora, e.data);

    u32(saida_, 0x04034b50);
    u16(saida_, 20);      // version needed: 2.0 (Deflate)
    u16(saida_, 0x0800);  // names are UTF-8
    u16(saida_, 8);       // Deflate
    u16(saida_, e.hora);
    u16(saida_, e.data);
    u32(saida_, e.crc);
    u32(saida_, e.comprimido);
    u32(saida_, e.original);
    u16(saida_, static_cast<std::uint32_t>(nome.size()));
    u16(saida_, 0);
    saida_.insert(saida_.end(), nome.begin(), nome.end());
    saida_.insert(saida_.end(), comprimido.begin(), comprimido.end());
    entradas_.push_back(std::move(e));
    return {};
}

Resultado<std::vector<std::uint8_t>> EscritorZip::terminar() {
    if (terminado_) return erro("zip: arquivo já terminado");
    terminado_ = true;
    const std::uint64_t inicio = saida_.size();
    for (const auto& e : entradas_) {
        u32(saida_, 0x02014b50);
        u16(saida_, (3 << 8) | 20);  // made by: Unix, 2.0
        u16(saida_, 20);
        u16(saida_, 0x0800);
        u16(saida_, 8);
        u16(saida_, e.hora);
        u16(saida_, e.data);
        u32(saida_, e.crc);
        u32(saida_, e.comprimido);
        u32(saida_, e.original);
        u16(saida_, static_cast<std::uint32_t>(e.nome.size()));
        u16(saida_, 0);  // extra
        u16(saida_, 0);  // comment
        u16(saida_, 0);  // disk
        u16(saida_, 0);  // internal attributes
        u32(saida_, 0100644u << 16);  // external: a regular file, rw-r--r--
        u32(saida_, e.deslocamento);
        saida_.insert(saida_.end(), e.nome.begin(), e.nome.end());
    }
    const std::uint64_t tamanho = saida_.size() - inicio;
    if (saida_.size() > limite32) return erro("zip: arquivo grande demais para o formato zip");
    u32(saida_, 0x06054b50);
    u16(saida_, 0);
    u16(saida_, 0);
    u16(saida_, static_cast<std::uint32_t>(entradas_.size()));
    u16(saida_, static_cast<std::uint32_t>(entradas_.size()));
    u32(saida_, static_cast<std::uint32_t>(tamanho));
    u32(saida_, static_cast<std::uint32_t>(inicio));
    u16(saida_, 0);
    return std::move(saida_);
}

}  // namespace zelvio::dados
