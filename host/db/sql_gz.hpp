#pragma once
// Applies a gzip-compressed SQL script (the ERP's data download) on a connection of
// its own.
#include <cstdint>
#include <span>
#include <string>

#include "bridge/resultado.hpp"

namespace zelvio::banco {

// Decompresses a gzip stream (consecutive members are joined, as gunzip does) and
// checks that the result is UTF-8. Errors are "gunzip: " and the reason.
Resultado<std::string> descompactar_gzip(std::span<const std::uint8_t> gz);

// Decompresses and runs the script; statements before a failing one stay applied.
Resultado<void> aplicar_sql_gz(std::span<const std::uint8_t> gz);

// Handler of execute_sql_gz.
Resultado<Json> execute_sql_gz(std::span<const std::uint8_t> gz);

}  // namespace zelvio::banco
