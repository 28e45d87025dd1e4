#pragma once
// taxdoc-agent: the line protocol (one JSON request per line, one compact JSON answer)
// and the binding to the fiscal library.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace taxdoc {

struct Resposta {
    bool ok = false;
    std::optional<std::string> nome;
    std::optional<std::string> versao;
    std::optional<std::string> erro;

    static Resposta falha(std::string texto) { return {false, std::nullopt, std::nullopt, std::move(texto)}; }
};

// Compact JSON, members in the order ok, nome, versao, erro; absent members left out.
// Falls back to the fixed failure line when the values cannot be written as JSON.
std::string serializar(const Resposta& r);
inline constexpr std::string_view linha_de_falha_de_serializacao =
    R"({"ok":false,"erro":"falha ao serializar a resposta"})";

// Answer to one input line (without its line feed); nothing for a blank line.
std::optional<std::string> responder(std::string_view linha);

// The file name of the NF-e library on this platform; nothing where none is published.
std::optional<std::string> arquivo_da_lib();
// Library folder: ACBR_DIR when set and valid UTF-8, else "acbr" beside the executable.
std::optional<std::filesystem::path> pasta_da_lib();
std::optional<std::filesystem::path> caminho_da_lib();

// Loads the library, initialises it, asks name and version, finalises and unloads it.
Resposta versao();

inline constexpr std::size_t tamanho_do_buffer = 8192;
// Text the library wrote: the reported length clamped to the buffer, decoded as UTF-8
// with replacement characters, trimmed.
std::string texto_do_buffer(const char* buffer, std::size_t tamanho, std::int32_t reportado);

}  // namespace taxdoc
