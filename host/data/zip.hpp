#pragma once
// A small in-memory zip writer: Deflate entries, no encryption, no Zip64.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio::dados {

class EscritorZip {
public:
    // Adds one entry compressed with Deflate; `modificado` becomes its DOS date/time.
    Resultado<void> adicionar(const std::string& nome, std::span<const std::uint8_t> conteudo, std::time_t modificado);
    // The archive: entries, central directory, end record.
    Resultado<std::vector<std::uint8_t>> terminar();

private:
    struct Entrada {
        std::string nome;
        std::uint32_t crc = 0;
        std::uint32_t comprimido = 0;
        std::uint32_t original = 0;
        std::uint16_t hora = 0;
        std::uint16_t data = 0;
        std::uint32_t deslocamento = 0;
    };
    std::vector<std::uint8_t> saida_;
    std::vector<Entrada> entradas_;
    bool terminado_ = false;
};

}  // namespace zelvio::dados
