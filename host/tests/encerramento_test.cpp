// Serve mode ends cleanly on SIGINT and SIGTERM, also when started the way a script
// starts a background job (SIGINT inherited as ignored).
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/apoio.hpp"
#include "tests/processo.hpp"

namespace zelvio {
namespace {

struct Caso {
    const char* nome;
    int sinal;
    bool herdado_ignorado;
};

class Encerramento : public ::testing::TestWithParam<Caso> {};

TEST_P(Encerramento, SaiLimpoNoSinal) {
    const auto c = GetParam();
    teste::PastaTemporaria pasta;
    std::ofstream(pasta.caminho() / "implantacao.json")
        << R"({"api_url":"http://127.0.0.1:9/api","tempo_real_url":"http://127.0.0.1:9","chave_mestra":"k"})";
    // Ignored dispositions survive exec: the child starts as a background job would.
    auto anterior = c.herdado_ignorado ? std::signal(c.sinal, SIG_IGN) : SIG_DFL;
    teste::ProcessoFilho filho({ZELVIO_BIN_DIR "/zelvio-pdv", "--servir", "0"},
                               {"ZELVIO_IMPLANTACAO=" + (pasta.caminho() / "implantacao.json").string(),
                                "XDG_DATA_HOME=" + (pasta.caminho() / "dados").string()});
    if (c.herdado_ignorado) std::signal(c.sinal, anterior);
    ASSERT_GT(filho.pid(), 0);
    const auto e = teste::endereco_servido(filho);
    ASSERT_GT(e.porta, 0) << e.linha;

    ASSERT_EQ(kill(filho.pid(), c.sinal), 0);
    const auto status = filho.esperar(10000);
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
    EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Sinais, Encerramento,
                         ::testing::Values(Caso{"SIGINT", SIGINT, false}, Caso{"SIGTERM", SIGTERM, false},
                                           Caso{"SIGINT_em_segundo_plano", SIGINT, true}),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace zelvio
