// Argument decoding and dispatch through the real command table.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/comandos.hpp"
#include "bridge/despacho.hpp"
#include "tests/aninhados.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

// A command with one argument of every type, used only by these tests.
Comando todos_os_tipos() {
    // There is one argument per type, and the handler echoes each decoded value back. Indexes 0..7
    // follow this declaration order.
    return Comando{"teste_tipos",
                   {{"texto", Tipo::Texto}, {"opcional", Tipo::TextoOpcional}, {"inteiro", Tipo::Inteiro},
                    {"semSinal", Tipo::SemSinal}, {"porta", Tipo::Porta}, {"byte", Tipo::Byte},
                    {"bytes", Tipo::Bytes}, {"valores", Tipo::Valores}},
                   Execucao::Inline, [](const Args& a) -> Resultado<Json> {
                       return Json{{"texto", a.texto(0)},
                                   {"opcional", a.texto_opcional(1) ? Json(*a.texto_opcional(1)) : Json(nullptr)},
                                   {"inteiro", a.inteiro(2)}, {"semSinal", a.sem_sinal(3)}, {"porta", a.porta(4)},
                                   {"byte", a.byte(5)}, {"bytes", a.bytes(6)}, {"valores", a.json(7)}};
                   }};
}

Json validos() {
    // Each value sits at the edge of its type: the u64 maximum, 65535 for the port and 255 for the
    // byte.
    return Json{{"texto", "a"}, {"opcional", "b"}, {"inteiro", -5}, {"semSinal", 18446744073709551615ull},
                {"porta", 65535}, {"byte", 255}, {"bytes", {0, 1, 255}}, {"valores", {1, "x", nullptr}}};
}

struct CasoDeArgumento {
    const char* nome;
    const char* chave;
    Json valor;      // discarded => remove the key
    std::string erro;  // empty => accepted
};

// Each case changes or removes one key of validos(), so any error comes from that key alone.
class Decodificacao : public ::testing::TestWithParam<CasoDeArgumento> {};

TEST_P(Decodificacao, ErroExatoOuValor) {
    const auto& caso = GetParam();
    auto args = validos();
    // A discarded value marks removal, because null is itself a value some cases test.
    if (caso.valor.is_discarded())
        args.erase(caso.chave);
    else
        args[caso.chave] = caso.valor;
    auto c = todos_os_tipos();
    auto r = decodificar_argumentos(c, args);
    if (caso.erro.empty()) {
        ASSERT_TRUE(r.has_value()) << r.error();
    } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), caso.erro);
    }
}

// discarded serves as the "absent" marker, since no real JSON argument can hold it.
Json ausente() { return Json(Json::value_t::discarded); }

// The texts follow one fixed shape: "invalid args `key` for command `name`: invalid type|value: …,
// expected …". The edge numbers are one past each range: 9223372036854775808 is 2^63 for i64,
// 65536 for u16 and 256 for u8. The test names come from nome.
INSTANTIATE_TEST_SUITE_P(
    Tabela, Decodificacao,
    ::testing::Values(
        CasoDeArgumento{"validos", "texto", "a", ""},
        CasoDeArgumento{"texto_ausente", "texto", ausente(), "command teste_tipos missing required key texto"},
        CasoDeArgumento{"texto_numero", "texto", 5, "invalid args `texto` for command `teste_tipos`: invalid type: integer `5`, expected a string"},
        CasoDeArgumento{"texto_nulo", "texto", nullptr, "invalid args `texto` for command `teste_tipos`: invalid type: null, expected a string"},
        CasoDeArgumento{"opcional_ausente", "opcional", ausente(), ""},
        CasoDeArgumento{"opcional_nulo", "opcional", nullptr, ""},
        CasoDeArgumento{"opcional_bool", "opcional", true, "invalid args `opcional` for command `teste_tipos`: invalid type: boolean `true`, expected a string"},
        CasoDeArgumento{"inteiro_real", "inteiro", 1.5, "invalid args `inteiro` for command `teste_tipos`: invalid type: floating point `1.5`, expected i64"},
        CasoDeArgumento{"inteiro_grande", "inteiro", 9223372036854775808ull, "invalid args `inteiro` for command `teste_tipos`: invalid value: integer `9223372036854775808`, expected i64"},
        CasoDeArgumento{"inteiro_texto", "inteiro", "1", "invalid args `inteiro` for command `teste_tipos`: invalid type: string \"1\", expected i64"},
        CasoDeArgumento{"sem_sinal_negativo", "semSinal", -1, "invalid args `semSinal` for command `teste_tipos`: invalid value: integer `-1`, expected u64"},
        CasoDeArgumento{"porta_grande", "porta", 65536, "invalid args `porta` for command `teste_tipos`: invalid value: integer `65536`, expected u16"},
        CasoDeArgumento{"byte_grande", "byte", 256, "invalid args `byte` for command `teste_tipos`: invalid value: integer `256`, expected u8"},
        CasoDeArgumento{"bytes_objeto", "bytes", Json::object(), "invalid args `bytes` for command `teste_tipos`: invalid type: map, expected a sequence"},
        CasoDeArgumento{"bytes_elemento", "bytes", Json::array({1, 300}), "invalid args `bytes` for command `teste_tipos`: invalid value: integer `300`, expected u8"},
        CasoDeArgumento{"bytes_texto", "bytes", Json::array({"a"}), "invalid args `bytes` for command `teste_tipos`: invalid type: string \"a\", expected u8"},
        CasoDeArgumento{"valores_texto", "valores", "x", "invalid args `valores` for command `teste_tipos`: invalid type: string \"x\", expected a sequence"},
        CasoDeArgumento{"valores_nulo", "valores", nullptr, "invalid args `valores` for command `teste_tipos`: invalid type: null, expected a sequence"}),
    [](const auto& info) { return std::string(info.param.nome); });

// An absent optional text and a null one must decode to the same empty value.
TEST(Decodificacao, OpcionalAusenteENuloSaoIguais) {
    auto c = todos_os_tipos();
    auto a = validos();
    a.erase("opcional");
    auto b = validos();
    b["opcional"] = nullptr;
    auto ra = decodificar_argumentos(c, a), rb = decodificar_argumentos(c, b);
    ASSERT_TRUE(ra && rb);
    EXPECT_FALSE(ra->texto_opcional(1).has_value());
    EXPECT_FALSE(rb->texto_opcional(1).has_value());
}

// Every required key is missing, yet only texto's error appears. Decoding stops at the first
// argument that fails, in declaration order.
TEST(Decodificacao, PrimeiroArgumentoComErroEncerra) {
    auto c = todos_os_tipos();
    auto r = decodificar_argumentos(c, Json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "command teste_tipos missing required key texto");
}

// Registered once for the dispatch tests. The slow command holds its thread until
// the test releases it, so overlap is proven without timing.
std::atomic<int> bloqueantes_rodando{0};
// liberar_m, liberar_cv and liberar hold every teste_lento call until
// BloqueantesEmParaleloNaoAtrasamInline releases them.
std::mutex liberar_m;
std::condition_variable liberar_cv;
bool liberar = false;
const Registro registro{{
    todos_os_tipos(),
    Comando{"teste_lento", {}, Execucao::WorkerBloqueante, [](const Args&) -> Resultado<Json> {
                // The counter rises before the wait, so the test can see both calls running at
                // once.
                ++bloqueantes_rodando;
                std::unique_lock l(liberar_m);
                // The predicate guards against spurious wakeups. liberar is never reset, so after
                // release any later teste_lento call returns at once.
                liberar_cv.wait(l, [] { return liberar; });
                --bloqueantes_rodando;
                return Json("pronto");
            }},
    Comando{"teste_perdido", {}, Execucao::WorkerBloqueante,
            [](const Args&) -> Resultado<Json> { throw std::runtime_error("porta sumiu"); },
            "a impressão não pôde ser executada: "},
    Comando{"teste_rapido", {}, Execucao::Inline, [](const Args&) -> Resultado<Json> { return Json(1); }},
}};

TEST(Despacho, ComandoDesconhecido) {
    // This runner executes each task immediately on the calling thread.
    Despachante d([](std::function<void()> t) { t(); });
    std::promise<RespostaDeComando> p;
    d.chamar("nao_existe", Json::object(), Despachante::Origem::ThreadDaUi, [&](RespostaDeComando r) { p.set_value(r); });
    auto r = p.get_future().get();
    // An unregistered name is answered as NaoEncontrado, not as a command error.
    EXPECT_EQ(r.tipo, Resposta::NaoEncontrado);
}

TEST(Despacho, TarefaPerdidaViraErroDoComando) {
    auto r = teste::chamar("teste_perdido");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "a impressão não pôde ser executada: porta sumiu");
}

TEST(Despacho, BloqueantesEmParaleloNaoAtrasamInline) {
    // A UI thread of our own, as the window's event loop.
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> fila;
    bool parar = false;
    // Tasks run outside the lock. The loop exits only once parar is set and the queue is empty, so
    // queued tasks still run.
    std::thread ui([&] {
        for (;;) {
            std::function<void()> t;
            {
                std::unique_lock l(m);
                cv.wait(l, [&] { return parar || !fila.empty(); });
                if (fila.empty()) return;
                t = std::move(fila.front());
                fila.pop_front();
            }
            t();
        }
    });
    // The dispatcher posts its UI-thread work to this queue.
    Despachante d([&](std::function<void()> t) {
        {
            std::lock_guard l(m);
            fila.push_back(std::move(t));
        }
        cv.notify_one();
    });
    std::promise<void> p1, p2, p3;
    d.chamar("teste_lento", Json::object(), Despachante::Origem::OutraThread, [&](RespostaDeComando) { p1.set_value(); });
    d.chamar("teste_lento", Json::object(), Despachante::Origem::OutraThread, [&](RespostaDeComando) { p2.set_value(); });
    // Both slow calls run at the same time...
    while (bloqueantes_rodando.load() < 2) std::this_thread::yield();
    // ...and an inline call is answered while they still hold their threads.
    d.chamar("teste_rapido", Json::object(), Despachante::Origem::OutraThread, [&](RespostaDeComando r) {
        EXPECT_EQ(r.valor, Json(1));
        p3.set_value();
    });
    // This waits for the fast reply while both slow calls are still blocked.
    p3.get_future().get();
    // Both slow calls are still running, so the inline answer did not wait for either of them.
    EXPECT_EQ(bloqueantes_rodando.load(), 2);
    {
        // Setting liberar under the mutex means no waiter can check it and then miss the notify.
        std::lock_guard l(liberar_m);
        liberar = true;
    }
    liberar_cv.notify_all();
    // Both slow replies must arrive before the UI thread is stopped, since they may still be
    // posted to its queue.
    p1.get_future().get();
    p2.get_future().get();
    {
        std::lock_guard l(m);
        parar = true;
    }
    cv.notify_one();
    ui.join();
}

// The window's message handler reads the page's text with the same limit.
TEST(MensagemDaJanela, ArgumentoAninhadoDemaisRecebeOErroDoArgumento) {
    Despachante d([](std::function<void()> t) { t(); });
    // The promise turns the callback reply into a plain return value.
    auto responder = [&d](const std::string& mensagem) {
        std::promise<RespostaDeComando> p;
        atender_mensagem_da_janela(d, mensagem, [&p](RespostaDeComando r) { p.set_value(std::move(r)); });
        return p.get_future().get();
    };
    for (const auto& caso : teste::casos_aninhados()) {
        const auto r = responder("{\"comando\":" + Json(caso.comando).dump() + ",\"argumentos\":" + caso.corpo + "}");
        if (caso.erro.empty()) {
            EXPECT_EQ(r.tipo, Resposta::Ok) << caso.nome << ": " << r.erro;
        } else {
            EXPECT_EQ(r.tipo, Resposta::Erro) << caso.nome;
            EXPECT_EQ(r.erro, caso.erro) << caso.nome;
        }
    }
    // The 300000 levels of nesting reach far past any nesting limit. The nesting is placed in
    // "comando", as the whole message, and in an unrelated "id" field, and each case gets the
    // general refusal.
    const auto fundo = teste::listas_aninhadas(300000);
    for (const auto& mensagem : {"{\"comando\":" + fundo + "}", fundo, "{\"comando\":\"md5_hex\",\"id\":" + fundo + "}"}) {
        const auto r = responder(mensagem);
        EXPECT_EQ(r.erro, "mensagem inválida da página");
    }
    // After the over-deep messages, an ordinary call is still answered normally.
    const auto r = responder(R"({"comando":"md5_hex","argumentos":{"text":""}})");
    EXPECT_EQ(r.valor, Json("d41d8cd98f00b204e9800998ecf8427e"));
}

}  // namespace
}  // namespace zelvio
