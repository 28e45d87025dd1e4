// The real window under a private Xvfb: the embedded page loads through the custom
// scheme, talks to the host through the message handler, and a second launch of the
// same copy hands over to the first.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/apoio.hpp"
#include "tests/processo.hpp"

namespace zelvio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ler(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Lines of every "inicializacao" log the page wrote in the data folder.
std::string log_de_inicializacao(const fs::path& pasta) {
    std::string tudo;
    std::error_code ec;
    if (!fs::exists(pasta / "logs")) return tudo;
    for (auto& e : fs::recursive_directory_iterator(pasta / "logs", ec))
        if (e.path().filename().string().rfind("inicializacao", 0) == 0) tudo += ler(e.path());
    return tudo;
}

int janelas_com_titulo(const std::string& display, const std::string& titulo) {
    teste::ProcessoFilho x({"/usr/bin/xwininfo", "-root", "-tree"}, {"DISPLAY=" + display});
    int n = 0;
    while (auto l = x.linha(5000))
        if (l->find("\"" + titulo + "\"") != std::string::npos) ++n;
    x.esperar(5000);
    return n;
}

TEST(Janela, PaginaEmbutidaFalaComOHostESegundoLancamentoPassaAVez) {
    teste::ProcessoFilho xvfb({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
    auto numero = xvfb.linha(20000);
    ASSERT_TRUE(numero.has_value()) << "Xvfb não iniciou";
    const std::string display = ":" + *numero;

    teste::PastaTemporaria pasta;
    fs::copy_file(ZELVIO_BIN_DIR "/zelvio-pdv", pasta.caminho() / "zelvio-pdv");
    std::ofstream(pasta.caminho() / "implantacao.json") << R"({"api_url":"http://127.0.0.1:9","tempo_real_url":"http://127.0.0.1:9"})";
    const std::vector<std::string> env = {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + pasta.caminho().string(),
                                          "ZELVIO_IMPLANTACAO=" + (pasta.caminho() / "implantacao.json").string()};
    teste::ProcessoFilho primeira({(pasta.caminho() / "zelvio-pdv").string()}, env);

    // The page logs its start and then its start-up steps, each after awaiting a
    // command's reply: two lines prove the round trip through the message handler.
    std::string log;
    for (int i = 0; i < 600; ++i) {
        log = log_de_inicializacao(pasta.caminho());
        if (std::count(log.begin(), log.end(), '\n') >= 2) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(log.find("página iniciada v1.26.08.18-beta.8"), std::string::npos) << log;
    EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(janelas_com_titulo(display, "Zelvio GO"), 1);

    teste::ProcessoFilho segunda({(pasta.caminho() / "zelvio-pdv").string()}, env);
    EXPECT_EQ(segunda.esperar(15000), 0);
    EXPECT_FALSE(primeira.esperar(0).has_value()) << "a primeira instância terminou";
    EXPECT_EQ(janelas_com_titulo(display, "Zelvio GO"), 1);

    // A copy in another folder is another installation with its own instance.
    teste::PastaTemporaria outra;
    fs::copy_file(ZELVIO_BIN_DIR "/zelvio-pdv", outra.caminho() / "zelvio-pdv");
    teste::ProcessoFilho terceira({(outra.caminho() / "zelvio-pdv").string()}, env);
    for (int i = 0; i < 300 && janelas_com_titulo(display, "Zelvio GO") < 2; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(janelas_com_titulo(display, "Zelvio GO"), 2);
    EXPECT_FALSE(terceira.esperar(0).has_value());
}

}  // namespace
}  // namespace zelvio
