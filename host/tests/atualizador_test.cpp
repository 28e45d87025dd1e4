// Updater plugin: versions, the manifest, downloads verified with keys and signatures
// made by the real minisign tool, installation over a copy of an executable, and the
// whole path through serve mode.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include "app/configuracao.hpp"
#include "bridge/comandos.hpp"
#include "plugins/atualizador.hpp"
#include "tests/apoio.hpp"
#include "tests/processo.hpp"

// Passed to posix_spawnp so that children inherit this process's environment, including the PATH
// used to find minisign.
extern char** environ;

namespace zelvio {
namespace {

namespace fs = std::filesystem;
using namespace atualizador;

// The full command names of the updater plugin's operations, as the tests pass them to
// teste::chamar.
const std::string check = nome_de_plugin("updater", "check");
const std::string download = nome_de_plugin("updater", "download");
const std::string install = nome_de_plugin("updater", "install");
const std::string download_and_install = nome_de_plugin("updater", "download_and_install");

// ---- helpers ---------------------------------------------------------------------------

// Runs a program with an argument list (no shell), output discarded; its exit status.
int rodar(const std::vector<std::string>& argv) {
    // All three standard streams go to /dev/null, which keeps minisign's output out of the test
    // log and leaves it no terminal to wait on for input.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for argv[0]. A spawn that fails is reported as -1, the same value
    // an abnormal exit gives.
    int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by a signal also yields -1, so callers only compare the result with 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The default mode is 0600; the fixture passes an executable mode when it writes the fake program.
void gravar(const fs::path& p, const std::string& s, fs::perms modo = fs::perms::owner_read | fs::perms::owner_write) {
    // trunc replaces earlier content, which the tampering test relies on when it overwrites the
    // staged file; the permissions are set after writing.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
    fs::permissions(p, modo);
}

std::string base64(const std::string& s) {
    // The encoded length counts the terminating NUL that sodium_bin2base64 writes.
    std::string out(sodium_base64_ENCODED_LEN(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

// The text behind a Base64 value.
std::string ler_base64(const std::string& b) {
    // Decoded data is never longer than its Base64 text, so b.size() bytes are enough; n receives
    // the real length and the string is cut to it.
    std::string out(b.size(), '\0');
    std::size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b.data(), b.size(), nullptr, &n, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(n);
    return out;
}

// Deterministic bytes: the same seed always gives the same content, so large artefacts can be
// rebuilt without storing them.
std::string aleatorio(std::size_t n, unsigned semente) {
    std::mt19937 rng(semente);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Two key pairs made by minisign, and signatures by either of them.
class Chaves {
public:
    // Generates pairs a and b with -W, meaning no password, so later signing needs no prompt. ok_
    // becomes false if either generation fails.
    Chaves() {
        for (const char* nome : {"a", "b"})
            ok_ = ok_ && rodar({"minisign", "-G", "-W", "-p", arq(nome, ".pub"), "-s", arq(nome, ".key")}) == 0;
    }
    bool ok() const { return ok_; }
    // Base64 of the public-key file, as the deployment setting holds it.
    std::string publica(const char* nome) const { return base64(ler(arq(nome, ".pub"))); }
    // Base64 of the .minisig file text, as the manifest carries it.
    std::string assinar(const std::string& dados, const char* nome, bool legado = false) {
        // Each call writes a fresh numbered file, so its .minisig never overwrites an earlier
        // signature.
        const auto arquivo = pasta_.caminho() / ("artefato" + std::to_string(++n_));
        gravar(arquivo, dados);
        std::vector<std::string> argv{"minisign", "-S", "-s", arq(nome, ".key"), "-m", arquivo.string(),
                                      "-t", "zelvio-pdv teste"};
        // -l asks for the legacy signature form, which the updater must also accept.
        if (legado) argv.push_back("-l");
        // An empty result signals failure, and callers assert on emptiness.
        if (rodar(argv) != 0) return {};
        return base64(ler(arquivo.string() + ".minisig"));
    }

private:
    std::string arq(const char* nome, const char* ext) const { return (pasta_.caminho() / (std::string(nome) + ext)).string(); }
    teste::PastaTemporaria pasta_;
    // Initialized before the constructor body runs, so key generation is attempted only if
    // minisign -v succeeds.
    bool ok_ = rodar({"minisign", "-v"}) == 0;
    int n_ = 0;
};

// The update feed on a loopback port: the manifest and the artefacts it points to.
class Feed {
public:
    Feed() {
        // The handlers run on the server thread while tests change the content from their own
        // thread, so every access to the shared fields takes m_.
        s_.Get("/beta/latest.json", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard l(m_);
            r.status = status_;
            // Any other status is sent with no body, as the 204 and 500 cases of the check test
            // need.
            if (status_ == 200) r.set_content(manifesto_, "application/json");
        });
        s_.Get("/artefato", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard l(m_);
            r.set_content(artefato_, "application/octet-stream");
        });
        // Without Content-Length: the size is unknown until the end.
        s_.Get("/artefato-em-partes", [this](const httplib::Request&, httplib::Response& r) {
            // Copied once under the lock, so the streamed body stays consistent even if a test
            // replaces the artefact during the download.
            std::string dados;
            {
                std::lock_guard l(m_);
                dados = artefato_;
            }
            // Chunked transfer sends no Content-Length, so the updater cannot know the size in
            // advance; each piece is at most 100000 bytes.
            r.set_chunked_content_provider("application/octet-stream", [dados](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= dados.size()) {
                    sink.done();
                    return true;
                }
                auto n = std::min<std::size_t>(100000, dados.size() - offset);
                return sink.write(dados.data() + offset, n);
            });
        });
        // Binding before the thread starts means porta_ is known at once, before any request is
        // made.
        porta_ = s_.bind_to_any_port("127.0.0.1");
        t_ = std::thread([this] { s_.listen_after_bind(); });
        while (!s_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen_after_bind return, after which the thread can be joined.
    ~Feed() {
        s_.stop();
        t_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    std::string url(const std::string& caminho) const { return base() + caminho; }
    void manifesto(std::string m, int status = 200) {
        std::lock_guard l(m_);
        manifesto_ = std::move(m);
        status_ = status;
    }
    void artefato(std::string a) {
        std::lock_guard l(m_);
        artefato_ = std::move(a);
    }
    // A manifest offering `versao` at `caminho` for this platform and another one.
    std::string manifesto_para(const std::string& versao, const std::string& assinatura,
                               const std::string& caminho = "/artefato") const {
        // Another platform is listed with an entry that cannot work, so the updater has to choose
        // the entry for its own platform rather than any entry it finds.
        return Json{{"version", versao},
                    {"notes", "Correções no caixa"},
                    {"pub_date", "2026-03-02T12:00:00Z"},
                    {"platforms",
                     {{plataforma_atual(), {{"url", url(caminho)}, {"signature", assinatura}}},
                      {"windows-x86_64", {{"url", url("/outro")}, {"signature", "x"}}}}}}
            .dump();
    }

private:
    httplib::Server s_;
    std::mutex m_;
    std::string manifesto_ = "{}", artefato_;
    int status_ = 200;
    int porta_ = 0;
    std::thread t_;
};

const std::string script_antigo = "#!/bin/sh\necho antiga\n";
const std::string script_novo = "#!/bin/sh\necho nova\n";

class Atualizador : public ::testing::Test {
protected:
    // Keys are generated once for the whole suite, since each minisign run spawns a process; the
    // raw pointer lives from SetUpTestSuite to TearDownTestSuite.
    static void SetUpTestSuite() { chaves_ = new Chaves(); }
    static void TearDownTestSuite() { delete chaves_; }

    void SetUp() override {
        if (!chaves_->ok()) GTEST_SKIP() << "minisign não está instalado";
        antiga_ = contexto().implantacao;
        emitir_antigo_ = contexto().emitir_evento;
        // The base URL is given with a trailing slash here and without one in
        // SemEnderecoDoFeedOuSemChave. Both reach /beta/latest.json, and the HTTP 500 message
        // shows a single slash in the URL.
        contexto().implantacao.atualizacao_url = feed_.base() + "/";
        contexto().implantacao.atualizacao_chave_publica = chaves_->publica("a");
        // Keeps only updater events, appended under eventos_m_, which eventos() also takes when it
        // reads them.
        contexto().emitir_evento = [this](const std::string& nome, const Json& dados) {
            std::lock_guard l(eventos_m_);
            if (nome == "atualizador") eventos_.push_back(dados);
        };
        // The installed program is a shell script that prints antiga, with mode 0750, so an
        // install can be observed both by its content and by running it.
        gravar(exe(), script_antigo, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        // Called at both ends of every test, so each test starts and ends with the updater's state
        // reset.
        esquecer();
    }
    void TearDown() override {
        esquecer();
        contexto().implantacao = antiga_;
        contexto().emitir_evento = emitir_antigo_;
    }

    fs::path exe() const { return pasta_.caminho() / "zelvio-pdv"; }
    fs::path preparo() const { return arquivo_de_preparo(exe()); }
    std::vector<Json> eventos() {
        std::lock_guard l(eventos_m_);
        return eventos_;
    }
    // Publishes `artefato` signed by `chave` as version 1.26.900-beta.1.
    void publicar(const std::string& artefato, const char* chave = "a", bool legado = false) {
        feed_.artefato(artefato);
        auto assinatura = chaves_->assinar(artefato, chave, legado);
        ASSERT_FALSE(assinatura.empty());
        feed_.manifesto(feed_.manifesto_para("1.26.900-beta.1", assinatura));
    }

    static inline Chaves* chaves_ = nullptr;
    teste::PastaTemporaria pasta_;
    // Declared after pasta_, so the folder already exists when executavel_ is built from its path.
    teste::ExecutavelEm executavel_{pasta_.caminho()};
    Feed feed_;
    Implantacao antiga_;
    std::function<void(const std::string&, const Json&)> emitir_antigo_;
    std::mutex eventos_m_;
    std::vector<Json> eventos_;
};

// ---- versions --------------------------------------------------------------------------

TEST(Versoes, OrdemSemantica) {
    // Each row: a < b.
    const std::pair<const char*, const char*> menores[] = {
        {"1.26.818-beta.8", "1.26.818-beta.10"},
        {"1.26.818-beta.10", "1.26.818"},
        {"1.26.818", "1.26.900-beta.1"},
        {"1.26.900-beta.1", "1.26.900-beta.2"},
        {"1.26.900", "1.27.0"},
        {"1.99.99", "2.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-9", "1.0.0-10"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
    };
    for (auto [a, b] : menores) {
        // Each pair is checked in both directions, so comparar has to give opposite signs and not
        // just a negative value.
        auto va = ler_versao(a), vb = ler_versao(b);
        ASSERT_TRUE(va && vb) << a << " / " << b;
        EXPECT_LT(comparar(*va, *vb), 0) << a << " < " << b;
        EXPECT_GT(comparar(*vb, *va), 0) << b << " > " << a;
    }
    const std::pair<const char*, const char*> iguais[] = {
        {"1.26.818-beta.8", "1.26.818-beta.8+build.5"},
        {"v1.2.3", "1.2.3"},
        {"1.2.3+a", "1.2.3+b"},
    };
    // A leading v and build metadata after + do not change the order.
    for (auto [a, b] : iguais) EXPECT_EQ(comparar(*ler_versao(a), *ler_versao(b)), 0) << a << " = " << b;
}

TEST(Versoes, TextosInvalidos) {
    // The rejected inputs include a missing or extra part, a leading zero in a number or in a
    // numeric prerelease id, an empty id, an underscore, and a major number too large to hold. The
    // equally long numeric prerelease ids in OrdemSemantica are still accepted and compared.
    for (const char* v : {"", "1.2", "1.2.3.4", "1.02.3", "1.2.3-", "1.2.3-beta..1", "1.2.3-01", "abc", "1.2.x",
                          "1.2.3+", "1.2.3-beta_1", "-1.2.3", "99999999999999999999.0.0"}) {
        auto r = ler_versao(v);
        ASSERT_FALSE(r) << v;
        EXPECT_EQ(r.error(), "versão inválida: \"" + std::string(v) + "\"");
    }
}

// The version compiled into the program must itself parse, since check compares the manifest
// against it.
TEST(Versoes, VersaoCompiladaELida) { EXPECT_TRUE(ler_versao(configuracao::versao)); }

// ---- check -----------------------------------------------------------------------------

TEST_F(Atualizador, VerificacaoDoManifesto) {
    struct Caso {
        const char* nome;
        std::string manifesto;
        int status;
        std::string erro;  // empty: success; the version expected, or null
        const char* versao;
    };
    const auto plataforma = plataforma_atual();
    const std::string url = feed_.url("/artefato");
    // The new version is offered only for another platform, so its absence for this one is an
    // error rather than "no update".
    const Json so_outra = {{"version", "1.26.900-beta.1"},
                           {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", "x"}}}}}};
    const Json sem_assinatura = {{"version", "1.26.900-beta.1"}, {"platforms", {{plataforma, {{"url", url}}}}}};
    // The signature text is only passed through by check, which is why a short arbitrary value is
    // enough here; verification happens at download.
    Caso casos[] = {
        {"mais nova", feed_.manifesto_para("1.26.900-beta.1", "c2ln"), 200, "", "1.26.900-beta.1"},
        {"beta posterior", feed_.manifesto_para("1.26.818-beta.10", "c2ln"), 200, "", "1.26.818-beta.10"},
        {"mesma versao", feed_.manifesto_para(configuracao::versao, "c2ln"), 200, "", nullptr},
        {"mais antiga", feed_.manifesto_para("1.26.818-beta.7", "c2ln"), 200, "", nullptr},
        {"sem atualizacao (204)", "", 204, "", nullptr},
        {"sem a plataforma", so_outra.dump(), 200,
         "o manifesto de atualização não traz a versão 1.26.900-beta.1 para a plataforma " + plataforma, nullptr},
        {"sem assinatura", sem_assinatura.dump(), 200,
         "manifesto de atualização inválido: a plataforma " + plataforma + " não tem \"url\" e \"signature\"", nullptr},
        {"nao json", "<html>", 200, "manifesto de atualização inválido: não é um objeto JSON", nullptr},
        {"sem versao", R"({"platforms":{}})", 200, "manifesto de atualização inválido: falta \"version\"", nullptr},
        {"versao ruim", R"({"version":"1.2"})", 200, "manifesto de atualização inválido: versão inválida: \"1.2\"", nullptr},
        {"erro do servidor", "", 500, "falha ao verificar atualização: HTTP 500 em " + feed_.url("/beta/latest.json"), nullptr},
    };
    for (auto& c : casos) {
        SCOPED_TRACE(c.nome);
        feed_.manifesto(c.manifesto, c.status);
        // A null result covers both "no newer version" and HTTP 204, while errors must match their
        // message exactly.
        auto r = teste::chamar(check);
        if (!c.erro.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.erro);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        if (!c.versao) {
            EXPECT_TRUE(r->is_null()) << r->dump();
            continue;
        }
        // The result renames pub_date to date and adds currentVersion from the compiled setting.
        EXPECT_EQ(*r, (Json{{"version", c.versao},
                            {"currentVersion", configuracao::versao},
                            {"notes", "Correções no caixa"},
                            {"date", "2026-03-02T12:00:00Z"},
                            {"url", url},
                            {"signature", "c2ln"}}));
    }
}

TEST_F(Atualizador, SemEnderecoDoFeedOuSemChave) {
    // Without a feed address, check fails before making any request.
    contexto().implantacao.atualizacao_url.clear();
    auto r = teste::chamar(check);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "configuração de implantação ausente: \"atualizacao_url\" não está definida");

    contexto().implantacao.atualizacao_url = feed_.base();
    contexto().implantacao.atualizacao_chave_publica.clear();
    // With no public key, check still succeeds; only download needs the key, and the installed
    // file is left untouched.
    publicar(script_novo);
    ASSERT_TRUE(teste::chamar(check));
    r = teste::chamar(download);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "configuração de implantação ausente: \"atualizacao_chave_publica\" não está definida");
    EXPECT_EQ(ler(exe()), script_antigo);
}

// ---- download and install ----------------------------------------------------------------

TEST_F(Atualizador, AtualizacaoAssinadaEInstalada) {
    publicar(script_novo);
    auto r = teste::chamar(check);
    ASSERT_TRUE(r && r->is_object()) << (r ? r->dump() : r.error());

    // Called with no arguments, download uses what the last check found.
    ASSERT_TRUE(teste::chamar(download)) << "download";
    // Verified and staged beside the executable, not yet in its place.
    EXPECT_EQ(ler(exe()), script_antigo);
    EXPECT_EQ(ler(preparo()), script_novo);

    auto i = teste::chamar(install);
    ASSERT_TRUE(i) << i.error();
    EXPECT_TRUE(i->is_null());
    EXPECT_EQ(ler(exe()), script_novo);
    EXPECT_FALSE(fs::exists(preparo()));
    // The result is 0755, not the 0750 the old file had, so install sets the mode itself instead
    // of copying it.
    EXPECT_EQ(fs::status(exe()).permissions() & fs::perms::all, fs::perms(0755));

    // Running the installed script shows that the new bytes are now the program on disk.
    teste::ProcessoFilho novo({exe().string()});
    EXPECT_EQ(novo.linha(), "nova");
    EXPECT_EQ(novo.esperar(5000), 0);

    // Installing again needs a new verified download.
    auto de_novo = teste::chamar(install);
    ASSERT_FALSE(de_novo);
    EXPECT_EQ(de_novo.error(), "nenhuma atualização verificada para instalar: baixe a atualização antes");
}

TEST_F(Atualizador, AssinaturasRecusadas) {
    struct Caso {
        const char* nome;
        std::function<std::string()> assinatura;  // of what the feed serves (script_novo)
        std::string erro;
    };
    // Replaces the trusted comment in a genuine signature and leaves the rest as it is, so only
    // the global signature over the comment can reveal the change.
    auto adulterar_comentario = [&] {
        auto sig = chaves_->assinar(script_novo, "a");
        auto texto = ler_base64(sig);
        texto = std::regex_replace(texto, std::regex("trusted comment: [^\n]*"), "trusted comment: outro");
        return base64(texto);
    };
    Caso casos[] = {
        {"artefato adulterado", [&] { return chaves_->assinar(script_novo + "rm -rf ~\n", "a"); },
         "assinatura da atualização inválida: a assinatura não confere com o arquivo baixado"},
        {"legado adulterado", [&] { return chaves_->assinar(script_novo + " ", "a", true); },
         "assinatura da atualização inválida: a assinatura não confere com o arquivo baixado"},
        {"outra chave", [&] { return chaves_->assinar(script_novo, "b"); },
         "assinatura da atualização inválida: a atualização foi assinada por outra chave ("},
        {"comentario confiavel trocado", adulterar_comentario,
         "assinatura da atualização inválida: o comentário confiável não confere com a assinatura"},
        {"nao base64", [] { return std::string("%%%"); }, "assinatura da atualização inválida: não é Base64"},
        {"formato desconhecido", [] { return base64("qualquer coisa\n"); },
         "assinatura da atualização inválida: o arquivo de assinatura não está no formato minisign"},
    };
    feed_.artefato(script_novo);
    for (auto& c : casos) {
        SCOPED_TRACE(c.nome);
        eventos_.clear();
        feed_.manifesto(feed_.manifesto_para("1.26.900-beta.1", c.assinatura()));
        ASSERT_TRUE(teste::chamar(check));
        // Both entry points must refuse and leave no staged file behind, so a later install has
        // nothing to install.
        for (const auto& comando : {download, download_and_install}) {
            auto r = teste::chamar(comando);
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().starts_with(c.erro)) << r.error();
            EXPECT_EQ(ler(exe()), script_antigo);
            EXPECT_FALSE(fs::exists(preparo()));
            EXPECT_FALSE(teste::chamar(install));
        }
    }
}

TEST_F(Atualizador, AssinaturaLegadaAceita) {
    feed_.artefato(script_novo);
    auto assinatura = chaves_->assinar(script_novo, "a", true);
    // This confirms that -l really produced the legacy form before the test checks that it is
    // accepted.
    EXPECT_NE(ler_base64(assinatura).find("\nRW"), std::string::npos);  // an "Ed" signature line
    // The page may also name the artefact itself.
    auto r = teste::chamar(download_and_install, {{"url", feed_.url("/artefato")}, {"signature", assinatura}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ler(exe()), script_novo);
}

TEST_F(Atualizador, DownloadSemVerificacaoOuComArgumentoIncompleto) {
    // No check has run in this test, so download has no target.
    auto r = teste::chamar(download);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "nenhuma atualização para baixar: verifique se há versão nova antes");
    r = teste::chamar(download, {{"url", feed_.url("/artefato")}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "informe \"url\" e \"signature\" juntos para baixar uma atualização");
    // A 404 is reported with its URL, and the installed file is left as it was.
    r = teste::chamar(download, {{"url", feed_.url("/nao-existe")}, {"signature", chaves_->assinar("x", "a")}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "falha ao baixar a atualização: HTTP 404 em " + feed_.url("/nao-existe"));
    EXPECT_EQ(ler(exe()), script_antigo);
}

TEST_F(Atualizador, ArquivoPreparadoAlteradoNaoEInstalado) {
    publicar(script_novo);
    ASSERT_TRUE(teste::chamar(check));
    ASSERT_TRUE(teste::chamar(download));
    // Overwriting the staged file after verification must be caught at install time, and install
    // then deletes the staged file.
    gravar(preparo(), "#!/bin/sh\necho intrusa\n");
    auto r = teste::chamar(install);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "o arquivo da atualização mudou depois de verificado; baixe a atualização de novo");
    EXPECT_EQ(ler(exe()), script_antigo);
    EXPECT_FALSE(fs::exists(preparo()));
}

TEST_F(Atualizador, EventosDeProgressoEmOrdem) {
    // A 3 MiB artefact (3 << 20 = 3145728 bytes) arrives over many reads, so several Progress
    // events are expected on both paths.
    const std::string grande = script_novo + aleatorio(3 << 20, 7);
    for (const char* caminho : {"/artefato", "/artefato-em-partes"}) {
        SCOPED_TRACE(caminho);
        {
            std::lock_guard l(eventos_m_);
            eventos_.clear();
        }
        feed_.artefato(grande);
        auto assinatura = chaves_->assinar(grande, "a");
        auto r = teste::chamar(download, {{"url", feed_.url(caminho)}, {"signature", assinatura}});
        ASSERT_TRUE(r) << r.error();
        auto ev = eventos();
        // At least Started, two Progress events and Finished.
        ASSERT_GE(ev.size(), 4u);
        EXPECT_EQ(ev.front()["event"], "Started");
        const bool com_tamanho = std::string(caminho) == "/artefato";
        // contentLength is the size when the server sends Content-Length, and null for the chunked
        // path.
        EXPECT_EQ(ev.front()["data"]["contentLength"], com_tamanho ? Json(grande.size()) : Json(nullptr));
        EXPECT_EQ(ev.back(), (Json{{"event", "Finished"}}));
        std::size_t soma = 0;
        // Every event between the first and the last must be Progress, and their chunkLength
        // values must add up exactly to the artefact size.
        for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
            ASSERT_EQ(ev[i]["event"], "Progress") << ev[i].dump();
            auto n = ev[i]["data"]["chunkLength"].get<std::size_t>();
            EXPECT_GT(n, 0u);
            soma += n;
        }
        EXPECT_EQ(soma, grande.size());
        EXPECT_EQ(ler(preparo()), grande);
    }
}

// ---- minisign parsing ---------------------------------------------------------------------

TEST_F(Atualizador, ChavePublicaEmFormasAceitasERecusadas) {
    // The decoded .pub file is a comment line followed by the key line, so the 56 characters after
    // the first newline are the bare key line; the whole file and that line must give the same key
    // and id.
    const std::string arquivo = ler_base64(chaves_->publica("a"));
    const auto linha_da_chave = arquivo.substr(arquivo.find('\n') + 1, 56);
    auto do_arquivo = ler_chave_publica(chaves_->publica("a"));
    auto da_linha = ler_chave_publica(linha_da_chave);
    ASSERT_TRUE(do_arquivo && da_linha);
    EXPECT_EQ(do_arquivo->chave, da_linha->chave);
    EXPECT_EQ(do_arquivo->id, da_linha->id);
    EXPECT_EQ(chaves_->publica("a").size(), 152u);

    struct Caso {
        std::string chave, erro;
    } casos[] = {
        {"***", "chave pública de atualização inválida: não é Base64"},
        {base64("untrusted comment: x\nAAAA\n"), "chave pública de atualização inválida: não é uma chave minisign"},
        {base64(std::string("Xd") + std::string(40, 'k')), "chave pública de atualização inválida: não é uma chave minisign"},
    };
    for (auto& c : casos) {
        auto r = ler_chave_publica(c.chave);
        ASSERT_FALSE(r) << c.chave;
        EXPECT_EQ(r.error(), c.erro);
    }
}

// ---- serve mode, end to end -------------------------------------------------------------

TEST(AtualizadorServir, VerificaBaixaEInstalaPeloModoServir) {
    Chaves chaves;
    if (!chaves.ok()) GTEST_SKIP() << "minisign não está instalado";
    teste::PastaTemporaria pasta;
    const auto copia = pasta.caminho() / "zelvio-pdv";
    // The test works on a copy of the built binary, so installing over it leaves the build output
    // intact.
    fs::copy_file(ZELVIO_BIN_DIR "/zelvio-pdv", copia);
    // The new program is a script followed by 1 MiB of random bytes. The shell stops at exit 0,
    // and the size makes several Progress events likely.
    const std::string novo = "#!/bin/sh\necho nova\nexit 0\n" + aleatorio(1 << 20, 3);

    Feed feed;
    feed.artefato(novo);
    feed.manifesto(feed.manifesto_para("1.26.900-beta.1", chaves.assinar(novo, "a")));
    const auto implantacao = pasta.caminho() / "implantacao.json";
    // The server reads its deployment settings from this file through ZELVIO_IMPLANTACAO, not from
    // the test's in-process context.
    std::ofstream(implantacao) << Json{{"atualizacao_url", feed.base()},
                                       {"atualizacao_chave_publica", chaves.publica("a")}}.dump();

    const std::string token = "fedcba9876543210fedcba9876543210";
    // Declared before the server so that, on an early failure, the server is killed
    // (closing the stream) before the listener is joined.
    std::promise<void> aberto;
    std::string sse;
    std::thread ouvinte;
    struct Juntar {
        std::thread& t;
        ~Juntar() {
            if (t.joinable()) t.join();
        }
    } juntar{ouvinte};
    // The token given here is the one that every request below has to present.
    teste::ProcessoFilho servidor({copia.string(), "--servir", "0"},
                                  {"ZELVIO_SERVIR_TOKEN=" + token, "ZELVIO_IMPLANTACAO=" + implantacao.string()});
    const auto servido = teste::endereco_servido(servidor);
    ASSERT_GT(servido.porta, 0) << servido.linha;
    const int porta = servido.porta;
    const httplib::Headers autorizacao{{"Authorization", "Bearer " + token}};

    // The event stream is open (its cursor set) before anything is downloaded.
    ouvinte = std::thread([&] {
        httplib::Client c("127.0.0.1", porta);
        c.set_read_timeout(30, 0);
        bool avisou = false;
        c.Get("/__host/events?token=" + token,
              [&](const httplib::Response&) {
                  aberto.set_value();
                  avisou = true;
                  return true;
              },
              [&](const char* d, std::size_t n) {
                  sse.append(d, n);
                  // Returning false stops reading once Finished has appeared, so the thread ends
                  // without waiting for the read timeout.
                  return sse.find("\"Finished\"") == std::string::npos;
              });
        // If the request failed before any headers arrived, the promise is still fulfilled, so the
        // main thread does not wait the full ten seconds.
        if (!avisou) aberto.set_value();
    });
    ASSERT_EQ(aberto.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    httplib::Client c("127.0.0.1", porta);
    c.set_read_timeout(60, 0);
    auto verificacao = c.Post("/__host/plugin/updater/check", autorizacao, "{}", "application/json");
    ASSERT_TRUE(verificacao);
    ASSERT_EQ(verificacao->status, 200) << verificacao->body;
    auto v = Json::parse(verificacao->body);
    EXPECT_EQ(v["version"], "1.26.900-beta.1");
    EXPECT_EQ(v["currentVersion"], configuracao::versao);

    // With an empty body, download_and_install uses the version found by the check just before it.
    auto instalacao = c.Post("/__host/plugin/updater/download_and_install", autorizacao, "{}", "application/json");
    ASSERT_TRUE(instalacao);
    EXPECT_EQ(instalacao->status, 200) << instalacao->body;
    EXPECT_EQ(instalacao->body, "null");
    // Joined only after the install reply; the listener stops by itself once it has seen Finished.
    ouvinte.join();

    EXPECT_EQ(ler(copia), novo);
    EXPECT_EQ(fs::status(copia).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_FALSE(fs::exists(arquivo_de_preparo(copia)));

    // Started, Progress..., Finished, each as an "atualizador" event.
    std::vector<std::string> ordem;
    std::size_t soma = 0;
    // Each SSE record has the event name atualizador and a JSON envelope whose dados field holds
    // the same payload that the in-process tests see.
    std::regex dados(R"(event: atualizador\ndata: ([^\n]*)\n)");
    for (std::sregex_iterator it(sse.begin(), sse.end(), dados), fim; it != fim; ++it) {
        auto j = Json::parse((*it)[1].str());
        ASSERT_EQ(j["evento"], "atualizador");
        ordem.push_back(j["dados"]["event"]);
        if (ordem.back() == "Progress") soma += j["dados"]["data"]["chunkLength"].get<std::size_t>();
        if (ordem.back() == "Started") {
            // Here the artefact is served with Content-Length, so its size is known before the
            // download starts.
            EXPECT_EQ(j["dados"]["data"]["contentLength"], novo.size());
        }
    }
    ASSERT_GE(ordem.size(), 3u) << sse;
    EXPECT_EQ(ordem.front(), "Started");
    EXPECT_EQ(ordem.back(), "Finished");
    for (std::size_t i = 1; i + 1 < ordem.size(); ++i) EXPECT_EQ(ordem[i], "Progress");
    EXPECT_EQ(soma, novo.size());
}

}  // namespace
}  // namespace zelvio
