/*
 * Builds a zip archive entirely in memory with libzip. The constructor opens an archive over an
 * empty buffer source and keeps that source alive beyond the archive. adicionar copies each
 * entry's bytes into the Estado's deque and adds them as Deflate entries with a time and Unix
 * attributes. terminar, callable once, closes the archive and reads the written buffer back into a
 * vector. If opening failed, the stored message is what every later call returns.
 */
#include "data/zip.hpp"

#include <zip.h>

namespace zelvio::dados {

struct EscritorZip::Estado {
    zip_source_t* memoria = nullptr;  // where the archive is written
    zip_t* zip = nullptr;
    std::string falha;                 // set when the archive could not be opened
    std::deque<std::vector<std::uint8_t>> conteudos;  // libzip reads them only at close
    // Set at the start of terminar, so even a failed close blocks any further adicionar or
    // terminar.
    bool terminado = false;
};

namespace {

std::string texto_de(zip_error_t* e) { return std::string("zip: ") + zip_error_strerror(e); }

std::string texto_de(zip_t* z) { return texto_de(zip_get_error(z)); }

}  // namespace

EscritorZip::EscritorZip() : estado_(new Estado) {
    zip_error_t e;
    zip_error_init(&e);
    // A null buffer of size zero gives an empty source that libzip fills when the archive is
    // written.
    estado_->memoria = zip_source_buffer_create(nullptr, 0, 0, &e);
    if (estado_->memoria) {
        estado_->zip = zip_open_from_source(estado_->memoria, ZIP_TRUNCATE, &e);
        if (estado_->zip)
            zip_source_keep(estado_->memoria);  // outlives the archive: the bytes are read after closing it
        else {
            // The archive never took ownership of the source, so it is freed here.
            zip_source_free(estado_->memoria);
            estado_->memoria = nullptr;
        }
    }
    // One error struct serves both steps, so the message names whichever of them failed.
    if (!estado_->zip) estado_->falha = texto_de(&e);
    zip_error_fini(&e);
}

EscritorZip::~EscritorZip() {
    // Null once terminar has closed or discarded the archive, so it is never released twice.
    if (estado_->zip) zip_discard(estado_->zip);
    if (estado_->memoria) zip_source_free(estado_->memoria);
    delete estado_;
}

Resultado<void> EscritorZip::adicionar(const std::string& nome, std::span<const std::uint8_t> conteudo,
                                       std::time_t modificado) {
    if (!estado_->zip) return erro(estado_->falha);
    if (estado_->terminado) return erro("zip: arquivo já terminado");
    // deque::emplace_back never moves earlier elements, so each pointer handed to libzip stays
    // valid until close.
    const auto& copia = estado_->conteudos.emplace_back(conteudo.begin(), conteudo.end());
    zip_source_t* fonte = zip_source_buffer(estado_->zip, copia.data(), copia.size(), 0);
    if (!fonte) return erro(texto_de(estado_->zip));
    const zip_int64_t i = zip_file_add(estado_->zip, nome.c_str(), fonte, ZIP_FL_ENC_UTF_8);
    if (i < 0) {
        // A source that zip_file_add rejected is still owned here and must be freed.
        zip_source_free(fonte);
        return erro(texto_de(estado_->zip));
    }
    const auto indice = static_cast<zip_uint64_t>(i);
    // When one of these fails, the entry already added stays in the archive.
    if (zip_set_file_compression(estado_->zip, indice, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(estado_->zip, indice, modificado, 0) != 0 ||
        zip_file_set_external_attributes(estado_->zip, indice, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
        return erro(texto_de(estado_->zip));
    return {};
}

Resultado<std::vector<std::uint8_t>> EscritorZip::terminar() {
    if (!estado_->zip) return erro(estado_->falha);
    if (estado_->terminado) return erro("zip: arquivo já terminado");
    estado_->terminado = true;
    // An archive without entries is not written at all by libzip: it would be an empty
    // buffer, so the end record alone is produced here.
    if (zip_get_num_entries(estado_->zip, 0) == 0) {
        zip_discard(estado_->zip);
        estado_->zip = nullptr;
        // Only the first four bytes are set; every count, size and offset in the record stays
        // zero.
        std::vector<std::uint8_t> vazio(22, 0);
        vazio[0] = 0x50, vazio[1] = 0x4b, vazio[2] = 0x05, vazio[3] = 0x06;
        return vazio;
    }
    // On failure the archive is still open, so its message is read before discarding it.
    if (zip_close(estado_->zip) != 0) {
        const std::string t = texto_de(estado_->zip);
        zip_discard(estado_->zip);
        estado_->zip = nullptr;
        return erro(t);
    }
    // A successful zip_close frees the handle, so only the pointer is cleared.
    estado_->zip = nullptr;
    zip_source_t* m = estado_->memoria;
    zip_stat_t st;
    zip_stat_init(&st);
    // The source survives the close through zip_source_keep, and its stat size is the length of
    // the written archive.
    if (zip_source_stat(m, &st) != 0 || zip_source_open(m) != 0) return erro(texto_de(zip_source_error(m)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size));
    const zip_int64_t lidos = zip_source_read(m, bytes.data(), bytes.size());
    zip_source_close(m);
    // A short read counts as a failure, just like a negative one.
    if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) return erro(texto_de(zip_source_error(m)));
    return bytes;
}

}  // namespace zelvio::dados
