// Listing tools run with a time limit, and USB queue creation, with stand-in tools in a
// temporary PATH folder. The real CUPS listings are exercised in impressao_test.cpp.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printing/descoberta.hpp"
#include "printing/processo.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using teste::chamar;
namespace fs = std::filesystem;
using Linhas = std::vector<std::string>;

std::string ler_arquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A folder of stand-in tools put first in PATH (or alone in it) for the life of the object.
class Ferramentas {
public:
    explicit Ferramentas(bool so_elas = false) {
        bin_ = pasta_.caminho() / "bin";
        fs::create_directories(bin_);
        if (const char* p = std::getenv("PATH")) antigo_ = p;
        std::string novo = so_elas ? bin_.string() : bin_.string() + ":" + antigo_.value_or("/usr/bin:/bin");
        ::setenv("PATH", novo.c_str(), 1);
    }
    ~Ferramentas() {
        if (antigo_) ::setenv("PATH", antigo_->c_str(), 1);
    }
    // A shell script named `nome`; it runs /bin/sh by absolute path, so it works with PATH alone.
    void criar(const std::string& nome, const std::string& corpo) {
        std::ofstream(bin_ / nome) << "#!/bin/sh\n" << corpo;
        fs::permissions(bin_ / nome, fs::perms::owner_all);
    }
    fs::path pasta() const { return pasta_.caminho(); }

private:
    teste::PastaTemporaria pasta_;
    fs::path bin_;
    std::optional<std::string> antigo_;
};

TEST(ParseLines, AparaEDescartaVazias) {
    struct Caso {
        std::string texto;
        Linhas linhas;
    } casos[] = {
        {"", {}},
        {"a\nb", {"a", "b"}},
        {"  fila1  \r\n\r\n\n\tfila2\t\r\n", {"fila1", "fila2"}},
        {"só\rmeio\n", {"só\rmeio"}},
        {"\u00a0nbsp\u3000\n   \n", {"nbsp"}},
    };
    for (const auto& c : casos) EXPECT_EQ(parse_lines(c.texto), c.linhas) << c.texto;
}

TEST(RodarListando, SaidaDaFerramenta) {
    Ferramentas f;
    // An error status does not matter: what was printed is listed; standard error is not.
    f.criar("lista-com-erro", "printf 'fila_a  \\r\\n\\n  fila_b\\n\\377x\\n'; echo ruido >&2; exit 3\n");
    EXPECT_EQ(rodar_listando("lista-com-erro", {}, 8s), (Linhas{"fila_a", "fila_b", "\xEF\xBF\xBDx"}));
    // Arguments arrive one by one, untouched.
    f.criar("eco", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    EXPECT_EQ(rodar_listando("eco", {"-e", "a b", "$(id)"}, 8s), (Linhas{"[-e]", "[a b]", "[$(id)]"}));
    EXPECT_EQ(rodar_listando("ferramenta-que-nao-existe", {}, 8s), Linhas{});
}

TEST(RodarListando, SaidaMaiorQueOPipeNaoTrava) {
    // 200000 lines (well over a pipe's 64 KiB) are drained while the tool runs, so the
    // listing is complete instead of the tool blocking until it is killed.
    Ferramentas f;
    f.criar("muitas", "i=0; while [ $i -lt 4000 ]; do printf 'linha-%05d\\n' $i; i=$((i+1)); done\n");
    auto linhas = rodar_listando("muitas", {}, 8s);
    ASSERT_EQ(linhas.size(), 4000u);
    EXPECT_EQ(linhas.front(), "linha-00000");
    EXPECT_EQ(linhas.back(), "linha-03999");

    auto grandes = rodar_listando("seq", {"1", "200000"}, 8s);
    ASSERT_EQ(grandes.size(), 200000u);
    EXPECT_EQ(grandes.back(), "200000");
}

TEST(RodarListando, FerramentaTravadaEMortaNoLimite) {
    Ferramentas f;
    // Notes its process id, prints a line, then hangs.
    f.criar("trava", "echo $$ > \"$1\"; echo parcial; exec sleep 30\n");
    const auto pid_arquivo = (f.pasta() / "pid").string();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(rodar_listando("trava", {pid_arquivo}, 1000ms), Linhas{});
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 8s);
    // Killed and reaped: nothing is left running. (On a very busy machine the tool may be
    // killed before it even wrote its id; then there is nothing to look for.)
    const std::string pid = ler_arquivo(pid_arquivo);
    if (!pid.empty()) EXPECT_NE(::kill(std::stoi(pid), 0), 0);
}

TEST(DescobertaSemCups, ListasVaziasSemFerramentas) {
    Ferramentas vazio(true);
    EXPECT_EQ(chamar("list_printers"), Json::array());
    EXPECT_EQ(chamar("cups_usb"), Json::array({Json::array(), Json::array()}));
    auto r = chamar("adicionar_impressora_usb", {{"nome", "Termica"}, {"uri", "usb://x/y"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "não consegui rodar o lpadmin: No such file or directory");
}

TEST(DescobertaSemCups, CadaMetadeDoCupsUsbPorSi) {
    Ferramentas f(true);
    f.criar("lpinfo", "[ \"$*\" = '--include-schemes usb -v' ] || exit 9\n"
                      "echo 'direct usb://EPSON/TM-T20?serial=1 \"EPSON TM-T20\"'\n");
    // lpstat is missing: that half is empty, the other is still listed.
    EXPECT_EQ(chamar("cups_usb"), Json::array({Json::array({"direct usb://EPSON/TM-T20?serial=1 \"EPSON TM-T20\""}),
                                               Json::array()}));
    f.criar("lpstat", "case \"$1\" in -e) echo recibo; echo a4;; -v) echo 'device for recibo: socket://p';; esac\n");
    EXPECT_EQ(chamar("list_printers"), Json::array({"recibo", "a4"}));
    EXPECT_EQ((*chamar("cups_usb"))[1], Json::array({"device for recibo: socket://p"}));
}

TEST(AdicionarImpressoraUsb, EntradaRecusadaSemRodarNada) {
    Ferramentas f;
    const auto marca = f.pasta() / "rodou";
    f.criar("lpadmin", "touch '" + marca.string() + "'\n");
    struct Caso {
        std::string nome, uri;
    } casos[] = {
        {"", "usb://EPSON/TM"},           {"Termica 01", "usb://EPSON/TM"}, {"Térmica", "usb://EPSON/TM"},
        {"Termica.01", "usb://EPSON/TM"}, {"a/b", "usb://EPSON/TM"},        {"Termica", "USB://EPSON/TM"},
        {"Termica", "ipp://10.0.0.5/ipp"}, {"Termica", ""},                 {"Termica", " usb://EPSON/TM"},
        {"-", "usb:/x"},
    };
    for (const auto& c : casos) {
        auto r = chamar("adicionar_impressora_usb", {{"nome", c.nome}, {"uri", c.uri}});
        ASSERT_FALSE(r) << c.nome << " " << c.uri;
        EXPECT_EQ(r.error(), "impressora USB inválida") << c.nome << " " << c.uri;
    }
    EXPECT_FALSE(fs::exists(marca));
    EXPECT_TRUE(impressora_usb_valida("Termica_01", "usb://x"));
    EXPECT_TRUE(impressora_usb_valida("a-B_9", "usb://"));
}

TEST(AdicionarImpressoraUsb, ArgumentosERecusaDoLpadmin) {
    Ferramentas f;
    const auto args = f.pasta() / "args";
    f.criar("lpadmin", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() +
                           "'\n"
                           "[ -z \"$ZELVIO_TESTE_FALHAR\" ] && exit 0\n"
                           "printf '  lpadmin: Unable to copy PPD file.\\n\\n' >&2; exit 1\n");
    const std::string uri = "usb://EPSON/TM-T20?serial=1";
    ASSERT_EQ(chamar("adicionar_impressora_usb", {{"nome", "Termica_01"}, {"uri", uri}}), Json(nullptr));
    EXPECT_EQ(ler_arquivo(args), "-p\nTermica_01\n-E\n-v\n" + uri + "\n-m\ndrv:///sample.drv/generic.ppd\n");

    ::setenv("ZELVIO_TESTE_FALHAR", "1", 1);
    auto r = chamar("adicionar_impressora_usb", {{"nome", "Termica_01"}, {"uri", uri}});
    ::unsetenv("ZELVIO_TESTE_FALHAR");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "lpadmin: Unable to copy PPD file.");
}

}  // namespace
}  // namespace zelvio
