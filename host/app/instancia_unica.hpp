#pragma once
// One running process per installation: a lock file held by the first process and a
// local socket on which later launches ask it to come forward.
#include <functional>
#include <memory>
#include <string>

namespace zelvio {

class InstanciaUnica {
public:
    enum class Papel { Primeira, Segunda };
    // `nome` keys the lock (the message-bus name of the installation identifier).
    // `ao_segundo_lancamento` runs in the first process (on its listener thread).
    static std::unique_ptr<InstanciaUnica> abrir(const std::string& nome, std::function<void()> ao_segundo_lancamento);
    ~InstanciaUnica();
    Papel papel() const { return papel_; }

private:
    InstanciaUnica() = default;
    Papel papel_ = Papel::Primeira;
    int lock_fd_ = -1;
    int socket_fd_ = -1;
    std::string caminho_socket_;
    std::function<void()> callback_;
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace zelvio
