/*
 * Sends print jobs either straight to a device port or through CUPS's lp. imprimir_bloqueante and
 * imprimir_pdf_bloqueante trim the destination, reject empty input and use destino_e_porta to
 * choose the route. Port jobs go to imprimir_na_porta. Queue jobs are written to an owner-only
 * temporary file, handed to lp and then deleted. Port writes are serialised twice within one
 * deadline: FilaDasPortas orders this process's jobs per path, and an exclusive flock waits out
 * any other holder of the device.
 */
#include "printing/impressao.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "bridge/comandos.hpp"
#include "printing/processo.hpp"
#include "printing/texto.hpp"

namespace zelvio {

namespace {

std::string erro_do_sistema(int e) { return std::strerror(e); }

// Writes all of `dados`, continuing short writes; answers errno or 0.
int escrever_tudo(int fd, const std::uint8_t* dados, std::size_t tamanho) {
    // EINTR retries the same write. A partial count advances the pointer, so 300 bytes accepted as
    // 200 and then 100 finish in two calls.
    while (tamanho > 0) {
        ssize_t n = ::write(fd, dados, tamanho);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        dados += n;
        tamanho -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Turns of this process's jobs at each port path, first come first served. Two receipts
// sent close together must both come out, one after the other, never interleaved.
class FilaDasPortas {
public:
    // Waits until `destino` is free of earlier jobs of this process; false after `limite`.
    bool entrar(const std::string& destino, std::chrono::steady_clock::time_point limite) {
        std::unique_lock l(m_);
        auto& fila = filas_[destino];
        // Tickets come from one counter shared by all paths, so each deque holds its tickets in
        // arrival order and only the front ticket may print.
        const std::uint64_t minha = ++senha_;
        fila.push_back(minha);
        if (cv_.wait_until(l, limite, [&] { return fila.front() == minha; })) return true;
        // On timeout the ticket is withdrawn wherever it stands and all waiters are woken, because
        // removing the front ticket lets the next one proceed.
        std::erase(fila, minha);
        if (fila.empty()) filas_.erase(destino);
        cv_.notify_all();
        return false;
    }
    void sair(const std::string& destino) {
        std::lock_guard l(m_);
        auto& fila = filas_[destino];
        // Pops the front, which is the caller's ticket because only the front ticket's entrar
        // returned true. An emptied deque is erased so the map does not keep an entry for every
        // path ever used.
        if (!fila.empty()) fila.pop_front();
        if (fila.empty()) filas_.erase(destino);
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // One deque of tickets per port path. A path has an entry only while some job holds or awaits
    // its turn.
    std::map<std::string, std::deque<std::uint64_t>> filas_;
    std::uint64_t senha_ = 0;
};

FilaDasPortas& fila_das_portas() {
    static FilaDasPortas f;
    return f;
}

std::string porta_ocupada(const std::string& destino) { return "abrir " + destino + ": " + erro_do_sistema(EBUSY); }

}  // namespace

Resultado<void> imprimir_na_porta(const std::string& destino, const std::vector<std::uint8_t>& bytes,
                                  std::chrono::milliseconds espera) {
    // One deadline covers both the wait for this process's turn and the wait for the file lock, so
    // the whole wait stays within espera.
    const auto limite = std::chrono::steady_clock::now() + espera;
    if (!fila_das_portas().entrar(destino, limite)) return erro(porta_ocupada(destino));
    // Declared before the file is opened, so its destructor runs after the descriptor is closed.
    // On every return path, the next job of this process gets its turn only after this job's lock
    // is released.
    struct Sair {
        const std::string& destino;
        ~Sair() { fila_das_portas().sair(destino); }
    } sair{destino};

    // Non-blocking open so that a serial line without carrier cannot hang the open; the
    // writes themselves block as usual.
    int fd = ::open(destino.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT)
            return erro(destino +
                        " não existe. Confira se a impressora está ligada e conectada — e, no Linux, se o CUPS não "
                        "assumiu o dispositivo (nesse caso imprima pela fila, não pela porta).");
        if (e == EACCES || e == EPERM)
            return erro("sem permissão para usar " + destino +
                        ". No Linux, inclua o usuário nos grupos da porta (`sudo usermod -aG lp,dialout $USER`) e "
                        "entre na sessão de novo.");
        return erro("abrir " + destino + ": " + erro_do_sistema(e));
    }
    struct Fechar {
        int fd;
        ~Fechar() { ::close(fd); }
    } fechar{fd};

    // A port in use by a serial exchange or another program is busy until it lets go:
    // bytes of two jobs must not interleave on the printer.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (std::chrono::steady_clock::now() >= limite) return erro(porta_ocupada(destino));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // With the lock held, O_NONBLOCK is cleared so writes wait for the device. If the flags cannot
    // be read, they are left unchanged.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // Example: 600 bytes go out as 256, 256 and 88, and each chunk is followed by the pause,
    // including the last one.
    for (std::size_t inicio = 0; inicio < bytes.size(); inicio += tamanho_do_bloco) {
        std::size_t n = std::min(tamanho_do_bloco, bytes.size() - inicio);
        if (int e = escrever_tudo(fd, bytes.data() + inicio, n))
            return erro("escrever em " + destino + ": " + erro_do_sistema(e));
        // Small printer buffers overflow when fed at full speed.
        std::this_thread::sleep_for(pausa_entre_blocos);
    }
    return {};
}

namespace {

std::uint64_t nanossegundos_desde_epoca() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Creates "<prefixo><ns><sufixo>" in the temporary folder, owner-only, never following a
// link planted under that name; two jobs started in the same nanosecond get different names.
Resultado<std::filesystem::path> gravar_temporario(const char* prefixo, const char* sufixo,
                                                   const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    auto pasta = std::filesystem::temp_directory_path(ec);
    if (ec) return erro("gravar temporário: " + ec.message());
    // Example: if the name with marca 1000 already exists, O_EXCL fails with EEXIST and the next
    // try uses 1001. After 100 such retries, the error is returned.
    std::uint64_t marca = nanossegundos_desde_epoca();
    for (int tentativa = 0;; ++tentativa, ++marca) {
        auto caminho = pasta / (prefixo + std::to_string(marca) + sufixo);
        int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && tentativa < 100) continue;
            return erro("gravar temporário: " + erro_do_sistema(errno));
        }
        int e = escrever_tudo(fd, bytes.data(), bytes.size());
        // A close error is reported only when the writes succeeded, so the first failure wins. In
        // either failure case the partial file is removed.
        if (::close(fd) != 0 && e == 0) e = errno;
        if (e) {
            ::unlink(caminho.c_str());
            return erro("gravar temporário: " + erro_do_sistema(e));
        }
        return caminho;
    }
}

// Submits the job file to `lp` and removes it afterwards, whatever happened.
Resultado<void> enviar_ao_lp(const std::filesystem::path& arquivo, std::vector<std::string> argumentos) {
    argumentos.push_back(arquivo.string());
    auto r = executar_programa("lp", argumentos);
    ::unlink(arquivo.c_str());
    if (!r) return erro("não foi possível imprimir: " + r.error());
    if (!r->sucesso()) return erro("impressora recusou: " + aparar(utf8_com_substituicao(r->erro)));
    return {};
}

bool comeca_com(std::string_view s, std::string_view prefixo) { return s.substr(0, prefixo.size()) == prefixo; }

}  // namespace

bool destino_e_porta(std::string_view destino) {
    // After trimming, a destination counts as a port if it starts with '/', starts with two
    // backslashes, or its first three characters read COM in any case. For example, " com3 "
    // becomes "com3", upper-cases to "COM" and counts as a port.
    std::string d = aparar(destino);
    if (!d.empty() && d.front() == '/') return true;
    if (comeca_com(d, "\\\\")) return true;
    if (d.size() >= 3) {
        std::string maiusculas = d.substr(0, 3);
        for (auto& c : maiusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (maiusculas == "COM") return true;
    }
    return false;
}

Resultado<void> imprimir_bloqueante(std::string destino, std::vector<std::uint8_t> bytes) {
    destino = aparar(destino);
    if (destino.empty()) return erro("impressora não informada");
    if (bytes.empty()) return erro("nada para imprimir");
    if (destino_e_porta(destino)) return imprimir_na_porta(destino, bytes);
    auto arquivo = TRY(gravar_temporario("zelvio-cupom-", ".bin", bytes));
    return enviar_ao_lp(arquivo, {"-d", destino, "-o", "raw"});
}

Resultado<void> imprimir_pdf_bloqueante(std::string destino, std::vector<std::uint8_t> bytes) {
    destino = aparar(destino);
    if (destino.empty()) return erro("impressora não informada");
    // The port check comes before the empty check, so an empty PDF sent to a port is refused as a
    // port.
    if (destino_e_porta(destino))
        return erro(destino + " é uma porta de impressora térmica — o A4 precisa de uma impressora do sistema");
    if (bytes.empty()) return erro("nada para imprimir");
    auto arquivo = TRY(gravar_temporario("zelvio-a4-", ".pdf", bytes));
    return enviar_ao_lp(arquivo, {"-d", destino, "-o", "media=A4", "-o", "fit-to-page"});
}

namespace {

Resultado<Json> imprimir_bytes(const Args& a) {
    TRY_VOID(imprimir_bloqueante(a.texto(0), a.bytes(1)));
    return nullptr;
}

Resultado<Json> imprimir_pdf(const Args& a) {
    TRY_VOID(imprimir_pdf_bloqueante(a.texto(0), a.bytes(1)));
    return nullptr;
}

const Registro registro{{
    Comando{"imprimir_bytes", {{"impressora", Tipo::Texto}, {"bytes", Tipo::Bytes}}, Execucao::WorkerBloqueante,
            imprimir_bytes, "a impressão não pôde ser executada: "},
    Comando{"imprimir_pdf", {{"impressora", Tipo::Texto}, {"bytes", Tipo::Bytes}}, Execucao::WorkerBloqueante,
            imprimir_pdf, "a impressão não pôde ser executada: "},
}};

}  // namespace
}  // namespace zelvio
