#pragma once
// A child process for tests: started with an argument list, its standard output read
// line by line, killed and reaped at the end of the scope.
#include <csignal>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>
#include <regex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

extern char** environ;

namespace zelvio::teste {

class ProcessoFilho {
public:
    ProcessoFilho(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra = {}) {
        int p[2];
        if (pipe(p) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_addclose(&fa, p[0]);
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        // The extra entries first: the first of two equal names is the one a lookup finds.
        std::vector<std::string> env_txt(env_extra.begin(), env_extra.end());
        for (char** e = environ; *e; ++e) env_txt.emplace_back(*e);
        std::vector<char*> env;
        for (auto& s : env_txt) env.push_back(const_cast<char*>(s.c_str()));
        env.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(p[1]);
        fd_ = p[0];
    }
    ~ProcessoFilho() {
        if (pid_ > 0 && !terminou_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    ProcessoFilho(const ProcessoFilho&) = delete;
    ProcessoFilho& operator=(const ProcessoFilho&) = delete;

    pid_t pid() const { return pid_; }

    // One line of standard output, or nothing after `ms` milliseconds.
    std::optional<std::string> linha(int ms = 10000) {
        for (;;) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                auto l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            pollfd pf{fd_, POLLIN, 0};
            if (poll(&pf, 1, ms) <= 0) return std::nullopt;
            char b[4096];
            auto n = read(fd_, b, sizeof b);
            if (n <= 0) return std::nullopt;
            buffer_.append(b, static_cast<size_t>(n));
        }
    }

    // Exit status, waiting up to `ms`; nullopt if still running.
    std::optional<int> esperar(int ms) {
        for (int i = 0; i < ms / 10 + 1; ++i) {
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                terminou_ = true;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            usleep(10000);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool terminou_ = false;
    std::string buffer_;
};

// The address serve mode prints first, "http://127.0.0.1:<porta>/?token=<hex>": port 0
// when the line is missing or has another form (`linha` says what came instead).
struct EnderecoServido {
    int porta = 0;
    std::string token;
    std::string linha;
};

// Sends `pedido` as it is to 127.0.0.1:`porta` and answers what comes back until the
// server closes (or 10 s of silence).
inline std::string pedido_cru(int porta, const std::string& pedido) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string resposta;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pedido.size())) {
        timeval espera{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
        char b[4096];
        for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;) resposta.append(b, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return resposta;
}

inline EnderecoServido endereco_servido(ProcessoFilho& p) {
    EnderecoServido e;
    auto l = p.linha();
    if (!l) return e;
    e.linha = *l;
    std::smatch m;
    if (std::regex_match(*l, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) {
        e.porta = std::stoi(m[1]);
        e.token = m[2];
    }
    return e;
}

}  // namespace zelvio::teste
