#include "data/arquivos.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "data/dados.hpp"
#include "files/descritor.hpp"

namespace zelvio::dados {

namespace {

bool falhou(FalhaDeArquivo& falha, int codigo) {
    falha.codigo = codigo;
    falha.texto = texto_do_erro(codigo);
    return false;
}

bool ler_de(int fd, std::uint64_t quanto, std::string& destino, FalhaDeArquivo& falha) {
    destino.clear();
    destino.resize(static_cast<std::size_t>(quanto));
    std::size_t lido = 0;
    while (lido < destino.size()) {
        const ssize_t n = ::read(fd, destino.data() + lido, destino.size() - lido);
        if (n < 0) {
            if (errno == EINTR) continue;
            return falhou(falha, errno);
        }
        if (n == 0) break;  // the file shrank meanwhile
        lido += static_cast<std::size_t>(n);
    }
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

bool ler_arquivo(const std::filesystem::path& caminho, std::string& conteudo, FalhaDeArquivo& falha) {
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return falhou(falha, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return falhou(falha, errno);
    if (S_ISDIR(st.st_mode)) return falhou(falha, EISDIR);
    return ler_de(fd.get(), S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0, conteudo, falha);
}

bool ler_final(const std::filesystem::path& caminho, std::uint64_t maximo, std::string& conteudo,
               std::uint64_t& tamanho, FalhaDeArquivo& falha) {
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return falhou(falha, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return falhou(falha, errno);
    if (S_ISDIR(st.st_mode)) return falhou(falha, EISDIR);
    tamanho = static_cast<std::uint64_t>(st.st_size);
    if (!S_ISREG(st.st_mode) || tamanho <= maximo) {
        if (!ler_de(fd.get(), S_ISREG(st.st_mode) ? tamanho : 0, conteudo, falha)) return false;
        tamanho = conteudo.size();
        return true;
    }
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
    conteudo.resize(lido);
    return true;
}

bool gravar_arquivo(const std::filesystem::path& caminho, std::string_view conteudo, int flags, bool sincronizar,
                    FalhaDeArquivo& falha) {
    Descritor fd(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
    if (fd.get() < 0) return falhou(falha, errno);
    std::size_t escrito = 0;
    while (escrito < conteudo.size()) {
        const ssize_t n = ::write(fd.get(), conteudo.data() + escrito, conteudo.size() - escrito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return falhou(falha, errno);
        }
        escrito += static_cast<std::size_t>(n);
    }
    if (sincronizar && ::fsync(fd.get()) != 0) return falhou(falha, errno);
    if (const int e = fd.fechar(); e != 0) return falhou(falha, e);
    return true;
}

bool criar_pastas(const std::filesystem::path& pasta, FalhaDeArquivo& falha) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) {
        falha.codigo = ec.value();
        falha.texto = ec.message();
        return false;
    }
    // create_directories answers success for an existing non-folder only on some
    // library versions; check what is there.
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0) return falhou(falha, errno);
    if (!S_ISDIR(st.st_mode)) return falhou(falha, ENOTDIR);
    return true;
}

}  // namespace zelvio::dados
