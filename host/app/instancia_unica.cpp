/*
 * Keeps one running process per name: an exclusive non-blocking flock on <runtime dir>/<name>.lock
 * decides the role. The holder binds <name>.sock and runs a thread that accepts connections, reads
 * a message, calls the second-launch callback and answers one byte. A process that fails the lock
 * connects, sends a line, waits up to 2 s for the answer and returns marked Segunda. The
 * destructor stops the thread through a pipe, then closes and unlinks the socket and closes the
 * lock descriptor.
 */
#include "app/instancia_unica.hpp"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelvio {

struct InstanciaUnica::Thread {
    std::thread t;
    int parar[2] = {-1, -1};
};

namespace {

// Socket and lock live in XDG_RUNTIME_DIR, else TMPDIR, else /tmp; a variable set to an empty
// value counts as unset.
std::string pasta_de_execucao() {
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    if (r && *r) return r;
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

sockaddr_un endereco(const std::string& caminho) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied, so the zeroed struct keeps the path
    // terminated.
    std::strncpy(a.sun_path, caminho.c_str(), sizeof(a.sun_path) - 1);
    return a;
}

}  // namespace

std::unique_ptr<InstanciaUnica> InstanciaUnica::abrir(const std::string& nome, std::function<void()> ao_segundo_lancamento) {
    std::unique_ptr<InstanciaUnica> i(new InstanciaUnica());
    auto base = pasta_de_execucao() + "/" + nome;
    i->caminho_socket_ = base + ".sock";
    i->lock_fd_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (i->lock_fd_ < 0) return i;  // no lock possible: run as the only instance
    if (flock(i->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        // Another process holds the installation: ask it to come forward.
        i->papel_ = Papel::Segunda;
        // Up to 20 attempts 100 ms apart, about 2 s in all; the function returns as Segunda even
        // when no connection succeeded.
        for (int tentativa = 0; tentativa < 20; ++tentativa) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            auto a = endereco(i->caminho_socket_);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                static const char msg[] = "ativar\n";
                (void)!::write(fd, msg, sizeof msg - 1);
                char ok;
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 2000) > 0) (void)!::read(fd, &ok, 1);
                ::close(fd);
                break;
            }
            if (fd >= 0) ::close(fd);
            usleep(100 * 1000);  // the first process may still be binding its socket
        }
        return i;
    }
    ::unlink(i->caminho_socket_.c_str());
    i->socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto a = endereco(i->caminho_socket_);
    if (i->socket_fd_ < 0 || ::bind(i->socket_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(i->socket_fd_, 8) != 0)
        return i;
    i->callback_ = std::move(ao_segundo_lancamento);
    i->thread_ = std::make_unique<Thread>();
    if (::pipe2(i->thread_->parar, O_CLOEXEC) != 0) return i;
    auto* self = i.get();
    i->thread_->t = std::thread([self] {
        for (;;) {
            pollfd p[2] = {{self->socket_fd_, POLLIN, 0}, {self->thread_->parar[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            // Any event on the stop pipe ends the thread, before pending connections are served.
            if (p[1].revents) return;
            if (!(p[0].revents & POLLIN)) continue;
            int c = ::accept4(self->socket_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            char buf[16];
            pollfd pc{c, POLLIN, 0};
            // The callback runs on this listener thread; one byte is written back whether or not
            // anything was read.
            if (::poll(&pc, 1, 1000) > 0 && ::read(c, buf, sizeof buf) > 0 && self->callback_) self->callback_();
            (void)!::write(c, "1", 1);
            ::close(c);
        }
    });
    return i;
}

InstanciaUnica::~InstanciaUnica() {
    // The thread is joined before its pipe and socket are closed, since it polls both of them.
    if (thread_ && thread_->t.joinable()) {
        (void)!::write(thread_->parar[1], "x", 1);
        thread_->t.join();
    }
    if (thread_) {
        ::close(thread_->parar[0]);
        ::close(thread_->parar[1]);
    }
    if (socket_fd_ >= 0) {
        ::close(socket_fd_);
        ::unlink(caminho_socket_.c_str());
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace zelvio
