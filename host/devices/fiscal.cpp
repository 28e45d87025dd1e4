/*
 * Runs the fiscal agent once per request and returns its first output line. Two close-on-exec
 * pipes become the agent's stdin and stdout, and the agent gets the host environment with ACBR_DIR
 * pointing at the resource folder. The command plus a line feed is written, the input is closed so
 * the agent sees end of input, and output is read until the first line feed or end of file. The
 * agent is then reaped and the line is checked for valid UTF-8. A `ColheitaPendente` guard reaps
 * the agent in the background on any early return. The "fiscal" bridge command wraps this and
 * answers the line as a JSON string.
 */
#include "devices/fiscal.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/contexto.hpp"
#include "bridge/comandos.hpp"
#include "files/texto.hpp"
#include "files/descritor.hpp"

extern char** environ;

namespace zelvio {

namespace fs = std::filesystem;

namespace {

// Turns an errno value, or the error code that posix_spawn returns, into the system's message
// text.
std::string texto_do_sistema(int codigo) { return std::system_category().message(codigo); }

struct Pipe {
    Descritor leitura, escrita;
};

Resultado<Pipe> novo_pipe() {
    int fds[2];
#if defined(__APPLE__)
    if (::pipe(fds) != 0) return erro(texto_do_sistema(errno));
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(fds, O_CLOEXEC) != 0) return erro(texto_do_sistema(errno));
#endif
    Pipe p;
    p.leitura = Descritor(fds[0]);
    p.escrita = Descritor(fds[1]);
    return p;
}

// The host's environment with ACBR_DIR replaced.
std::vector<std::string> ambiente_do_agente(const fs::path& pasta_acbr) {
    std::vector<std::string> env;
    // environ may be null. Every inherited ACBR_DIR entry is dropped, so the appended entry is the
    // only one: "ACBR_DIR=/old" is removed and "ACBR_DIR=<resources>/acbr" is added.
    for (char** e = environ; e && *e; ++e) {
        if (std::string_view(*e).starts_with("ACBR_DIR=")) continue;
        env.emplace_back(*e);
    }
    env.push_back("ACBR_DIR=" + pasta_acbr.string());
    return env;
}

// write(2) of everything, with SIGPIPE held back on this thread: an agent that already
// ended must give EPIPE here, not end the host.
int escrever_tudo(int fd, std::string_view dados) {
    sigset_t pipe_set, anterior;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // SIGPIPE stays blocked until the old mask is restored after the loop, whatever the outcome.
    pthread_sigmask(SIG_BLOCK, &pipe_set, &anterior);
    int erro_ = 0;
    std::size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0) {
            // A short write advances `feito` and loops. EINTR retries, and any other errno ends
            // the loop and is returned.
            if (errno == EINTR) continue;
            erro_ = errno;
            break;
        }
        feito += static_cast<std::size_t>(n);
    }
    if (erro_ == EPIPE) {
        // Discard the SIGPIPE now pending for this thread, unless one was already pending.
        sigset_t pendentes;
        sigpending(&pendentes);
        if (!sigismember(&anterior, SIGPIPE) && sigismember(&pendentes, SIGPIPE)) {
#if defined(__APPLE__)
            int sinal;
            sigwait(&pipe_set, &sinal);
#else
            // A zero timeout consumes the pending signal without ever blocking. On macOS, sigwait
            // is used instead; it cannot block because the signal is already known to be pending.
            const timespec zero{0, 0};
            sigtimedwait(&pipe_set, nullptr, &zero);
#endif
        }
    }
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    return erro_;
}

void aguardar(pid_t pid) {
    int estado = 0;
    // Retries only on EINTR. Any other failure ends the wait.
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
}

// On the failure paths that return before the normal wait, the agent is reaped in
// the background once it sees its pipes closed, so it never lingers as a zombie.
struct ColheitaPendente {
    pid_t pid;
    bool feita = false;
    ~ColheitaPendente() {
        // The detached thread blocks in waitpid, so the child is collected only once it exits.
        if (!feita) std::thread([p = pid] { aguardar(p); }).detach();
    }
};

}  // namespace

Resultado<std::string> fiscal_com_recursos(const fs::path& pasta_de_recursos, const std::string& comando) {
    const fs::path agente = pasta_de_recursos / caminho_relativo_do_agente;
    struct stat info {};
    if (::stat(agente.c_str(), &info) != 0) return erro("sidecar fiscal não encontrado em " + agente.string());

    auto entrada = novo_pipe();
    if (!entrada) return erro("não foi possível iniciar o sidecar: " + entrada.error());
    auto saida = novo_pipe();
    if (!saida) return erro("não foi possível iniciar o sidecar: " + saida.error());

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // In the child, the read end of `entrada` becomes stdin and the write end of `saida` becomes
    // stdout.
    posix_spawn_file_actions_adddup2(&acoes, entrada->leitura.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&acoes, saida->escrita.get(), STDOUT_FILENO);

    auto env_texto = ambiente_do_agente(pasta_de_recursos / pasta_relativa_da_acbr);
    std::vector<char*> envp;
    for (auto& e : env_texto) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programa = agente.string();
    // The agent gets its own path as argv[0] and no other arguments.
    char* argv[] = {programa.data(), nullptr};

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (rc != 0) return erro("não foi possível iniciar o sidecar: " + texto_do_sistema(rc));
    // From here on, every early return leaves the reaping to the destructor of `colheita`.
    ColheitaPendente colheita{pid};
    // The child holds its own copies; ours must go so that end of input and output is seen.
    entrada->leitura.fechar();
    saida->escrita.fechar();

    if (entrada->escrita.get() < 0) return erro("sidecar sem stdin");
    // For example, "abc" is sent as "abc\n". An agent that already exited makes this return EPIPE
    // rather than raise a signal.
    if (const int e = escrever_tudo(entrada->escrita.get(), comando + "\n"); e != 0)
        return erro("falha ao enviar o comando: " + texto_do_sistema(e));
    entrada->escrita.fechar();

    if (saida->leitura.get() < 0) return erro("sidecar sem stdout");
    std::string linha;
    bool tem_linha = false;
    std::array<char, 8192> buf;
    // Reads in 8 KiB chunks until the first line feed or end of file. Bytes after the line feed in
    // that chunk are dropped: "ok\nmore" yields "ok".
    for (;;) {
        const ssize_t n = ::read(saida->leitura.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return erro("falha ao ler a resposta: " + texto_do_sistema(errno));
        }
        if (n == 0) break;
        const std::string_view pedaco(buf.data(), static_cast<std::size_t>(n));
        if (const auto fim = pedaco.find('\n'); fim != std::string_view::npos) {
            linha.append(pedaco.substr(0, fim));
            tem_linha = true;
            break;
        }
        linha.append(pedaco);
    }
    // Our read end is closed before waiting. An agent still writing then gets a broken pipe
    // instead of blocking on a full pipe, so waitpid can return.
    saida->leitura.fechar();
    aguardar(pid);
    colheita.feita = true;

    // Output that ends without a line feed still counts as a line when it has text.
    if (!tem_linha && !linha.empty()) tem_linha = true;
    if (!tem_linha) return erro("o sidecar não respondeu");
    // A CRLF line end loses its carriage return too: "ok\r\n" gives "ok".
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (!texto::utf8_valido(linha)) return erro("falha ao ler a resposta: a resposta não é texto UTF-8 válido");
    return linha;
}

Resultado<std::string> fiscal(const std::string& comando) {
    const fs::path& recursos = contexto().pasta_de_recursos;
    if (recursos.empty()) return erro("pasta de recursos indisponível: a pasta de recursos não foi determinada");
    return fiscal_com_recursos(recursos, comando);
}

namespace {

// Runs inline. The agent's line is returned as a JSON string.
const Registro registro{{
    Comando{"fiscal", {{"comando", Tipo::Texto}}, Execucao::Inline,
            [](const Args& a) -> Resultado<Json> { return Json(TRY(fiscal(a.texto(0)))); }},
}};

}  // namespace
}  // namespace zelvio
