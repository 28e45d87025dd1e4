// Raw and PDF printing: device ports on real pty pairs, the `lp` path through a stand-in
// `lp` that records what it got, and a private real CUPS with a raw socket queue.
#include <fcntl.h>
#include <poll.h>
#ifdef __APPLE__
#include <util.h>
#else
#include <pty.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "printing/impressao.hpp"
#include "printing/processo.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using teste::chamar;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const std::string nao_existe_sufixo =
    " não existe. Confira se a impressora está ligada e conectada — e, no Linux, se o CUPS não assumiu o "
    "dispositivo (nesse caso imprima pela fila, não pela porta).";
const std::string porta_termica_sufixo = " é uma porta de impressora térmica — o A4 precisa de uma impressora do sistema";

// Builds a repeatable pattern of `n` bytes that changes from one byte to the next, e.g. index 0
// gives 3 and index 37 gives (259 + 3) % 256 = 6. Since 7 is odd, any 256 consecutive indices
// yield each byte value exactly once, so a lost, doubled or reordered byte shows up when the
// output is compared.
Bytes sequencia(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + 3) % 256);
    return b;
}

// Reads in binary mode so no byte is translated; a file that cannot be opened yields an empty
// string.
std::string ler_arquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Sets an environment variable for the life of the object.
class Ambiente {
public:
    // Saves the previous value, if any, before overwriting. Only the pointer `nome` is kept, so
    // the string it points to must outlive this object.
    Ambiente(const char* nome, const std::string& valor) : nome_(nome) {
        if (const char* v = std::getenv(nome)) antigo_ = v;
        ::setenv(nome, valor.c_str(), 1);
    }
    // Puts back the saved value, or removes the variable if it was not set before.
    ~Ambiente() {
        if (antigo_) ::setenv(nome_, antigo_->c_str(), 1);
        else ::unsetenv(nome_);
    }

private:
    const char* nome_;
    std::optional<std::string> antigo_;
};

// The table pins down what counts as a device port: surrounding blanks are ignored, and names
// under /dev/, names starting with two backslashes, and "COM" plus anything in any letter case
// (even "COMX") are ports. "CO", blank names, a single backslash and "/dev" in the middle of a
// name are queues or nothing.
TEST(DestinoEPorta, PortasEFilas) {
    struct Caso {
        const char* destino;
        bool porta;
    } casos[] = {
        {"  /dev/cu.usbserial-10  ", true}, {"/dev/usb/lp0", true}, {"\\\\servidor\\termica", true},
        {"com4", true},  {"COM10", true},  {"Com1", true},  {"COMX", true}, {"  COM3", true},
        {"CO", false},   {"Impressora_Termica", false}, {"recibo", false}, {"", false}, {"   ", false},
        {"\\x", false},  {"x/dev", false},
    };
    // The destination is quoted in the failure output so cases that differ only in blanks can be
    // told apart.
    for (const auto& c : casos) EXPECT_EQ(destino_e_porta(c.destino), c.porta) << '"' << c.destino << '"';
}

// Each case must fail with this exact text, and the cases fix the order of checks. A blank name is
// reported before empty bytes. For bytes, empty data is reported before the port is opened (see
// "/dev/null"). For PDF, a port destination is refused before the empty check (see "COM3" with no
// bytes). Tabs and non-breaking spaces count as blank.
TEST(ImprimirEntradaRuim, MensagensExatas) {
    teste::PastaTemporaria pasta;
    // Inside a fresh temporary folder, so the path surely does not exist.
    const std::string inexistente = (pasta.caminho() / "ttyUSB9").string();
    struct Caso {
        const char* comando;
        std::string impressora;
        Bytes bytes;
        std::string erro;
    } casos[] = {
        {"imprimir_bytes", "", {}, "impressora não informada"},
        {"imprimir_bytes", "   ", {}, "impressora não informada"},
        {"imprimir_bytes", "\t\u00a0 ", {1}, "impressora não informada"},
        {"imprimir_bytes", "recibo", {}, "nada para imprimir"},
        {"imprimir_bytes", "/dev/null", {}, "nada para imprimir"},
        {"imprimir_bytes", "  " + inexistente + "  ", {0x1B, 0x40}, inexistente + nao_existe_sufixo},
        // Relative to the working folder, where there is no such file.
        {"imprimir_bytes", "COM3", {1}, "COM3" + nao_existe_sufixo},
        {"imprimir_bytes", pasta.caminho().string(), {1}, "abrir " + pasta.caminho().string() + ": Is a directory"},
        {"imprimir_bytes", "/dev/full", {1, 2, 3}, "escrever em /dev/full: No space left on device"},
        {"imprimir_pdf", "", {}, "impressora não informada"},
        {"imprimir_pdf", "COM3", {}, "COM3" + porta_termica_sufixo},
        {"imprimir_pdf", "  /dev/cu.usbserial-10 ", {0x25}, "/dev/cu.usbserial-10" + porta_termica_sufixo},
        {"imprimir_pdf", "\\\\srv\\a4", {0x25}, "\\\\srv\\a4" + porta_termica_sufixo},
        {"imprimir_pdf", "recibo", {}, "nada para imprimir"},
    };
    for (const auto& c : casos) {
        auto r = chamar(c.comando, {{"impressora", c.impressora}, {"bytes", c.bytes}});
        // ASSERT rather than EXPECT, so `r.error()` below is never read on a success.
        ASSERT_FALSE(r) << c.comando << " " << c.impressora;
        EXPECT_EQ(r.error(), c.erro) << c.comando << " " << c.impressora;
    }
}

// A pty whose slave is the "printer port"; a reader thread keeps what arrives on the master.
struct PortaPty {
    int mestre = -1, escravo = -1;
    std::string caminho;
    // Each chunk as one `read` returned it, in arrival order. Chunk boundaries let tests see how
    // the writes were split.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> leituras;
    std::thread leitor;
    // The reader checks this at least every 20 ms, the poll timeout, so a stop takes effect
    // quickly.
    std::atomic<bool> parar{false};
    std::mutex m;  // guards `leituras` while the reader runs

    PortaPty() {
        char nome[256];
        // `nome` receives the slave's path, which the code under test opens as the printer port.
        if (::openpty(&mestre, &escravo, nome, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        caminho = nome;
        termios t{};
        ::tcgetattr(escravo, &t);
        ::cfmakeraw(&t);  // no newline translation: bytes pass as they are
        ::tcsetattr(escravo, TCSANOW, &t);
        // Copies whatever reaches the master into `leituras`, taking the lock for each append.
        leitor = std::thread([this] {
            char buf[4096];
            while (!parar) {
                pollfd p{mestre, POLLIN, 0};
                // A timeout or poll error just loops again, so `parar` is re-checked.
                if (::poll(&p, 1, 20) <= 0) continue;
                ssize_t n = ::read(mestre, buf, sizeof buf);
                // End of file or a read error ends the reader for good.
                if (n <= 0) break;
                std::lock_guard l(m);
                leituras.emplace_back(std::chrono::steady_clock::now(), std::string(buf, static_cast<std::size_t>(n)));
            }
        });
    }
    // The reader is joined before the descriptors are closed, so it never reads a closed fd.
    ~PortaPty() {
        parar = true;
        if (leitor.joinable()) leitor.join();
        ::close(mestre);
        ::close(escravo);
    }
    // Total bytes received so far. It takes the lock because the reader may still be appending;
    // the tests use it to see that a job has started.
    std::size_t recebidos() {
        std::lock_guard l(m);
        std::size_t n = 0;
        for (auto& l2 : leituras) n += l2.second.size();
        return n;
    }
    // Stops the reader after what was written has been read.
    std::string tudo() {
        // Gives bytes still in the pty 100 ms to be read. After the join, `leituras` can be read
        // without the lock.
        std::this_thread::sleep_for(100ms);
        parar = true;
        if (leitor.joinable()) leitor.join();
        std::string s;
        for (auto& l : leituras) s += l.second;
        return s;
    }
};

TEST(ImprimirNaPorta, BytesEmOrdemEmBlocosDe256) {
    PortaPty porta;
    const Bytes dados = sequencia(257);
    const auto inicio = std::chrono::steady_clock::now();
    // Blanks around the path check that the destination is trimmed before it is opened.
    auto r = chamar("imprimir_bytes", {{"impressora", " " + porta.caminho + " "}, {"bytes", dados}});
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json(nullptr));
    // `tudo()` runs first, so `leituras` is final before the chunk sizes are walked below.
    EXPECT_EQ(porta.tudo(), std::string(dados.begin(), dados.end()));
    // Two writes (256 + 1) with a pause after each: the reader sees the first 256 bytes
    // on their own, and the call takes at least the two pauses.
    std::vector<std::size_t> acumulado;
    // Running totals of chunk sizes: chunks of 256 and 1 give 256 and 257. If the reader had
    // merged both writes into one 257-byte chunk, 256 would not appear.
    std::size_t total = 0;
    for (auto& l : porta.leituras) acumulado.push_back(total += l.second.size());
    EXPECT_NE(std::find(acumulado.begin(), acumulado.end(), 256u), acumulado.end());
    EXPECT_GE(duracao, 2 * pausa_entre_blocos);
}

TEST(ImprimirNaPorta, PortaOcupadaEsperaAVezAteOLimite) {
    PortaPty porta;
    // This lock is on the test's own open of the slave. The code under test opens the path
    // separately, so its flock conflicts and sees the port as busy.
    ASSERT_EQ(::flock(porta.escravo, LOCK_EX | LOCK_NB), 0);
    // With a 200 ms limit and the lock never released, the call gives up with the busy error.
    auto r = imprimir_na_porta(porta.caminho, Bytes{0x1B, 0x70}, 200ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "abrir " + porta.caminho + ": Device or resource busy");
    // Let go while a job waits: the job goes out once the port is free.
    std::thread liberar([&] {
        std::this_thread::sleep_for(300ms);
        ::flock(porta.escravo, LOCK_UN);
    });
    auto esperou = chamar("imprimir_bytes", {{"impressora", porta.caminho}, {"bytes", Bytes{0x1B, 0x70}}});
    liberar.join();
    EXPECT_TRUE(esperou) << esperou.error();
    EXPECT_EQ(porta.tudo(), "\x1B\x70");
}

// Two receipts 50 ms apart to one port: the second waits for the first, neither is lost
// and their bytes never interleave.
TEST(ImprimirNaPorta, DoisTrabalhosSeguidosSaemInteirosEmOrdem) {
    PortaPty porta;
    // 1000 bytes make four blocks (256 × 3 + 232), each followed by a pause, so the first job is
    // still on the port when the second starts.
    const Bytes primeiro = sequencia(1000);  // four blocks: well over 50 ms on the port
    const Bytes segundo(300, 0x55);
    std::optional<Resultado<Json>> r1;
    // `r1` is optional because the thread assigns it only when the call returns.
    std::thread t([&] { r1 = chamar("imprimir_bytes", {{"impressora", porta.caminho}, {"bytes", primeiro}}); });
    // The second goes out while the first is on the port.
    for (int i = 0; i < 500 && porta.recebidos() == 0; ++i) std::this_thread::sleep_for(10ms);
    auto r2 = chamar("imprimir_bytes", {{"impressora", porta.caminho}, {"bytes", segundo}});
    t.join();
    ASSERT_TRUE(*r1) << r1->error();
    ASSERT_TRUE(r2) << r2.error();
    // The whole first job followed by the whole second proves ordering and that the two never
    // interleave.
    EXPECT_EQ(porta.tudo(), std::string(primeiro.begin(), primeiro.end()) + std::string(segundo.begin(), segundo.end()));
}

// A stand-in `lp` first in PATH: it records its arguments and a copy of the job file,
// then answers as the test asks (exit code and standard error from the environment).
class LpSubstituto : public ::testing::Test {
protected:
    // The script writes each argument on its own line and copies the last one, the job file,
    // because the code deletes it afterwards. It prints ZELVIO_TESTE_ERRO to standard error
    // through `%b`, so escapes like \n become real characters. It exits with ZELVIO_TESTE_CODIGO,
    // or 0 if unset.
    void SetUp() override {
        bin_ = pasta_.caminho() / "bin";
        fs::create_directories(bin_);
        std::ofstream(bin_ / "lp") << "#!/bin/sh\n"
                                      "reg=\"$ZELVIO_TESTE_REGISTRO\"\n"
                                      ": > \"$reg/args\"\n"
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$reg/args\"; ultimo=\"$a\"; done\n"
                                      "cp \"$ultimo\" \"$reg/copia\"\n"
                                      "printf '%b' \"$ZELVIO_TESTE_ERRO\" >&2\n"
                                      "printf 'request id is x-1 (1 file(s))\\n'\n"
                                      "exit \"${ZELVIO_TESTE_CODIGO:-0}\"\n";
        // Makes the script executable.
        fs::permissions(bin_ / "lp", fs::perms::owner_all);
        // Prepended, so this `lp` is found before any system one; the old PATH comes back when the
        // fixture is destroyed.
        path_.emplace("PATH", bin_.string() + ":" + std::getenv("PATH"));
        registro_.emplace("ZELVIO_TESTE_REGISTRO", pasta_.caminho().string());
    }

    std::vector<std::string> argumentos() {
        std::vector<std::string> a;
        std::istringstream in(ler_arquivo(pasta_.caminho() / "args"));
        for (std::string linha; std::getline(in, linha);) a.push_back(linha);
        return a;
    }

    teste::PastaTemporaria pasta_;
    fs::path bin_;
    // Declared after `pasta_`, so these are destroyed first and the environment is restored before
    // the folder goes away.
    std::optional<Ambiente> path_, registro_;
};

TEST_F(LpSubstituto, ArgumentosExatosSemShellEArquivoRemovido) {
    struct Caso {
        const char* comando;
        std::string destino;
        std::vector<std::string> opcoes;
        std::string padrao;
    } casos[] = {
        {"imprimir_bytes", "  recibo ", {"-o", "raw"}, R"(zelvio-cupom-[1-9][0-9]*\.bin)"},
        // Names with spaces, accents or shell syntax are one argument, passed as they are.
        {"imprimir_bytes", "fila com espaço", {"-o", "raw"}, R"(zelvio-cupom-[1-9][0-9]*\.bin)"},
        {"imprimir_bytes", "Impressão; touch x $(id)", {"-o", "raw"}, R"(zelvio-cupom-[1-9][0-9]*\.bin)"},
        {"imprimir_pdf", "Escritório A4", {"-o", "media=A4", "-o", "fit-to-page"}, R"(zelvio-a4-[1-9][0-9]*\.pdf)"},
    };
    for (const auto& c : casos) {
        const Bytes dados = sequencia(1000);
        auto r = chamar(c.comando, {{"impressora", c.destino}, {"bytes", dados}});
        ASSERT_TRUE(r) << c.destino << ": " << r.error();
        auto a = argumentos();
        // Expected layout: "-d", the destination, the options, then the job file, i.e. 3 + the
        // number of options.
        ASSERT_EQ(a.size(), 3 + c.opcoes.size()) << c.destino;
        EXPECT_EQ(a[0], "-d");
        // Only the first destination has surrounding blanks, which are trimmed. The others must
        // arrive byte for byte as given, as a single argument.
        EXPECT_EQ(a[1], std::string(c.destino == "  recibo " ? "recibo" : c.destino));
        EXPECT_EQ(std::vector<std::string>(a.begin() + 2, a.end() - 1), c.opcoes);
        const fs::path arquivo = a.back();
        // The job file must be in the system temp folder, match the name pattern, be gone after
        // the call, and have held exactly the bytes sent.
        EXPECT_EQ(arquivo.parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(std::regex_match(arquivo.filename().string(), std::regex(c.padrao))) << arquivo;
        EXPECT_FALSE(fs::exists(arquivo)) << arquivo;
        EXPECT_EQ(ler_arquivo(pasta_.caminho() / "copia"), std::string(dados.begin(), dados.end()));
    }
    // No file "x" in the working folder shows the "$(id)" / "touch x" destination was never run by
    // a shell.
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(LpSubstituto, RecusaComOErroDoLpAparado) {
    struct Caso {
        const char* codigo;
        const char* erro;
        std::string mensagem;
    } casos[] = {
        {"1", "  lp: Error - fila parada \\n\\n", "impressora recusou: lp: Error - fila parada"},
        {"1", "", "impressora recusou: "},
        {"2", "inv\\0377lido\\n", "impressora recusou: inv\xEF\xBF\xBDlido"},
    };
    // The expected message is "impressora recusou: " plus lp's standard error trimmed of
    // surrounding blanks and newlines. The exit code is 1 or 2, and empty output still yields the
    // prefix. In the last case, lp's invalid byte shows in the message as the bytes in the
    // expected string.
    for (const auto& c : casos) {
        Ambiente codigo("ZELVIO_TESTE_CODIGO", c.codigo), erro("ZELVIO_TESTE_ERRO", c.erro);
        for (const char* comando : {"imprimir_bytes", "imprimir_pdf"}) {
            auto r = chamar(comando, {{"impressora", "recibo"}, {"bytes", Bytes{1, 2}}});
            ASSERT_FALSE(r) << comando;
            EXPECT_EQ(r.error(), c.mensagem) << comando;
            // The last recorded argument is the job file path, which must be removed even when lp
            // fails.
            EXPECT_FALSE(fs::exists(argumentos().back())) << "job file left behind";
        }
    }
}

TEST_F(LpSubstituto, SemLpNoCaminho) {
    // Overrides the fixture's PATH for this test only. Starting `lp` then fails, and the system
    // error text is passed through.
    Ambiente sem_lp("PATH", pasta_.caminho().string());  // a folder with no programs
    for (const char* comando : {"imprimir_bytes", "imprimir_pdf"}) {
        auto r = chamar(comando, {{"impressora", "recibo"}, {"bytes", Bytes{1}}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "não foi possível imprimir: No such file or directory");
    }
}

// ---- real CUPS ----------------------------------------------------------------------

// A private cupsd with the raw queue "recibo" whose bytes land in a capture file
// (scripts/cups-test-env). Started once per suite; a CUPS that cannot start fails every test.
class CupsReal : public ::testing::Test {
protected:
    // Failure is recorded in `falha_` rather than asserted, so that every test reports the
    // start-up reason through SetUp.
    static void SetUpTestSuite() {
        falha_ = new std::string;
        ambiente_ = new std::map<std::string, std::string>;
        // --dono: should this process die before TearDownTestSuite, the script still stops all.
        auto r = executar_programa(std::string(ZELVIO_SOURCE_DIR) + "/scripts/cups-test-env",
                                   {"start", "--dono", std::to_string(::getpid())});
        if (!r) {
            *falha_ = "cups-test-env did not start: " + r.error();
            return;
        }
        if (!r->sucesso()) {
            *falha_ = "cups-test-env start failed:\n" + r->erro;
            return;
        }
        // Takes each "export K=V" line. For "export CUPS_SERVER=/x/sock", the key runs from index
        // 7, just past "export ", up to '=', giving "CUPS_SERVER"; the value is everything after
        // '='.
        std::istringstream in(r->saida);
        for (std::string linha; std::getline(in, linha);) {
            if (!linha.starts_with("export ")) continue;
            auto igual = linha.find('=');
            (*ambiente_)[linha.substr(7, igual - 7)] = linha.substr(igual + 1);
        }
        // Each Ambiente keeps a pointer to its map key's text. A std::list never moves its
        // elements, and the map must outlive the list, which is why TearDown clears `antigos_`
        // before deleting `ambiente_`.
        for (const auto& [k, v] : *ambiente_) antigos_.emplace_back(k.c_str(), v);
        // Fixes lp's language, so the exact error text compared in the tests matches.
        antigos_.emplace_back("LC_ALL", "C");  // lp's messages in their original wording
        // Both variables are needed: one points lp at the private server, the other locates the
        // capture file.
        if (!ambiente_->contains("CUPS_SERVER") || !ambiente_->contains("ZELVIO_CUPS_CAPTURA"))
            *falha_ = "cups-test-env printed no CUPS_SERVER/ZELVIO_CUPS_CAPTURA:\n" + r->saida;
    }
    static void TearDownTestSuite() {
        // The server is stopped only if its folder was reported; the stop result is not checked.
        if (ambiente_ && ambiente_->contains("ZELVIO_CUPS_DIR"))
            executar_programa(std::string(ZELVIO_SOURCE_DIR) + "/scripts/cups-test-env",
                              {"stop", ambiente_->at("ZELVIO_CUPS_DIR")});
        // Restores the environment while the map keys it points to still exist.
        antigos_.clear();
        delete ambiente_;
        delete falha_;
        ambiente_ = nullptr;
        falha_ = nullptr;
    }
    // Every test fails here with the recorded start-up message if the private CUPS is not running.
    void SetUp() override { ASSERT_TRUE(falha_->empty()) << *falha_; }

    static fs::path captura() { return ambiente_->at("ZELVIO_CUPS_CAPTURA"); }

    // What the queue delivers after `antes` bytes were already captured, once `n` bytes
    // have arrived and the connection has settled (or 20 s passed).
    static std::string esperar_captura(std::size_t antes, std::size_t n) {
        // Waits until the capture holds at least `antes + n` bytes, polling every 50 ms, up to a
        // 20 s deadline.
        const auto limite = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < limite) {
            std::error_code ec;
            if (fs::file_size(captura(), ec) >= antes + n) break;
            std::this_thread::sleep_for(50ms);
        }
        // The extra 300 ms lets trailing or duplicated bytes arrive, so they fail the comparison.
        std::this_thread::sleep_for(300ms);  // anything extra would show up now
        // The capture file grows across the whole suite, so only bytes past `antes` belong to this
        // test.
        return ler_arquivo(captura()).substr(antes);
    }

    static inline std::string* falha_ = nullptr;
    static inline std::map<std::string, std::string>* ambiente_ = nullptr;
    static inline std::list<Ambiente> antigos_;
};

TEST_F(CupsReal, FilaRawEntregaExatamenteOsBytes) {
    Bytes dados;
    // Twenty rounds of 0 to 255 give 5120 bytes, covering every byte value through the real raw
    // queue.
    for (int volta = 0; volta < 20; ++volta)
        for (int b = 0; b < 256; ++b) dados.push_back(static_cast<std::uint8_t>(b));  // every byte value, \n and \r too
    // Recorded before printing because earlier tests already wrote to the shared capture.
    const auto antes = fs::file_size(captura());
    auto r = chamar("imprimir_bytes", {{"impressora", " recibo "}, {"bytes", dados}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json(nullptr));
    EXPECT_EQ(esperar_captura(antes, dados.size()), std::string(dados.begin(), dados.end()));
}

TEST_F(CupsReal, PdfPelaFila) {
    // A minimal PDF body. The raw queue must pass it through unchanged, so the capture must equal
    // it exactly.
    const std::string pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
    const auto antes = fs::file_size(captura());
    auto r = chamar("imprimir_pdf", {{"impressora", "recibo"}, {"bytes", Bytes(pdf.begin(), pdf.end())}});
    ASSERT_TRUE(r) << r.error();
    // The raw queue passes the document through untouched.
    EXPECT_EQ(esperar_captura(antes, pdf.size()), pdf);
}

TEST_F(CupsReal, FilaInexistenteRecusada) {
    // None of these names is a queue on the private server. Names with spaces, accents or shell
    // syntax get lp's ordinary "does not exist" refusal, and the listing afterwards shows "recibo"
    // still exists, so "; lpadmin -x recibo" ran nothing.
    for (const char* fila : {"nao_existe", "fila com espaço", "Impressão", "recibo; lpadmin -x recibo"}) {
        for (const char* comando : {"imprimir_bytes", "imprimir_pdf"}) {
            auto r = chamar(comando, {{"impressora", fila}, {"bytes", Bytes{0x1B, 0x40}}});
            ASSERT_FALSE(r) << fila;
            EXPECT_EQ(r.error(), "impressora recusou: lp: Error - The printer or class does not exist.") << fila;
        }
    }
    auto filas = chamar("list_printers");
    ASSERT_TRUE(filas);
    EXPECT_NE(std::find(filas->begin(), filas->end(), Json("recibo")), filas->end());
}

// Before any change the server lists only "recibo".
TEST_F(CupsReal, ListagensEFilaUsbNova) {
    auto filas = chamar("list_printers");
    ASSERT_TRUE(filas) << filas.error();
    EXPECT_EQ(*filas, Json::array({"recibo"}));

    auto usb = chamar("cups_usb");
    ASSERT_TRUE(usb) << usb.error();
    // `cups_usb` answers with two entries: an array, whose contents are not checked, and lines of
    // the form "device for <queue>: <uri>". For "recibo" that URI is a socket on localhost.
    ASSERT_EQ(usb->size(), 2u);
    EXPECT_TRUE((*usb)[0].is_array());
    ASSERT_EQ((*usb)[1].size(), 1u);
    EXPECT_TRUE(std::regex_match((*usb)[1][0].get<std::string>(),
                                 std::regex(R"(device for recibo: socket://127\.0\.0\.1:[0-9]+)")))
        << (*usb)[1][0];

    const std::string uri = "usb://Zelvio/Termica%2080?serial=01";
    // The new queue gets the given name and URI and answers null on success.
    auto r = chamar("adicionar_impressora_usb", {{"nome", "Termica_01"}, {"uri", uri}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json(nullptr));

    filas = chamar("list_printers");
    ASSERT_TRUE(filas);
    // The listing shows the new queue after "recibo".
    EXPECT_EQ(*filas, Json::array({"recibo", "Termica_01"}));
    usb = chamar("cups_usb");
    ASSERT_TRUE(usb);
    EXPECT_NE(std::find((*usb)[1].begin(), (*usb)[1].end(), Json("device for Termica_01: " + uri)), (*usb)[1].end())
        << (*usb)[1];
    // Running it again updates the same queue.
    EXPECT_TRUE(chamar("adicionar_impressora_usb", {{"nome", "Termica_01"}, {"uri", uri}}));
}

}  // namespace
}  // namespace zelvio
