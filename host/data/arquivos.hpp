#pragma once
// Plain POSIX file helpers that keep the system's error number, so that callers can
// tell "missing" from "unreadable" and report the system's own text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/descritor.hpp"

namespace zelvio::dados {

struct FalhaDeArquivo {
    int codigo = 0;  // errno
    std::string texto;
};

// Every file command names its file as a path below the data folder. These open it
// without following a symbolic link at any step below `base`: each folder on the way
// is opened from the one before with O_NOFOLLOW, and the file itself too. A link where
// a folder or the file is expected fails with ELOOP and the text
// "link simbólico recusado: <relativo>". With `criar`, missing folders on the way are
// made (mode 0777 before the umask). `pasta`, when given, receives the descriptor of
// the file's own folder (for a rename next to it).
Descritor abrir_sem_links(const std::filesystem::path& base, const std::filesystem::path& relativo, int flags,
                          bool criar, FalhaDeArquivo& falha, Descritor* pasta = nullptr);

// Reads the whole file. On failure answers false and fills `falha`.
bool ler_arquivo(const std::filesystem::path& base, const std::filesystem::path& relativo, std::string& conteudo,
                 FalhaDeArquivo& falha);

// Reads the last `maximo` bytes of the file and its total size.
bool ler_final(const std::filesystem::path& base, const std::filesystem::path& relativo, std::uint64_t maximo,
               std::string& conteudo, std::uint64_t& tamanho, FalhaDeArquivo& falha);

// Opens with O_CREAT and the given flags (permissions 0666 before the umask), writes
// everything, optionally fsyncs, closes. With `criar`, missing folders are made first.
bool gravar_arquivo(const std::filesystem::path& base, const std::filesystem::path& relativo, std::string_view conteudo,
                    int flags, bool sincronizar, bool criar, FalhaDeArquivo& falha);

// Writes everything to an open descriptor and closes it (a late error shows at close).
bool gravar_e_fechar(Descritor fd, std::string_view conteudo, bool sincronizar, FalhaDeArquivo& falha);

// Creates the folder and its missing parents with mode 0777 (before the umask).
bool criar_pastas(const std::filesystem::path& pasta, FalhaDeArquivo& falha);

}  // namespace zelvio::dados
