// Product picture store: folders, name checks, saves through ".parcial", downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include "files/download.hpp"
#include "files/imagens.hpp"
#include "security/cripto.hpp"
#include "tests/apoio.hpp"
#include "tests/http_local.hpp"

namespace zelvio {
namespace {

namespace fs = std::filesystem;
using teste::chamar;

// The tests expect the picture store at <tmp>/img once exe sets the executable's folder to tmp.
class Imagens : public testing::Test {
protected:
    teste::PastaTemporaria tmp;
    teste::ExecutavelEm exe{tmp.caminho()};
    fs::path img() const { return tmp.caminho() / "img"; }

    // Reads the whole file as bytes; a missing file gives an empty string.
    static std::string ler(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Creates the parent folders first, so tests can plant files where the store has made no
    // folder yet.
    static void escrever(const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << s;
    }
    // Listing order is not part of the contract, so both sides are compared sorted.
    static std::vector<std::string> ordenado(const Json& j) {
        auto v = j.get<std::vector<std::string>>();
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Ids are padded with zeros to 8 digits, longer ids kept whole; 0 and negative ids are refused
// with the value in the message.
TEST_F(Imagens, PastaDoProdutoComZerosAEsquerda) {
    EXPECT_EQ(*pasta_imagem_produto(7), img() / "00000007");
    EXPECT_EQ(*pasta_imagem_produto(12345678), img() / "12345678");
    EXPECT_EQ(*pasta_imagem_produto(123456789), img() / "123456789");
    EXPECT_EQ(pasta_imagem_produto(0).error(), "produto_id inválido: 0");
    EXPECT_EQ(pasta_imagem_produto(-5).error(), "produto_id inválido: -5");
    EXPECT_FALSE(fs::exists(img())) << "finding the folder creates nothing";
}

// Names are trimmed of outer spaces, Unicode ones included, then refused when they hold a
// separator of either kind, start with a dot, contain "..", are empty or hold control characters;
// the refusal quotes the name with quotes, backslashes, line breaks, control bytes and NUL
// escaped.
TEST(NomeDeArquivo, AceitaOuRecusa) {
    struct Caso {
        std::string nome;
        std::string resultado;  // accepted name, or the full refusal message
    } casos[] = {
        {"foto.png", "foto.png"},
        {" foto 1.png ", "foto 1.png"},
        {"ção ü.jpg", "ção ü.jpg"},
        {"a.b.c", "a.b.c"},
        {"\xC2\xA0x.png\xE3\x80\x80", "x.png"},  // Unicode spaces are trimmed too
        {"../x.png", "nome de arquivo recusado: \"../x.png\""},
        {"a/b.png", "nome de arquivo recusado: \"a/b.png\""},
        {"foto\\nova.png", "nome de arquivo recusado: \"foto\\\\nova.png\""},
        {".hidden.png", "nome de arquivo recusado: \".hidden.png\""},
        {" .x", "nome de arquivo recusado: \" .x\""},
        {"a..b.png", "nome de arquivo recusado: \"a..b.png\""},
        {"..", "nome de arquivo recusado: \"..\""},
        {".", "nome de arquivo recusado: \".\""},
        {"", "nome de arquivo recusado: \"\""},
        {"   ", "nome de arquivo recusado: \"   \""},
        {"/etc/passwd", "nome de arquivo recusado: \"/etc/passwd\""},
        {"a\"b\n/", "nome de arquivo recusado: \"a\\\"b\\n/\""},
        {"\t\x01/", "nome de arquivo recusado: \"\\t\\u{1}/\""},
        {std::string("x\0.png", 6), "nome de arquivo recusado: \"x\\0.png\""},
    };
    // The NUL case is built with an explicit length of 6, so the zero byte stays inside the name.
    for (const auto& c : casos) {
        const auto r = nome_de_arquivo_seguro(c.nome);
        EXPECT_EQ(r ? *r : r.error(), c.resultado) << "[" << c.nome << "]";
    }
}

TEST(PareceImagem, PelosPrimeirosBytes) {
    // com pads the signature with zeros to 12 bytes by default, so only the 11-byte PNG case tests
    // the minimum length: the signature fits, yet 11 bytes are refused.
    auto com = [](std::string inicio, std::size_t tamanho = 12) {
        inicio.resize(std::max(inicio.size(), tamanho), '\0');
        return teste::bytes(inicio);
    };
    EXPECT_TRUE(parece_imagem(com("\xFF\xD8\xFF")));
    EXPECT_FALSE(parece_imagem(com("\x89PNG\r\n\x1A\n", 11))) << "11 bytes are too few";
    EXPECT_TRUE(parece_imagem(com("\x89PNG\r\n\x1A\n")));
    EXPECT_TRUE(parece_imagem(com("GIF87a")));
    EXPECT_TRUE(parece_imagem(com("GIF89a")));
    EXPECT_FALSE(parece_imagem(com("GIF88a")));
    EXPECT_TRUE(parece_imagem(com("BM")));
    // RIFF needs WEBP at offset 8; for TIFF the byte order mark must match the 42 that follows it,
    // so MM with little-endian 42 is refused.
    EXPECT_TRUE(parece_imagem(com("RIFF\x10\x20\x30\x40WEBP")));
    EXPECT_FALSE(parece_imagem(com("RIFF\x10\x20\x30\x40WAVE")));
    EXPECT_TRUE(parece_imagem(com(std::string("II\x2A\0", 4))));
    EXPECT_TRUE(parece_imagem(com(std::string("MM\0\x2A", 4))));
    EXPECT_FALSE(parece_imagem(com(std::string("MM\x2A\0", 4))));
    EXPECT_FALSE(parece_imagem(com("<!DOCTYPE html>")));
    EXPECT_FALSE(parece_imagem({}));
}

TEST_F(Imagens, SalvaListaLeRenomeiaERemove) {
    const Json png = teste::bytes(teste::png_1x1);
    // The name is trimmed before saving, success returns null, and no ".parcial" file is left
    // behind.
    ASSERT_EQ(chamar("img_salvar", {{"produtoId", 7}, {"arquivo", " foto 1.png "}, {"bytes", png}}), Json(nullptr));
    // img_salvar accepts bytes that are no picture at all.
    ASSERT_TRUE(chamar("img_salvar", {{"produtoId", 7}, {"arquivo", "b.jpg"}, {"bytes", Json::parse("[1, 2, 3]")}}));
    EXPECT_EQ(ler(img() / "00000007" / "foto 1.png"), teste::png_1x1);
    EXPECT_FALSE(fs::exists(img() / "00000007" / "foto 1.png.parcial"));

    // Leftovers of an interrupted save, folders and links are not pictures of the product.
    escrever(img() / "00000007" / "x.png.parcial", "meio");
    fs::create_directories(img() / "00000007" / "sub");
    fs::create_symlink(img() / "00000007" / "b.jpg", img() / "00000007" / "link.jpg");
    // Only regular files are listed: the ".parcial" leftover, the subfolder and the symbolic link
    // are all left out.
    EXPECT_EQ(ordenado(*chamar("img_listar", {{"produtoId", 7}})), (std::vector<std::string>{"b.jpg", "foto 1.png"}));

    // img_ler returns the content in base64, so the bytes 1, 2, 3 come back as AQID.
    EXPECT_EQ(chamar("img_ler", {{"produtoId", 7}, {"arquivo", "b.jpg"}}), Json("AQID"));
    EXPECT_EQ(chamar("img_ler", {{"produtoId", 7}, {"arquivo", "foto 1.png"}}),
              Json(cripto::base64(teste::bytes(teste::png_1x1))));

    // Saving again under the same name replaces the content.
    ASSERT_TRUE(chamar("img_salvar", {{"produtoId", 7}, {"arquivo", "b.jpg"}, {"bytes", Json::parse("[9]")}}));
    EXPECT_EQ(chamar("img_ler", {{"produtoId", 7}, {"arquivo", "b.jpg"}}), Json("CQ=="));

    // A rename replaces a file that has the new name.
    ASSERT_EQ(chamar("img_renomear", {{"produtoId", 7}, {"de", "b.jpg"}, {"para", "foto 1.png"}}), Json(nullptr));
    EXPECT_EQ(ler(img() / "00000007" / "foto 1.png"), "\x09");
    EXPECT_FALSE(fs::exists(img() / "00000007" / "b.jpg"));
    EXPECT_EQ(chamar("img_renomear", {{"produtoId", 7}, {"de", "b.jpg"}, {"para", "c.jpg"}}).error(),
              "No such file or directory");

    ASSERT_EQ(chamar("img_remover", {{"produtoId", 7}, {"arquivo", "foto 1.png"}}), Json(nullptr));
    EXPECT_FALSE(fs::exists(img() / "00000007" / "foto 1.png"));
    // Removing a file that is not there succeeds, while reading it fails.
    EXPECT_EQ(chamar("img_remover", {{"produtoId", 7}, {"arquivo", "nunca.png"}}), Json(nullptr));
    EXPECT_EQ(chamar("img_ler", {{"produtoId", 7}, {"arquivo", "nunca.png"}}).error(), "No such file or directory");

    // Removing the product folder twice succeeds both times, and listing a product with no folder
    // gives an empty array, not an error.
    ASSERT_EQ(chamar("img_remover_produto", {{"produtoId", 7}}), Json(nullptr));
    EXPECT_FALSE(fs::exists(img() / "00000007"));
    EXPECT_EQ(chamar("img_remover_produto", {{"produtoId", 7}}), Json(nullptr));
    EXPECT_EQ(chamar("img_listar", {{"produtoId", 7}}), Json::array());
}

// Each command, on either side of a rename, returns exactly the refusal of nome_de_arquivo_seguro,
// and neither product folder is created or changed.
TEST_F(Imagens, NomesQueSaemDaPastaNaoTocamODisco) {
    escrever(img() / "00000008" / "alvo.png", "do produto 8");
    const std::string nomes[] = {"../00000008/alvo.png", "..", "../../conf.ini", "a/b.png", "x\\..\\y", ".oculto", "  "};
    for (const auto& nome : nomes) {
        const std::string esperado = nome_de_arquivo_seguro(nome).error();
        EXPECT_EQ(chamar("img_salvar", {{"produtoId", 7}, {"arquivo", nome}, {"bytes", Json::parse("[1]")}}).error(), esperado);
        EXPECT_EQ(chamar("img_ler", {{"produtoId", 7}, {"arquivo", nome}}).error(), esperado);
        EXPECT_EQ(chamar("img_remover", {{"produtoId", 7}, {"arquivo", nome}}).error(), esperado);
        EXPECT_EQ(chamar("img_renomear", {{"produtoId", 7}, {"de", "ok.png"}, {"para", nome}}).error(), esperado);
        EXPECT_EQ(chamar("img_renomear", {{"produtoId", 7}, {"de", nome}, {"para", "ok.png"}}).error(), esperado);
    }
    EXPECT_FALSE(fs::exists(img() / "00000007")) << "the name is checked before the folder is made";
    EXPECT_EQ(ler(img() / "00000008" / "alvo.png"), "do produto 8");
    // The product identifier is checked after the name.
    EXPECT_EQ(chamar("img_salvar", {{"produtoId", 0}, {"arquivo", "a.png"}, {"bytes", Json::array()}}).error(),
              "produto_id inválido: 0");
    EXPECT_EQ(chamar("img_listar", {{"produtoId", -1}}).error(), "produto_id inválido: -1");
}

// The folder blocks the final rename of the ".parcial" file with the system error, and the partial
// file must still be deleted.
TEST_F(Imagens, RenomeacaoQueFalhaApagaOParcial) {
    // The final name is taken by a folder with content: the rename fails.
    escrever(img() / "00000009" / "foto.png" / "dentro", "x");
    const auto r = chamar("img_salvar", {{"produtoId", 9}, {"arquivo", "foto.png"}, {"bytes", Json::parse("[1, 2]")}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Is a directory");
    EXPECT_FALSE(fs::exists(img() / "00000009" / "foto.png.parcial"));
}

// A regular file where the img folder should be makes both saving and listing fail with the system
// error text.
TEST_F(Imagens, PastaQueNaoPodeSerCriada) {
    escrever(img(), "um arquivo no lugar da pasta img");
    EXPECT_EQ(chamar("img_salvar", {{"produtoId", 3}, {"arquivo", "a.png"}, {"bytes", Json::parse("[1]")}}).error(),
              "Not a directory");
    EXPECT_EQ(chamar("img_produtos_com_pasta").error(), "Not a directory");
}

TEST_F(Imagens, ProdutosComPasta) {
    EXPECT_EQ(chamar("img_produtos_com_pasta"), Json::array()) << "no img folder yet";
    // Only names of exactly 8 decimal digits with a value above zero are listed: "123", "empresa",
    // "0000000a", "00000000" and the 9-digit names are not, nor is the regular file made below.
    for (const char* p : {"00000123", "00000007", "empresa", "123", "0000000a", "00000000", "123456789", "000001234"})
        fs::create_directories(img() / p);
    escrever(img() / "00000456", "um arquivo, não uma pasta");
    auto ids = chamar("img_produtos_com_pasta")->get<std::vector<std::int64_t>>();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 123}));
}

// ---- downloads ----

class Download : public Imagens {
protected:
    // Each download test gets its own server, started before the test body and stopped after it.
    teste::ServidorHttp http;
};

TEST_F(Download, BaixaESalvaUmaImagem) {
    ASSERT_EQ(chamar("img_baixar", {{"produtoId", 5}, {"arquivo", "a.png"}, {"url", http.url("/foto.png")}}), Json(nullptr));
    EXPECT_EQ(ler(img() / "00000005" / "a.png"), teste::png_1x1);
    // A redirect to another route of the same server is followed and its picture saved.
    ASSERT_TRUE(chamar("img_baixar", {{"produtoId", 5}, {"arquivo", "b.png"}, {"url", http.url("/redireciona")}}));
    EXPECT_EQ(ler(img() / "00000005" / "b.png"), teste::png_1x1);
}

TEST_F(Download, Falhas) {
    // Nothing listens on the port of a server that was just stopped.
    int porta_fechada;
    {
        // The server is destroyed at the end of this block, so its port is free and no one answers
        // there.
        teste::ServidorHttp outro;
        porta_fechada = outro.porta();
    }
    struct Caso {
        std::string url;
        // A trailing "…" means the error must start with the rest and carry some detail after it.
        std::string erro;  // exact, or the start when it ends in "…"
    } casos[] = {
        {"", "url vazia"},
        {" \t ", "url vazia"},
        {http.url("/faltando"), "HTTP 404"},
        {http.url("/pagina"), "resposta não é imagem (primeiros bytes: 3c 21 44 4f)"},
        {http.url("/curto"), "resposta não é imagem (primeiros bytes: 61 62)"},
        {http.url("/vazio"), "resposta não é imagem (primeiros bytes: )"},
        {"file:///etc/hostname", "rede: …"},
        {"javascript:alert(1)", "rede: …"},
        {http.url("/redireciona-arquivo"), "rede: …"},
        {"http://127.0.0.1:" + std::to_string(porta_fechada) + "/foto.png", "rede: …"},
        {"https://127.0.0.1:" + std::to_string(http.porta()) + "/foto.png", "rede: …"},
        {"não é endereço", "rede: …"},
    };
    for (const auto& c : casos) {
        const auto r = chamar("img_baixar", {{"produtoId", 5}, {"arquivo", "a.png"}, {"url", c.url}});
        ASSERT_FALSE(r) << c.url;
        if (c.erro.ends_with("…")) {
            // "…" is three UTF-8 bytes, so its string size is used rather than 1.
            const std::string prefixo = c.erro.substr(0, c.erro.size() - std::string("…").size());
            EXPECT_TRUE(r.error().starts_with(prefixo) && r.error().size() > prefixo.size()) << c.url << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.erro) << c.url;
        }
    }
    // None of the failures creates even the img folder.
    EXPECT_FALSE(fs::exists(img())) << "a failed download saves nothing";
}

// The download runs first: a 404 is reported despite the bad name; after a good download the name
// is checked, then the product id.
TEST_F(Download, NomeEProdutoSoSaoConferidosDepoisDoDownload) {
    EXPECT_EQ(chamar("img_baixar", {{"produtoId", 5}, {"arquivo", "../a.png"}, {"url", http.url("/faltando")}}).error(),
              "HTTP 404");
    EXPECT_EQ(chamar("img_baixar", {{"produtoId", 5}, {"arquivo", "../a.png"}, {"url", http.url("/foto.png")}}).error(),
              "nome de arquivo recusado: \"../a.png\"");
    EXPECT_EQ(chamar("img_baixar", {{"produtoId", 0}, {"arquivo", "a.png"}, {"url", http.url("/foto.png")}}).error(),
              "produto_id inválido: 0");
}

// baixar takes the time limit: /lento stalls before the headers and fails with "rede: ",
// /corpo-lento stalls in the body and fails with "corpo: ", and with 20 s the body arrives byte
// for byte.
TEST_F(Download, RespostaLentaAntesEDepoisDosCabecalhos) {
    // Short limits so the test does not wait for the real ones.
    const auto antes = baixar(http.url("/lento"), std::chrono::seconds(1));
    ASSERT_FALSE(antes);
    EXPECT_TRUE(antes.error().starts_with("rede: ")) << antes.error();
    const auto durante = baixar(http.url("/corpo-lento"), std::chrono::seconds(1));
    ASSERT_FALSE(durante);
    EXPECT_TRUE(durante.error().starts_with("corpo: ")) << durante.error();
    // With time enough, both arrive whole.
    EXPECT_EQ(baixar(http.url("/corpo-lento"), std::chrono::seconds(20)), teste::bytes(teste::png_1x1));
}

}  // namespace
}  // namespace zelvio
