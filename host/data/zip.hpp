#pragma once
// An in-memory zip archive of Deflate entries, written by libzip.
#include <cstdint>
#include <ctime>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio::dados {

class EscritorZip {
public:
    EscritorZip();
    ~EscritorZip();
    EscritorZip(const EscritorZip&) = delete;
    EscritorZip& operator=(const EscritorZip&) = delete;

    // Adds one entry compressed with Deflate; `modificado` becomes its date and time.
    Resultado<void> adicionar(const std::string& nome, std::span<const std::uint8_t> conteudo, std::time_t modificado);
    // The archive, entries in the order they were added.
    Resultado<std::vector<std::uint8_t>> terminar();

private:
    struct Estado;
    Estado* estado_;
};

}  // namespace zelvio::dados
