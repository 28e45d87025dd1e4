#pragma once
// Plain POSIX file helpers that keep the system's error number, so that callers can
// tell "missing" from "unreadable" and report the system's own text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelvio::dados {

struct FalhaDeArquivo {
    int codigo = 0;  // errno
    std::string texto;
};

// Reads the whole file. On failure answers false and fills `falha`.
bool ler_arquivo(const std::filesystem::path& caminho, std::string& conteudo, FalhaDeArquivo& falha);

// Reads the last `maximo` bytes of the file and its total size.
bool ler_final(const std::filesystem::path& caminho, std::uint64_t maximo, std::string& conteudo,
               std::uint64_t& tamanho, FalhaDeArquivo& falha);

// Opens with O_CREAT and the given flags and permissions, writes everything in one
// call sequence, optionally fsyncs, closes.
bool gravar_arquivo(const std::filesystem::path& caminho, std::string_view conteudo, int flags, bool sincronizar,
                    FalhaDeArquivo& falha);

// Creates the folder and its missing parents with mode 0777 (before the umask).
bool criar_pastas(const std::filesystem::path& pasta, FalhaDeArquivo& falha);

}  // namespace zelvio::dados
