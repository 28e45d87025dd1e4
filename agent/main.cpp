// taxdoc-agent: reads one JSON request per line on standard input and writes one
// compact JSON answer per line on standard output. Never writes to standard error.
#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>

#include <unistd.h>

#include "files/texto.hpp"
#include "protocolo.hpp"

namespace {

bool escrever_tudo(const std::string& dados) {
    std::size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, dados.data() + feito, dados.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        feito += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main() {
    // A reader that went away must end the loop through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    std::string linha;
    while (std::getline(std::cin, linha)) {
        if (!zelvio::texto::utf8_valido(linha)) break;
        const auto resposta = taxdoc::responder(linha);
        if (!resposta) continue;
        // Written straight to the descriptor: nothing is buffered between answers.
        if (!escrever_tudo(*resposta + "\n")) break;
    }
    return 0;
}
