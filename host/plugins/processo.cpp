// Process plugin: exit and restart, as the page asks after an update or on "Sair".
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "app/contexto.hpp"
#include "bridge/comandos.hpp"

namespace zelvio {
namespace {

Resultado<Json> sair(const Args& a) {
    int codigo = 0;
    if (a.json(0).is_number_integer()) codigo = a.json(0).get<int>();
    if (auto& s = contexto().sair) s(codigo);
    else std::exit(codigo);
    return Json(nullptr);
}

// Replaces this process with a fresh run of the same executable and arguments.
Resultado<Json> reiniciar(const Args&) {
    auto& c = contexto();
    if (c.executavel.empty()) return erro("caminho do executável desconhecido");
    std::vector<std::string> args = c.argumentos;
    if (args.empty()) args.push_back(c.executavel.string());
    // Give the reply a moment to reach the page before the process is replaced.
    std::thread([exe = c.executavel.string(), args] {
        usleep(200 * 1000);
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        std::_Exit(1);
    }).detach();
    return Json(nullptr);
}

const Registro registro{{
    Comando{nome_de_plugin("process", "exit"), {{"code", Tipo::JsonOpcional}}, Execucao::Inline, sair},
    Comando{nome_de_plugin("process", "restart"), {}, Execucao::Inline, reiniciar},
}};

}  // namespace
}  // namespace zelvio
