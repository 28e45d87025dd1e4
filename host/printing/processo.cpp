/*
 * Runs outside programs through posix_spawnp with standard input from /dev/null and standard
 * output, and optionally standard error, sent into close-on-exec pipes. iniciar starts the child
 * and hands back only the read ends. executar_programa polls both pipes until each reaches end of
 * file and then reaps the child. rodar_listando polls standard output while checking the child
 * with WNOHANG, kills it with SIGKILL past the time limit and turns what it printed into trimmed
 * lines through parse_lines. ler_disponivel and esperar_fim are shared by both paths, and each
 * retries on EINTR.
 */
#include "printing/processo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "printing/texto.hpp"
#include "files/descritor.hpp"

// Passed to posix_spawnp, so the child gets the host's whole environment.
extern char** environ;

namespace zelvio {

namespace {

// Both ends are made close-on-exec, so the child sees them only through the dup2 file actions,
// which give the target descriptor a copy without that flag. Returns 0, or -1 with errno set.
int abrir_pipe(int fds[2]) {
#ifdef __APPLE__
    if (::pipe(fds) != 0) return -1;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return 0;
#else
    return ::pipe2(fds, O_CLOEXEC);
#endif
}

struct Filho {
    pid_t pid = -1;
    Descritor saida;  // read end of the child's standard output
    Descritor erro;   // read end of its standard error, when captured
};

// Starts the program; `capturar_erro` false sends its standard error to /dev/null.
// Answers errno on failure.
std::expected<Filho, int> iniciar(const std::string& programa, const std::vector<std::string>& argumentos,
                                  bool capturar_erro) {
    // p_erro starts at -1, so when standard error is not captured the Descritor pair built from it
    // holds -1 and Filho::erro reads as already closed.
    int p_saida[2], p_erro[2] = {-1, -1};
    if (abrir_pipe(p_saida) != 0) return std::unexpected(errno);
    Descritor saida_l(p_saida[0]), saida_e(p_saida[1]);
    // If this second pipe fails, the first pipe's ends are still held by saida_l and saida_e.
    if (capturar_erro && abrir_pipe(p_erro) != 0) return std::unexpected(errno);
    Descritor erro_l(p_erro[0]), erro_e(p_erro[1]);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // Descriptor 0 in the child is /dev/null, so a tool that reads standard input sees end of file
    // at once.
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, saida_e.get(), 1);
    if (capturar_erro)
        posix_spawn_file_actions_adddup2(&acoes, erro_e.get(), 2);
    else
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // No descriptor of the host (TEF socket, database, serial port) leaks into the tool.
    posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
#endif

    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    // The child starts with an empty signal mask and SIGPIPE at its default action, whatever the
    // host blocks or ignores.
    sigset_t vazio, padrao;
    sigemptyset(&vazio);
    sigemptyset(&padrao);
    sigaddset(&padrao, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    // Where the flag exists, every descriptor not named in the file actions is closed in the
    // child, with the same effect as closefrom above.
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&atributos, flags);
    posix_spawnattr_setsigmask(&atributos, &vazio);
    posix_spawnattr_setsigdefault(&atributos, &padrao);

    std::vector<char*> argv;
    // argv[0] is the program name as given; the pointers stay valid while programa and argumentos
    // live, and posix_spawnp does not write through them.
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int r = ::posix_spawnp(&pid, programa.c_str(), &acoes, &atributos, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    posix_spawnattr_destroy(&atributos);
    if (r != 0) return std::unexpected(r);

    // Only the read ends move into Filho; the write ends stay in the locals saida_e and erro_e of
    // this function.
    Filho f;
    f.pid = pid;
    f.saida = std::move(saida_l);
    f.erro = std::move(erro_l);
    return f;
}

// Reads what is available; false at end of file or on error.
bool ler_disponivel(int fd, std::string& destino) {
    // Reads a single chunk of at most 8192 bytes per call; the poll loops call it again while data
    // keeps arriving.
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            destino.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // Both 0 (end of file) and a real error land here, and the caller closes the descriptor in
        // either case.
        return false;
    }
}

int esperar_fim(pid_t pid) {
    int status = 0;
    // Blocks until the child ends, restarting only when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

// A child killed by a signal is not WIFEXITED, so it counts as a failure even if its output looked
// complete.
bool SaidaDeProcesso::sucesso() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Resultado<SaidaDeProcesso> executar_programa(const std::string& programa, const std::vector<std::string>& argumentos) {
    auto filho = iniciar(programa, argumentos, true);
    if (!filho) return erro(std::strerror(filho.error()));

    SaidaDeProcesso r;
    // Both pipes are read together so that a chatty tool never blocks on a full one.
    while (filho->saida.get() >= 0 || filho->erro.get() >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        // alvo[i] pairs fds[i] with its Descritor and buffer, because the array is packed; once
        // standard output has closed, fds[0] holds standard error.
        std::pair<Descritor*, std::string*> alvo[2];
        if (filho->saida.get() >= 0) { fds[n] = {filho->saida.get(), POLLIN, 0}; alvo[n++] = {&filho->saida, &r.saida}; }
        if (filho->erro.get() >= 0) { fds[n] = {filho->erro.get(), POLLIN, 0}; alvo[n++] = {&filho->erro, &r.erro}; }
        // The timeout -1 waits with no limit; any poll error other than EINTR ends the loop, and
        // the child is still reaped below.
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any revents, including POLLHUP without POLLIN, leads to a read; a read that gives
        // nothing closes that pipe and drops it from the next poll set.
        for (nfds_t i = 0; i < n; ++i)
            if (fds[i].revents && !ler_disponivel(fds[i].fd, *alvo[i].second)) alvo[i].first->fechar();
    }
    filho->saida.fechar();
    filho->erro.fechar();
    r.status = esperar_fim(filho->pid);
    return r;
}

// For example "a\r\n  b \n\n" gives {"a", "b"}: the carriage return is dropped, "  b " is trimmed
// and the empty line is skipped. Text after the last line feed still counts as a line.
std::vector<std::string> parse_lines(std::string_view texto) {
    std::vector<std::string> linhas;
    while (!texto.empty()) {
        auto fim = texto.find('\n');
        std::string_view linha = texto.substr(0, fim);
        // With no line feed left, the rest of the text is the final line and the loop ends.
        texto = fim == std::string_view::npos ? std::string_view{} : texto.substr(fim + 1);
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        std::string aparada = aparar(linha);
        if (!aparada.empty()) linhas.push_back(std::move(aparada));
    }
    return linhas;
}

std::vector<std::string> rodar_listando(const std::string& programa, const std::vector<std::string>& argumentos,
                                        std::chrono::milliseconds limite) {
    using relogio = std::chrono::steady_clock;
    // Granularity of both the WNOHANG checks and the output polling, so the time limit is enforced
    // to within about 50 ms.
    constexpr int passo_ms = 50;

    auto filho = iniciar(programa, argumentos, false);
    if (!filho) return {};
    const auto inicio = relogio::now();
    std::string saida;

    // The output is read while polling: a tool that prints more than a pipe holds would
    // otherwise block until it is killed at the time limit.
    auto ler_por = [&](int ms) {
        // Once the pipe has closed, waiting becomes a plain sleep, so the loop still paces itself
        // while the child has not yet been reaped.
        if (filho->saida.get() < 0) {
            ::usleep(static_cast<useconds_t>(ms) * 1000);
            return;
        }
        pollfd p{filho->saida.get(), POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        // A poll timeout (r == 0) leaves the pipe open; an end of file or a read error closes it.
        if (r > 0 && !ler_disponivel(filho->saida.get(), saida)) filho->saida.fechar();
    };

    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid answer 0 while the child still runs, so control falls through to
        // the time check.
        pid_t r = ::waitpid(filho->pid, &status, WNOHANG);
        if (r < 0) {
            if (errno == EINTR) continue;
            // A waitpid failure other than EINTR answers an empty listing without killing the
            // child.
            return {};
        }
        if (r == filho->pid) {
            // Ended: take the rest of the output. A grandchild that keeps the pipe open
            // cannot hold the call past the time limit.
            while (filho->saida.get() >= 0) {
                // The remaining budget shrinks each round; for example, with limite 2000 ms and
                // 1980 ms gone, resta is 20 and the next poll waits 20 ms instead of 50.
                auto resta = limite - std::chrono::duration_cast<std::chrono::milliseconds>(relogio::now() - inicio);
                if (resta.count() <= 0) break;
                ler_por(static_cast<int>(std::min<long long>(resta.count(), passo_ms)));
            }
            // Output is repaired to valid UTF-8 before splitting, so invalid bytes from the tool
            // become U+FFFD rather than reaching aparar as raw bytes.
            return parse_lines(utf8_com_substituicao(saida));
        }
        if (relogio::now() - inicio >= limite) {
            ::kill(filho->pid, SIGKILL);
            esperar_fim(filho->pid);
            return {};
        }
        ler_por(passo_ms);
    }
}

}  // namespace zelvio
