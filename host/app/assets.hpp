#pragma once
// The web UI files compiled into the executable.
#include <cstddef>
#include <string_view>

namespace zelvio {

struct Asset {
    std::string_view caminho;  // "/index.html"
    std::string_view tipo;     // MIME type
    const unsigned char* dados;
    std::size_t tamanho;
};

// Looks a request path up ("/" is "/index.html"); nullptr when absent.
const Asset* procurar_asset(std::string_view caminho);

}  // namespace zelvio
