#include "app/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "app/assets.hpp"
#include "app/configuracao.hpp"
#include "app/contexto.hpp"
#include "app/identidade.hpp"
#include "app/instancia_unica.hpp"
#include "bridge/comandos.hpp"
#include "bridge/despacho.hpp"
#include "platform/plataforma.hpp"
#include "serve/servir.hpp"
#include "serve/laco.hpp"

namespace zelvio {

namespace {

std::filesystem::path caminho_do_executavel(const char* argv0) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return p;
    if (argv0) {
        auto abs = std::filesystem::absolute(argv0, ec);
        if (!ec) return abs;
    }
    return {};
}

struct Construcao {
    const char* argv0;
    std::string falha;
};

// Builds the application context: executable path, resource folder, deployment
// settings and the embedded entry document.
void* construir(void* p) {
    auto* c = static_cast<Construcao*>(p);
    auto& ctx = contexto();
    ctx.executavel = caminho_do_executavel(c->argv0);
    ctx.pasta_de_recursos = ctx.executavel.parent_path();
    auto implantacao = Implantacao::carregar(ctx.pasta_de_recursos);
    if (!implantacao) {
        c->falha = implantacao.error();
        return nullptr;
    }
    ctx.implantacao = std::move(*implantacao);
    if (!procurar_asset("/index.html")) c->falha = "os arquivos da interface não foram embutidos no executável";
    return nullptr;
}

struct Opcoes {
    bool servir = false;
    std::uint16_t porta = 0;
};

Resultado<Opcoes> ler_opcoes(int argc, char** argv) {
    Opcoes o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--servir") == 0) {
            if (i + 1 >= argc) return erro("--servir precisa de uma porta");
            char* fim = nullptr;
            long n = std::strtol(argv[++i], &fim, 10);
            if (!fim || *fim || n < 0 || n > 65535) return erro(std::string("porta inválida: ") + argv[i]);
            o.servir = true;
            o.porta = static_cast<std::uint16_t>(n);
        }
    }
    return o;
}

// SIGINT and SIGTERM end serve mode through its own loop, so the server stops and the
// process exits normally. The handler only writes the signal's number to a pipe (the
// one thing safe to do there, whichever thread it lands on); a thread reads it and asks
// the loop to end. Installing the handler also overrides SIGINT inherited as ignored,
// as a script's background job gets it.
int pipe_de_sinais[2] = {-1, -1};

extern "C" void ao_sinal_de_encerramento(int sinal) {
    const unsigned char b = static_cast<unsigned char>(sinal);
    [[maybe_unused]] auto n = write(pipe_de_sinais[1], &b, 1);
}

void esperar_encerramento(LacoDeTarefas& laco) {
    if (pipe2(pipe_de_sinais, O_CLOEXEC) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = ao_sinal_de_encerramento;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::thread([&laco] {
        unsigned char sinal = 0;
        for (;;) {
            auto n = read(pipe_de_sinais[0], &sinal, 1);
            if (n == 1) break;
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        std::fprintf(stderr, "encerrando (%s)\n", sinal == SIGINT ? "SIGINT" : "SIGTERM");
        laco.sair(0);
    }).detach();
}

int rodar_servidor(const Opcoes& o) {
    // Outlives this function: the signal thread may still hold it while the process ends.
    static LacoDeTarefas laco;
    Despachante despachante([](std::function<void()> t) { laco.postar(std::move(t)); });
    OpcoesServir os;
    os.porta = o.porta;
    if (const char* t = std::getenv("ZELVIO_SERVIR_TOKEN"); t && *t) os.token = t;
    auto servidor = ServidorLocal::abrir(os, despachante);
    if (!servidor) {
        std::fprintf(stderr, "%s\n", servidor.error().c_str());
        return 1;
    }
    auto& ctx = contexto();
    ServidorLocal* s = servidor->get();
    ctx.emitir_evento = [s](const std::string& e, const Json& d) { s->emitir(e, d); };
    ctx.sair = [](int codigo) { laco.sair(codigo); };
    esperar_encerramento(laco);
    s->iniciar();
    std::cout << s->url() << std::endl;
    int codigo = laco.rodar();
    s->parar();
    return codigo;
}

int rodar_janela() {
    auto& ctx = contexto();
    Despachante despachante([](std::function<void()> t) { plataforma::postar(std::move(t)); });
    auto instancia = InstanciaUnica::abrir(nome_dbus(ctx.identificador), [] {
        plataforma::postar([] {
            // Each request is tried even when an earlier one failed.
            for (const char* pedido : {"unminimize", "show", "set_focus"})
                (void)plataforma::pedido_de_janela(configuracao::rotulo_da_janela, pedido, Json::object());
        });
    });
    if (instancia->papel() == InstanciaUnica::Papel::Segunda) return 0;
    ctx.emitir_evento = [](const std::string& e, const Json& d) { plataforma::emitir(e, d); };
    ctx.janela = [](const std::string& r, const std::string& p, const Json& a) { return plataforma::pedido_de_janela(r, p, a); };
    ctx.sair = [](int codigo) { plataforma::sair(codigo); };
    plataforma::Janela janela{configuracao::rotulo_da_janela, configuracao::titulo_da_janela,
                              configuracao::largura_da_janela, configuracao::altura_da_janela};
    return plataforma::rodar(janela, [&despachante](std::string_view mensagem, Responder r) {
        atender_mensagem_da_janela(despachante, mensagem, std::move(r));
    });
}

}  // namespace

int run(int argc, char** argv) {
    // 1. The context is built on a thread of its own with an 8 MiB stack.
    Construcao construcao{argc > 0 ? argv[0] : nullptr, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    pthread_t t;
    if (pthread_create(&t, &attr, construir, &construcao) != 0 || pthread_join(t, nullptr) != 0) {
        std::fprintf(stderr, "falha fatal: não foi possível criar o contexto da aplicação\n");
        return 101;
    }
    pthread_attr_destroy(&attr);
    if (!construcao.falha.empty()) {
        std::fprintf(stderr, "falha fatal: não foi possível criar o contexto da aplicação: %s\n", construcao.falha.c_str());
        return 101;
    }
    auto& ctx = contexto();
    for (int i = 0; i < argc; ++i) ctx.argumentos.emplace_back(argv[i]);

    // 2. The installation identity replaces the configured identifier when known.
    ctx.identificador = configuracao::identificador;
    if (auto id = identificador_da_instalacao(configuracao::identificador, ctx.executavel)) ctx.identificador = *id;

    auto opcoes = ler_opcoes(argc, argv);
    if (!opcoes) {
        std::fprintf(stderr, "%s\n", opcoes.error().c_str());
        return 2;
    }
    if (opcoes->servir) return rodar_servidor(*opcoes);
    if (!plataforma::ha_tela()) {
        std::fprintf(stderr, "não há tela disponível; use --servir <porta> para abrir a interface no navegador\n");
        return 1;
    }
    return rodar_janela();
}

}  // namespace zelvio
