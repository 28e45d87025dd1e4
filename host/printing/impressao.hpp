#pragma once
// Raw printing (receipts, drawer kicks) to device ports or CUPS queues, and A4 PDF printing
// to CUPS queues.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

// True when the destination names a device port ("/dev/...", "\\server\printer", "COM3")
// rather than a printer queue. White space around it is ignored.
bool destino_e_porta(std::string_view destino);

// The whole raw print job, synchronously. Port output goes in chunks of `tamanho_do_bloco`
// bytes with `pausa_entre_blocos` after each; queues go through `lp -d <destino> -o raw`.
inline constexpr std::size_t tamanho_do_bloco = 256;
inline constexpr std::chrono::milliseconds pausa_entre_blocos{40};
Resultado<void> imprimir_bloqueante(std::string destino, std::vector<std::uint8_t> bytes);

// A port busy with another job waits its turn (jobs of this process in the order they
// came) for up to `espera`, then fails with "abrir <porta>: Device or resource busy".
inline constexpr std::chrono::seconds espera_pela_porta{30};
Resultado<void> imprimir_na_porta(const std::string& destino, const std::vector<std::uint8_t>& bytes,
                                  std::chrono::milliseconds espera = espera_pela_porta);

// A4 PDF through `lp -d <destino> -o media=A4 -o fit-to-page`; device ports are refused.
Resultado<void> imprimir_pdf_bloqueante(std::string destino, std::vector<std::uint8_t> bytes);

}  // namespace zelvio
