/*
 * Wraps POSIX open, read and write so that each failure keeps its errno and the system's text in a
 * FalhaDeArquivo. abrir_sem_links is the one entry point for path-based calls: it walks a path
 * relative to a base folder one component at a time with openat and O_NOFOLLOW. ler_arquivo,
 * ler_final and gravar_arquivo all open through it and then work on the descriptor it returns.
 * ler_de holds the full-read loop shared by both readers, and gravar_e_fechar holds the full-write
 * loop, followed by an optional fsync and an explicit close whose error is reported.
 */
#include "data/arquivos.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "data/dados.hpp"
#include "files/descritor.hpp"

namespace zelvio::dados {

namespace {

// Records errno and its text and returns false, so a bool function can end with `return
// falhou(...)`.
bool falhou(FalhaDeArquivo& falha, int codigo) {
    falha.codigo = codigo;
    falha.texto = texto_do_erro(codigo);
    return false;
}

// Reads `quanto` bytes into a buffer sized in advance, then keeps reading until end of file. The
// result is right whether the size hint was exact, too large or zero. For example, a hint of 0, as
// given for non-regular files, skips the first loop, and the second loop collects everything in 64
// KiB chunks.
bool ler_de(int fd, std::uint64_t quanto, std::string& destino, FalhaDeArquivo& falha) {
    destino.clear();
    destino.resize(static_cast<std::size_t>(quanto));
    std::size_t lido = 0;
    while (lido < destino.size()) {
        const ssize_t n = ::read(fd, destino.data() + lido, destino.size() - lido);
        if (n < 0) {
            // A read interrupted by a signal is retried instead of being reported.
            if (errno == EINTR) continue;
            return falhou(falha, errno);
        }
        if (n == 0) break;  // the file shrank meanwhile
        lido += static_cast<std::size_t>(n);
    }
    // Drops the unread tail that resize filled with zero bytes when the file turned out shorter
    // than `quanto`.
    destino.resize(lido);
    // The file may have grown since fstat: take the rest too.
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return falhou(falha, errno);
        }
        if (n == 0) break;
        destino.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// On failure the returned descriptor is empty and `falha` is filled.
Descritor abrir_sem_links(const std::filesystem::path& base, const std::filesystem::path& relativo, int flags,
                          bool criar, FalhaDeArquivo& falha, Descritor* pasta) {
    // Only ELOOP gets its own message naming the path; every other code uses the system's wording.
    auto recusar = [&](int codigo) {
        falha.codigo = codigo;
        falha.texto = codigo == ELOOP ? "link simbólico recusado: " + relativo.string() : texto_do_erro(codigo);
        return Descritor();
    };
    std::vector<std::string> partes;
    for (const auto& p : relativo) partes.push_back(p.string());
    // An empty or absolute path, or one with an empty, "." or ".." component, is refused with
    // EINVAL before anything is opened, so each step names an entry directly inside the previous
    // folder. A trailing separator, as in "logs/", yields an empty last component and is refused.
    if (partes.empty() || relativo.is_absolute()) return recusar(EINVAL);
    for (const auto& p : partes)
        if (p.empty() || p == "." || p == "..") return recusar(EINVAL);

    // The data folder itself is where the host was installed: its own path is trusted.
    Descritor atual(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!atual) return recusar(errno);
    // Every component except the last must be a folder. The loop keeps only the descriptor of the
    // current folder and replaces it at each step.
    for (std::size_t i = 0; i + 1 < partes.size(); ++i) {
        const char* nome = partes[i].c_str();
        Descritor proxima(::openat(atual.get(), nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Only a missing folder is created. EEXIST from mkdirat is accepted because the folder may
        // appear between the two calls, and the second openat still refuses it if it is a link.
        if (!proxima && errno == ENOENT && criar) {
            if (::mkdirat(atual.get(), nome, 0777) != 0 && errno != EEXIST) return recusar(errno);
            proxima = Descritor(::openat(atual.get(), nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!proxima) {
            // errno is saved first because fstatat below may overwrite it.
            const int e = errno;
            // A link to a folder reads as "not a folder" on some systems: tell them apart.
            struct stat st {};
            if (e == ENOTDIR && ::fstatat(atual.get(), nome, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return recusar(ELOOP);
            return recusar(e);
        }
        atual = std::move(proxima);
    }
    // The caller's flags always get O_NOFOLLOW, so a link as the last component fails too. The
    // mode 0666 only matters when O_CREAT is among the flags.
    Descritor fd(::openat(atual.get(), partes.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return recusar(errno);
    // The folder descriptor is handed over only on success, so the caller can rename or unlink
    // relative to the same folder the file was opened in.
    if (pasta) *pasta = std::move(atual);
    return fd;
}

bool ler_arquivo(const std::filesystem::path& base, const std::filesystem::path& relativo, std::string& conteudo,
                 FalhaDeArquivo& falha) {
    Descritor fd = abrir_sem_links(base, relativo, O_RDONLY, false, falha);
    if (!fd) return false;
    struct stat st {};
    // fstat on the open descriptor examines the object actually opened, not the path a second
    // time.
    if (::fstat(fd.get(), &st) != 0) return falhou(falha, errno);
    if (S_ISDIR(st.st_mode)) return falhou(falha, EISDIR);
    // Only a regular file has a meaningful st_size. Anything else is read with a hint of 0, and
    // ler_de reads it until end of file.
    return ler_de(fd.get(), S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0, conteudo, falha);
}

bool ler_final(const std::filesystem::path& base, const std::filesystem::path& relativo, std::uint64_t maximo,
               std::string& conteudo, std::uint64_t& tamanho, FalhaDeArquivo& falha) {
    Descritor fd = abrir_sem_links(base, relativo, O_RDONLY, false, falha);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return falhou(falha, errno);
    if (S_ISDIR(st.st_mode)) return falhou(falha, EISDIR);
    tamanho = static_cast<std::uint64_t>(st.st_size);
    // Small files and non-regular ones are read whole. tamanho then becomes the count of bytes
    // actually read, because the file may have changed after fstat.
    if (!S_ISREG(st.st_mode) || tamanho <= maximo) {
        if (!ler_de(fd.get(), S_ISREG(st.st_mode) ? tamanho : 0, conteudo, falha)) return false;
        tamanho = conteudo.size();
        return true;
    }
    // Example: with a 5,000,000-byte file and maximo 2,097,152, the seek goes to 2,902,848 and the
    // last 2,097,152 bytes are read. tamanho keeps 5,000,000, which lets the caller tell that the
    // text was cut.
    if (::lseek(fd.get(), static_cast<off_t>(tamanho - maximo), SEEK_SET) < 0) return falhou(falha, errno);
    conteudo.assign(static_cast<std::size_t>(maximo), '\0');
    std::size_t lido = 0;
    while (lido < conteudo.size()) {
        const ssize_t n = ::read(fd.get(), conteudo.data() + lido, conteudo.size() - lido);
        if (n < 0) {
            if (errno == EINTR) continue;
            return falhou(falha, errno);
        }
        if (n == 0) break;
        lido += static_cast<std::size_t>(n);
    }
    // A file that shrank after fstat yields fewer bytes instead of zero padding.
    conteudo.resize(lido);
    return true;
}

// Takes ownership of the descriptor, which is closed here on success.
bool gravar_e_fechar(Descritor fd, std::string_view conteudo, bool sincronizar, FalhaDeArquivo& falha) {
    std::size_t escrito = 0;
    while (escrito < conteudo.size()) {
        const ssize_t n = ::write(fd.get(), conteudo.data() + escrito, conteudo.size() - escrito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return falhou(falha, errno);
        }
        // write may accept fewer bytes than asked, so the loop resumes from where it stopped.
        escrito += static_cast<std::size_t>(n);
    }
    // fsync runs before close, so the data is on disk before success is reported.
    if (sincronizar && ::fsync(fd.get()) != 0) return falhou(falha, errno);
    if (const int e = fd.fechar(); e != 0) return falhou(falha, e);
    return true;
}

bool gravar_arquivo(const std::filesystem::path& base, const std::filesystem::path& relativo, std::string_view conteudo,
                    int flags, bool sincronizar, bool criar, FalhaDeArquivo& falha) {
    // O_WRONLY and O_CREAT are always added, and the caller picks O_TRUNC or O_APPEND. With
    // neither flag, any old bytes past the written length remain in the file.
    Descritor fd = abrir_sem_links(base, relativo, O_WRONLY | O_CREAT | flags, criar, falha);
    if (!fd) return false;
    return gravar_e_fechar(std::move(fd), conteudo, sincronizar, falha);
}

bool criar_pastas(const std::filesystem::path& pasta, FalhaDeArquivo& falha) {
    std::error_code ec;
    // Unlike abrir_sem_links, this call works on the full path and follows links along it.
    std::filesystem::create_directories(pasta, ec);
    if (ec) {
        falha.codigo = ec.value();
        falha.texto = ec.message();
        return false;
    }
    // create_directories answers success for an existing non-folder only on some
    // library versions; check what is there.
    struct stat st {};
    // stat follows a final link, so a link to a folder passes this check.
    if (::stat(pasta.c_str(), &st) != 0) return falhou(falha, errno);
    if (!S_ISDIR(st.st_mode)) return falhou(falha, ENOTDIR);
    return true;
}

}  // namespace zelvio::dados
