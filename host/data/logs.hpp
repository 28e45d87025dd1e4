#pragma once
// The log store: data folder / "logs" / date / name.log, appended by the page,
// listed, read, zipped for support and shown in the file browser.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/comandos.hpp"

namespace zelvio::dados {

struct ArquivoDeLog {
    std::string nome;
    std::uint64_t bytes = 0;
};

struct PastaDeLog {
    std::string data;
    std::vector<ArquivoDeLog> arquivos;
};

struct ZipDeLog {
    std::string base64;
    std::string md5;
    std::uint64_t bytes = 0;
    std::vector<std::string> arquivos;
};

// The records with their members in the order the page documents them (a plain Json
// object would sort them by name).
using JsonOrdenado = nlohmann::ordered_json;
JsonOrdenado para_json(const ArquivoDeLog& a);
JsonOrdenado para_json(const PastaDeLog& p);
JsonOrdenado para_json(const ZipDeLog& z);

// Reads are capped at the end of the file.
inline constexpr std::uint64_t limite_de_leitura = 2 * 1024 * 1024;

// Shape "dddd-dd-dd" (digits only checked, not the calendar).
bool data_valida(std::string_view data);
// At least one letter, digit, "-" or "_" before ".log", and nothing else.
bool arquivo_valido(std::string_view nome);
// logs / data / arquivo when both names pass the checks above.
Resultado<std::filesystem::path> caminho(const std::filesystem::path& logs, std::string_view data,
                                         std::string_view arquivo);
Resultado<std::vector<PastaDeLog>> listar(const std::filesystem::path& logs);
Resultado<std::string> ler(const std::filesystem::path& logs, std::string_view data, std::string_view arquivo);
Resultado<ZipDeLog> zipar(const std::filesystem::path& logs, std::string_view data);

// Handlers.
Resultado<Json> append_log(const std::string& data, const std::string& nome, const std::string& linha);
Resultado<JsonEscrito> logs_listar();
Resultado<Json> log_ler(const std::string& data, const std::string& arquivo);
Resultado<JsonEscrito> logs_zipar(const std::string& data);
Resultado<Json> abrir_pasta_logs();

// Program that shows a folder in the system's file browser ("open" on macOS,
// "xdg-open" elsewhere).
const char* abridor_de_pastas();

}  // namespace zelvio::dados
