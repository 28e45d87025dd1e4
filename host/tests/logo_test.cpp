// Store logo download and reading, and opening outside links.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "files/logo.hpp"
#include "security/cripto.hpp"
#include "tests/apoio.hpp"
#include "tests/http_local.hpp"

namespace zelvio {
namespace {

namespace fs = std::filesystem;
using teste::chamar;

// tmp is declared before exe because members are built in declaration order, and exe needs
// tmp.caminho() to exist. logo() is the path where the tests expect the stored logo file under
// that folder.
class Logo : public testing::Test {
protected:
    teste::PastaTemporaria tmp;
    teste::ExecutavelEm exe{tmp.caminho()};
    teste::ServidorHttp http;
    fs::path logo() const { return tmp.caminho() / "img" / "empresa" / "logo"; }
};

TEST_F(Logo, LerAntesDeBaixarFalhaComOTextoDoSistema) {
    // With no logo stored yet, reading fails with the system's text for a missing file, not with a
    // text of the program's own.
    EXPECT_EQ(chamar("logo_ler").error(), "No such file or directory");
}

TEST_F(Logo, BaixaSubstituiELe) {
    // A successful download returns null. The served picture is then what logo_ler returns,
    // encoded as base64.
    ASSERT_EQ(chamar("logo_baixar", {{"url", http.url("/foto.png")}}), Json(nullptr));
    EXPECT_EQ(chamar("logo_ler"), Json(cripto::base64(teste::bytes(teste::png_1x1))));
    // A second download of a different picture must replace the first.
    ASSERT_EQ(chamar("logo_baixar", {{"url", http.url("/outra.gif")}}), Json(nullptr));
    EXPECT_EQ(chamar("logo_ler"), Json(cripto::base64(teste::bytes(teste::gif_pequeno))));
    // After success no ".parcial" file remains beside the logo.
    EXPECT_FALSE(fs::exists(logo().string() + ".parcial"));
    // The logo folder sits among the product folders but is not one of them.
    EXPECT_EQ(chamar("img_produtos_com_pasta"), Json::array());
}

TEST_F(Logo, DownloadQueFalhaDeixaOLogoAnterior) {
    // This first download sets the baseline that every failing call below must leave untouched.
    ASSERT_TRUE(chamar("logo_baixar", {{"url", http.url("/foto.png")}}));
    struct Caso {
        std::string url;
        std::string erro;
    } casos[] = {
        {"", "url vazia"},
        {"  ", "url vazia"},
        {http.url("/pagina"), "a resposta não é imagem"},
        {http.url("/curto"), "a resposta não é imagem"},
        {http.url("/faltando"), "HTTP 404"},
        {"file:///etc/hostname", "rede: "},
        {http.url("/redireciona-arquivo"), "rede: "},
    };
    for (const auto& c : casos) {
        const auto r = chamar("logo_baixar", {{"url", c.url}});
        ASSERT_FALSE(r) << c.url;
        EXPECT_TRUE(r.error().starts_with(c.erro)) << c.url << ": " << r.error();
        // All other cases must match the whole error text.
        if (!c.erro.ends_with(" ")) {
            EXPECT_EQ(r.error(), c.erro);
        }
    }
    // After every failure, the logo still holds the first picture.
    EXPECT_EQ(chamar("logo_ler"), Json(cripto::base64(teste::bytes(teste::png_1x1))));
}

TEST_F(Logo, RenomeacaoQueFalhaApagaOParcial) {
    // A directory, made non-empty by its subfolder, sits where the logo goes, so the final rename
    // of the partial file onto it fails.
    fs::create_directories(logo() / "ocupado");
    const auto r = chamar("logo_baixar", {{"url", http.url("/foto.png")}});
    ASSERT_FALSE(r);
    // The error is the system's text for the failed rename.
    EXPECT_EQ(r.error(), "Is a directory");
    // After the failed rename, the partial file has been deleted as well.
    EXPECT_FALSE(fs::exists(logo().string() + ".parcial"));
}

// ---- abrir_url, with a stand-in opener first in PATH that records its arguments ----

class AbrirUrl : public testing::Test {
protected:
    teste::PastaTemporaria tmp;
    // PATH is captured when the fixture is built, so TearDown can restore it for later tests.
    std::string path_antigo = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path registro = tmp.caminho() / "argumentos";

    void SetUp() override {
        const fs::path abridor = tmp.caminho() / abridor_do_sistema();
        // The script writes its argument count and then each argument, each followed by '|'. It
        // writes to a .tmp file and moves it into place, so the polling reader never sees a
        // half-written record.
        std::ofstream(abridor) << "#!/bin/sh\n"
                                  "printf '%s|' \"$#\" \"$@\" > \"" << registro.string() << ".tmp\"\n"
                                  "/bin/mv \"" << registro.string() << ".tmp\" \"" << registro.string() << "\"\n";
        // owner_all includes execute permission, which the script needs in order to run.
        fs::permissions(abridor, fs::perms::owner_all);
        // PATH now holds only the temporary folder, so the script is the only opener that can be
        // found.
        setenv("PATH", tmp.caminho().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", path_antigo.c_str(), 1); }

    std::string argumentos_recebidos() {
        // The record is polled for up to 500 × 10 ms = 5 s, because the opener may run after the
        // call has already returned.
        for (int i = 0; i < 500 && !fs::exists(registro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream f(registro);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

TEST_F(AbrirUrl, SoHttpEHttps) {
    // The scheme check is case-sensitive and allows no leading whitespace. "-h" is refused too, so
    // nothing resembling an option reaches the opener.
    const std::string recusadas[] = {"HTTPS://exemplo.com", "Http://x",  " http://x", "\thttps://x",
                                     "mailto:a@b.com",      "file:///etc/passwd", "javascript:alert(1)",
                                     "",                    "http:/x",   "-h",       "ftp://x"};
    for (const auto& url : recusadas)
        EXPECT_EQ(chamar("abrir_url", {{"url", url}}).error(), "URL inválida (só http/https)") << url;
    // A started opener would have written its record within this pause. Its absence shows that no
    // refused address launched anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(registro)) << "nothing was started";
}

TEST_F(AbrirUrl, EntregaOEnderecoComoUnicoArgumentoSemShell) {
    ASSERT_EQ(chamar("abrir_url", {{"url", "http://"}}), Json(nullptr));
    EXPECT_EQ(argumentos_recebidos(), "1|http://|");
    fs::remove(registro);
    // The address is full of shell syntax (;, &, $(), backticks, quotes). If it arrives byte for
    // byte as one argument, no shell interpreted it.
    const std::string esperta = "https://x.com/?a=1;touch pwned&b=$(id) `id` \"'";
    ASSERT_EQ(chamar("abrir_url", {{"url", esperta}}), Json(nullptr));
    EXPECT_EQ(argumentos_recebidos(), "1|" + esperta + "|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(AbrirUrl, AbridorAusente) {
    // With the script removed, PATH offers no opener, and the call reports the system's
    // missing-file text.
    fs::remove(tmp.caminho() / abridor_do_sistema());
    EXPECT_EQ(chamar("abrir_url", {{"url", "https://x"}}).error(), "No such file or directory");
}

}  // namespace
}  // namespace zelvio
