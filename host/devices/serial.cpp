/*
 * Exchanges one request and reply over a serial port, and lists candidate port devices. `trocar`
 * opens the port exclusively (flock plus TIOCEXCL), sets it to raw 19200 8N1 without flow control,
 * and discards stale buffered bytes. It then writes the whole request through poll and tcdrain and
 * collects bytes until the first end byte plus a requested number of bytes after it has arrived,
 * or until the deadline. Every wait goes through `esperar`, bounded by `espera_por_leitura`. Both
 * functions are exposed as bridge commands run on blocking workers.
 */
#include "devices/serial.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bridge/comandos.hpp"
#include "printing/texto.hpp"

namespace zelvio::serial_troca {

namespace {

using relogio = std::chrono::steady_clock;

// Closes the descriptor on every return path of `trocar`.
struct Porta {
    int fd = -1;
    ~Porta() {
        if (fd >= 0) ::close(fd);
    }
};

std::string falha(const std::string& porta, int e) { return porta + ": " + std::strerror(e); }

// 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control, raw bytes.
int configurar(int fd) {
    termios t{};
    // Returns the errno value, or 0 on success. `abrir` turns it into the port's message text.
    if (::tcgetattr(fd, &t) != 0) return errno;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at zero, read returns at once with whatever is buffered. All waiting is
    // done by poll in `esperar`.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, B19200) != 0 || ::cfsetospeed(&t, B19200) != 0) return errno;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return errno;
    return 0;
}

// Exclusive open: TIOCEXCL refuses later openers (except a privileged one), and the
// advisory lock refuses them all, so two exchanges never share a line.
Resultado<void> abrir(const std::string& porta, Porta& p) {
    // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps open, read
    // and write from blocking, so poll decides when to act.
    p.fd = ::open(porta.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0) return erro(falha(porta, errno));
    // A lock held by another opener is reported with the EBUSY message.
    if (::flock(p.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return erro(falha(porta, EBUSY));
    if (::ioctl(p.fd, TIOCEXCL) != 0) return erro(falha(porta, errno));
    if (int e = configurar(p.fd)) return erro(falha(porta, e));
    return {};
}

// Waits at most one single-wait period for the port; answers false on time-out.
std::expected<bool, int> esperar(int fd, short evento) {
    pollfd p{fd, evento, 0};
    for (;;) {
        // After an EINTR, poll restarts with the full period.
        int r = ::poll(&p, 1, static_cast<int>(espera_por_leitura.count()));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return std::unexpected(errno);
    }
}

Resultado<void> enviar(const std::string& porta, int fd, const std::vector<std::uint8_t>& pedido) {
    std::size_t enviado = 0;
    while (enviado < pedido.size()) {
        auto pronto = esperar(fd, POLLOUT);
        if (!pronto) return erro(falha(porta, pronto.error()));
        if (!*pronto) return erro(falha(porta, ETIMEDOUT));
        ssize_t n = ::write(fd, pedido.data() + enviado, pedido.size() - enviado);
        if (n < 0) {
            // EAGAIN means the output buffer filled despite POLLOUT, so the loop polls again.
            if (errno == EINTR || errno == EAGAIN) continue;
            return erro(falha(porta, errno));
        }
        enviado += static_cast<std::size_t>(n);
    }
    // Waits until every byte has actually been sent before the reply is read.
    while (::tcdrain(fd) != 0) {
        if (errno != EINTR) return erro(falha(porta, errno));
    }
    return {};
}

}  // namespace

Resultado<std::vector<std::uint8_t>> trocar(const std::string& porta, const std::vector<std::uint8_t>& pedido,
                                            std::uint8_t fim, std::uint64_t depois_do_fim,
                                            std::chrono::milliseconds timeout) {
    Porta p;
    TRY_VOID(abrir(porta, p));
    ::tcflush(p.fd, TCIOFLUSH);
    TRY_VOID(enviar(porta, p.fd, pedido));

    // The deadline counts from after the request was fully sent.
    const auto prazo = relogio::now() + timeout;
    // The end byte itself plus what follows it; saturates instead of wrapping.
    const std::uint64_t necessario = depois_do_fim == UINT64_MAX ? UINT64_MAX : depois_do_fim + 1;
    std::vector<std::uint8_t> resposta;
    std::uint8_t buf[leitura_maxima];
    for (;;) {
        // On the deadline, the bytes gathered so far are returned as a success, even when empty or
        // without the end byte.
        if (relogio::now() >= prazo) return resposta;
        auto pronto = esperar(p.fd, POLLIN);
        if (!pronto) return erro(falha(porta, pronto.error()));
        // A poll period with no input only rechecks the deadline.
        if (!*pronto) continue;
        ssize_t n = ::read(p.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return erro(falha(porta, errno));
        }
        if (n == 0) {
            // Nothing to read although the port said so (e.g. a hang-up): wait like a timed-out read.
            ::usleep(static_cast<useconds_t>(espera_por_leitura.count()) * 1000);
            continue;
        }
        resposta.insert(resposta.end(), buf, buf + n);
        // The first end byte in the whole buffer counts. With fim 0x03 and depois_do_fim 2,
        // `necessario` is 3. The reply 02 41 03 10 20 30 has the end byte at 2 with 4 bytes
        // available, so it is cut to 02 41 03 10 20.
        auto it = std::find(resposta.begin(), resposta.end(), fim);
        if (it == resposta.end()) continue;
        const std::uint64_t posicao = static_cast<std::uint64_t>(it - resposta.begin());
        const std::uint64_t disponivel = resposta.size() - posicao;
        if (disponivel >= necessario) {
            resposta.resize(static_cast<std::size_t>(posicao + necessario));
            return resposta;
        }
    }
}

// Entry names are converted by utf8_com_substituicao and then matched against the prefixes.
// Folders that cannot be opened are skipped.
std::vector<std::string> listar_portas(const std::vector<std::string>& pastas) {
    static constexpr std::string_view prefixos[] = {"cu.usb", "ttyUSB", "ttyACM", "lp"};
    std::vector<std::string> portas;
    for (const auto& pasta : pastas) {
        DIR* d = ::opendir(pasta.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            std::string nome = utf8_com_substituicao(e->d_name);
            for (auto prefixo : prefixos) {
                if (nome.starts_with(prefixo)) {
                    portas.push_back(pasta + "/" + nome);
                    break;
                }
            }
        }
        ::closedir(d);
    }
    // Results from all folders are sorted together as one list.
    std::sort(portas.begin(), portas.end());
    return portas;
}

namespace {

Resultado<Json> serial_trocar(const Args& a) {
    auto timeout = a.sem_sinal(4);
    // Waits longer than a few hundred years mean "no limit" to a caller; keep the clock sane.
    auto ms = std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(timeout, 1ULL << 50)));
    // Arguments in order: port path, request bytes, end byte, count after the end byte.
    auto r = TRY(trocar(a.texto(0), a.bytes(1), a.byte(2), a.sem_sinal(3), ms));
    return Json(r);
}

Resultado<Json> list_ports(const Args&) { return Json(listar_portas()); }

// A lost job answers its description alone.
const Registro registro{{
    Comando{"serial_trocar",
            {{"porta", Tipo::Texto},
             {"bytes", Tipo::Bytes},
             {"fim", Tipo::Byte},
             {"depoisDoFim", Tipo::SemSinal},
             {"timeoutMs", Tipo::SemSinal}},
            Execucao::WorkerBloqueante, serial_trocar, ""},
    Comando{"list_ports", {}, Execucao::WorkerBloqueante, list_ports, ""},
}};

}  // namespace
}  // namespace zelvio::serial_troca
