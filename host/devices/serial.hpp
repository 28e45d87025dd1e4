#pragma once
// Request-reply exchanges with counter devices (PIN pad) over a serial line, and the list
// of candidate serial/printer device paths. POSIX termios: Linux and macOS alike.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio::serial_troca {

inline constexpr std::chrono::milliseconds espera_por_leitura{50};
inline constexpr std::size_t leitura_maxima = 512;

// Opens `porta` at 19200 8N1 for exclusive use, sends `pedido` and collects the reply until
// the first `fim` byte plus `depois_do_fim` bytes after it have arrived (anything further is
// dropped) or `timeout` has passed since sending, in which case what arrived is the answer.
Resultado<std::vector<std::uint8_t>> trocar(const std::string& porta, const std::vector<std::uint8_t>& pedido,
                                            std::uint8_t fim, std::uint64_t depois_do_fim,
                                            std::chrono::milliseconds timeout);

// Entries of `pastas` whose names start with one of the device prefixes, as "<pasta>/<nome>",
// sorted by bytes. Folders that cannot be read are skipped.
std::vector<std::string> listar_portas(const std::vector<std::string>& pastas = {"/dev", "/dev/usb"});

}  // namespace zelvio::serial_troca
