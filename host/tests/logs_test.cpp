// Log store: appends, name checks, listing, the 2 MiB tail, the zip and the opener.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <thread>

#include "data/logs.hpp"
#include "security/cripto.hpp"
#include "tests/armazenamento_apoio.hpp"
#include "tests/processo.hpp"

namespace zelvio::teste {
namespace {

class Logs : public ComPastaDeDados {
protected:
    // The logs live in a "logs" folder inside the data folder, one subfolder per date.
    fs::path logs() const { return dados() / "logs"; }
};

TEST_F(Logs, DoisAppendsNoMesmoDiaFormamUmArquivo) {
    // Each append writes its line followed by "\n\n", so two appends on the same day and name give
    // one file with two blank-line-separated entries.
    ASSERT_TRUE(chamar("append_log", {{"date", "2025-03-10"}, {"name", "geral"}, {"line", "primeira"}}));
    ASSERT_TRUE(chamar("append_log", {{"date", "2025-03-10"}, {"name", "geral"}, {"line", "segunda ç"}}));
    EXPECT_EQ(ler(logs() / "2025-03-10" / "geral.log"), "primeira\n\nsegunda ç\n\n");
    // The writer checks only the characters, not the date shape.
    ASSERT_TRUE(chamar("append_log", {{"date", "hoje"}, {"name", "tef_2"}, {"line", "x"}}));
    // A date without the YYYY-MM-DD shape is accepted by the writer, as long as its characters
    // pass.
    EXPECT_EQ(ler(logs() / "hoje" / "tef_2.log"), "x\n\n");
}

TEST_F(Logs, AppendRecusaNomesQueSaemDaPasta) {
    // The cases are an empty date or name, a slash in either, "..", a name that already has an
    // extension, a space, a non-ASCII letter, and an absolute path.
    const std::pair<const char*, const char*> casos[] = {
        {"2025-03-10", ""},       {"", "geral"},          {"2025-03-10", "a/b"},   {"2025-03-10", ".."},
        {"..", "geral"},          {"../../x", "geral"},   {"2025-03-10", "g.log"}, {"2025/03/10", "geral"},
        {"2025-03-10", "ger al"}, {"2025-03-10", "gerál"}, {"/tmp", "geral"},
    };
    for (const auto& [data, nome] : casos) {
        const auto r = chamar("append_log", {{"date", data}, {"name", nome}, {"line", "x"}});
        ASSERT_FALSE(r) << data << " " << nome;
        EXPECT_EQ(r.error(), "data/nome de log inválidos") << data << " " << nome;
    }
    // No refused call created the logs folder.
    EXPECT_FALSE(fs::exists(logs()));
    // Nothing appeared beside the data folder either, so no refused name escaped upwards.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp()), fs::directory_iterator()), 1);  // only "dados"
}

TEST_F(Logs, LeituraRecusaNomesInvalidos) {
    // conf.ini holds real content, so a traversal that got through would return text instead of an
    // error.
    gravar(logs() / "2025-03-10" / "geral.log", "x");
    gravar(dados() / "conf.ini", "segredo");
    // Reading is stricter than writing: the date must be zero-padded digits, and the file must be
    // a plain ASCII name ending in ".log" with at least one character before it.
    const std::pair<const char*, const char*> casos[] = {
        {"2025-03-10", ".log"},         {"2025-03-10", "../geral.log"}, {"2025-03-10", "a/b.log"},
        {"2025-03-10", "geral.txt"},    {"2025-03-10", "geral"},        {"2025-03-10", "geral.log/.."},
        {"2025-3-10", "geral.log"},     {"2025-03-1a", "geral.log"},    {"../../conf", "ini.log"},
        {"2025-03-10/", "geral.log"},   {"..", "conf.ini"},             {"2025-03-10", "g\xC3\xA9.log"},
    };
    for (const auto& [data, arquivo] : casos) {
        const auto r = chamar("log_ler", {{"data", data}, {"arquivo", arquivo}});
        ASSERT_FALSE(r) << data << " " << arquivo;
        EXPECT_EQ(r.error(), "data ou arquivo de log inválido") << data << " " << arquivo;
    }
    // Valid names that point to a missing file give the system's text, not the validation error.
    const auto ausente = chamar("log_ler", {{"data", "2025-03-11"}, {"arquivo", "geral.log"}});
    ASSERT_FALSE(ausente);
    EXPECT_EQ(ausente.error(), "No such file or directory");
}

TEST_F(Logs, LeituraTrocaBytesInvalidosPeloCaractereDeSubstituicao) {
    gravar(logs() / "2025-03-10" / "tef.log", "ok \xFF fim");
    const auto r = chamar("log_ler", {{"data", "2025-03-10"}, {"arquivo", "tef.log"}});
    ASSERT_TRUE(r) << r.error();
    // The lone 0xFF byte comes back as U+FFFD, encoded in UTF-8 as EF BF BD, so the result is
    // still a valid JSON string.
    EXPECT_EQ(*r, Json("ok \xEF\xBF\xBD fim"));
}

TEST_F(Logs, ArquivoGrandeMostraOAvisoEOsUltimos2MiB) {
    // 3 × 1024 × 1024 = 3145728 bytes, the size that the notice quotes.
    constexpr std::size_t tamanho = 3 * 1024 * 1024;
    std::string conteudo(tamanho, 'a');
    // "é" (2 bytes) straddles the cut: its second byte is the first one kept.
    const std::size_t corte = tamanho - dados::limite_de_leitura;
    // Bytes C3 A9 form "é". Placing C3 just before the cut leaves the kept part starting with a
    // lone A9 continuation byte.
    conteudo[corte - 1] = '\xC3';
    conteudo[corte] = '\xA9';
    // A known ending proves that the tail really reaches the last byte.
    conteudo.replace(tamanho - 4, 4, "FIM!");
    gravar(logs() / "2025-03-10" / "geral.log", conteudo);

    const auto r = chamar("log_ler", {{"data", "2025-03-10"}, {"arquivo", "geral.log"}});
    ASSERT_TRUE(r) << r.error();
    const std::string texto = r->get<std::string>();
    const std::string aviso = "(arquivo de 3145728 bytes — mostrando o final)\n\n";
    ASSERT_TRUE(texto.starts_with(aviso)) << texto.substr(0, 80);
    const std::string resto = texto.substr(aviso.size());
    // The orphaned A9 becomes U+FFFD (three bytes), followed by the 'a' filler.
    EXPECT_TRUE(resto.starts_with("\xEF\xBF\xBD" "aaa"));
    EXPECT_TRUE(resto.ends_with("aFIM!"));
    // limite − 1 original bytes plus the 3-byte replacement. At a 2 MiB limit that gives 2097151 +
    // 3 = 2097154.
    EXPECT_EQ(resto.size(), dados::limite_de_leitura - 1 + 3);

    // Exactly 2 MiB comes back whole, without the notice.
    gravar(logs() / "2025-03-10" / "eventos.log", std::string(dados::limite_de_leitura, 'b'));
    const auto inteiro = chamar("log_ler", {{"data", "2025-03-10"}, {"arquivo", "eventos.log"}});
    ASSERT_TRUE(inteiro);
    EXPECT_EQ(inteiro->get<std::string>(), std::string(dados::limite_de_leitura, 'b'));
}

TEST_F(Logs, ListagemSemPastaEhVazia) {
    // A missing logs folder is an empty list, not an error.
    const auto r = chamar("logs_listar");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json::array());
}

TEST_F(Logs, ListagemComDatasMaisNovasPrimeiroESoArquivosDeLog) {
    // The listing must leave out the .txt file, the bare ".log", a directory named like a log, a
    // folder that is not a date, a loose file directly under logs, and a symbolic link.
    gravar(logs() / "2025-03-09" / "geral.log", "12345");
    gravar(logs() / "2025-03-10" / "tef.log", "1");
    gravar(logs() / "2025-03-10" / "geral.log", "12");
    gravar(logs() / "2025-03-10" / "notas.txt", "fora");
    gravar(logs() / "2025-03-10" / ".log", "fora");
    fs::create_directories(logs() / "2025-03-10" / "pasta.log");
    gravar(logs() / "nao-e-data" / "geral.log", "fora");
    gravar(logs() / "2025-03-11.log", "fora");
    // An empty date folder is still listed, with an empty "arquivos".
    fs::create_directories(logs() / "2025-03-08");
    fs::create_symlink(dados() / "conf.ini", logs() / "2025-03-10" / "link.log");

    const auto r = chamar("logs_listar");
    ASSERT_TRUE(r) << r.error();
    // Dates go newest first, files within a day by name, and "bytes" is the file size.
    const Json esperado = Json::parse(R"([
        {"data": "2025-03-10", "arquivos": [{"nome": "geral.log", "bytes": 2}, {"nome": "tef.log", "bytes": 1}]},
        {"data": "2025-03-09", "arquivos": [{"nome": "geral.log", "bytes": 5}]},
        {"data": "2025-03-08", "arquivos": []}
    ])");
    EXPECT_EQ(*r, esperado) << r->dump(2);
}

// Reads a zip archive with zlib alone: entries from the central directory, each
// checked against its local header and CRC.
std::map<std::string, std::string> abrir_zip(const std::vector<std::uint8_t>& z) {
    // Zip integers are little-endian. z.at() throws on an offset past the end instead of reading
    // out of bounds.
    auto u16 = [&](std::size_t p) { return static_cast<std::uint32_t>(z.at(p) | (z.at(p + 1) << 8)); };
    // A 32-bit field is read as two 16-bit halves, low half first.
    auto u32 = [&](std::size_t p) { return u16(p) | (u16(p + 2) << 16); };
    std::map<std::string, std::string> r;
    // 22 bytes is the size of the end-of-central-directory record when there is no archive
    // comment.
    EXPECT_GE(z.size(), 22u);
    // This assumes no archive comment, so the record starts exactly 22 bytes before the end.
    const std::size_t fim = z.size() - 22;
    // This is the zip end-of-central-directory signature.
    EXPECT_EQ(u32(fim), 0x06054b50u);
    // Offset 10 of that record holds the total number of entries.
    const std::size_t total = u16(fim + 10);
    // Offset 16 holds where the central directory starts. p then walks it entry by entry.
    std::size_t p = u32(fim + 16);
    for (std::size_t i = 0; i < total; ++i) {
        // This is the central directory header signature for each entry.
        EXPECT_EQ(u32(p), 0x02014b50u);
        // The compression method at offset 10 must be 8, which is Deflate.
        EXPECT_EQ(u16(p + 10), 8u) << "Deflate";
        // The CRC-32, compressed size and uncompressed size are at offsets 16, 20 and 24.
        const std::uint32_t crc = u32(p + 16), comprimido = u32(p + 20), original = u32(p + 24);
        // The lengths of the name, extra field and comment are at 28, 30 and 32. All three are
        // needed to step to the next entry.
        const std::size_t n = u16(p + 28), extra = u16(p + 30), comentario = u16(p + 32);
        // Offset 42 holds where this entry's local header starts.
        const std::size_t local = u32(p + 42);
        const std::string nome(z.begin() + p + 46, z.begin() + p + 46 + n);
        EXPECT_EQ(u32(local), 0x04034b50u);
        // The local header's name (after its 30 fixed bytes, with the length at 26) must repeat
        // the central name.
        EXPECT_EQ(std::string(z.begin() + local + 30, z.begin() + local + 30 + u16(local + 26)), nome);
        // The data follows the local name and the local extra field (length at 28), which may
        // differ from the central extra length.
        const std::size_t dados = local + 30 + u16(local + 26) + u16(local + 28);
        // The output is sized to the declared uncompressed size, so an inflate that produces more
        // or less shows up below.
        std::string saida(original, '\0');
        z_stream s{};
        // Negative window bits select raw Deflate with no zlib header, which is how zip stores
        // entries.
        inflateInit2(&s, -MAX_WBITS);
        s.next_in = const_cast<Bytef*>(z.data() + dados);
        s.avail_in = comprimido;
        s.next_out = reinterpret_cast<Bytef*>(saida.data());
        s.avail_out = original;
        // With Z_FINISH and an exactly sized buffer, the stream must end precisely when the data
        // does.
        EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END) << nome;
        inflateEnd(&s);
        // The CRC of the inflated bytes must match the one the archive recorded.
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(saida.data()), original), crc) << nome;
        r[nome] = saida;
        // The next central header follows the fixed 46 bytes and the three variable fields.
        p += 46 + n + extra + comentario;
    }
    return r;
}

TEST_F(Logs, ZipTemCadaArquivoDoDiaComAData) {
    std::string grande;
    // 20000 near-identical lines make the compression ratio measurable.
    for (int i = 0; i < 20000; ++i) grande += "2025-03-10 10:00:00 | v1.26.08.18-beta.8 | venda | linha " + std::to_string(i) + "\n\n";
    gravar(logs() / "2025-03-10" / "geral.log", grande);
    // An empty log must still become an entry. The .txt file and the other day's log must not.
    gravar(logs() / "2025-03-10" / "tef.log", "");
    gravar(logs() / "2025-03-10" / "leia.txt", "fora");
    gravar(logs() / "2025-03-09" / "geral.log", "outro dia");

    const auto r = chamar("logs_zipar", {{"data", "2025-03-10"}});
    ASSERT_TRUE(r) << r.error();
    // "arquivos" lists the packed names in order.
    EXPECT_EQ((*r)["arquivos"], Json::array({"geral.log", "tef.log"}));
    const auto bytes = cripto::de_base64((*r)["base64"].get<std::string>());
    ASSERT_TRUE(bytes);
    // "bytes" and "md5" describe the zip bytes themselves, after base64 decoding.
    EXPECT_EQ((*r)["bytes"], bytes->size());
    EXPECT_EQ((*r)["md5"], cripto::hex(cripto::md5(*bytes)));
    // A fifth of the original size is enough to show that the data was really deflated, not
    // stored.
    EXPECT_LT(bytes->size(), grande.size() / 5) << "compressed";

    const auto entradas = abrir_zip(*bytes);
    ASSERT_EQ(entradas.size(), 2u);
    // Entries are named date/file, so the archive unpacks into a folder for the day.
    EXPECT_EQ(entradas.at("2025-03-10/geral.log"), grande);
    EXPECT_EQ(entradas.at("2025-03-10/tef.log"), "");

    // An independent reader: every entry tests sound, members in packing order.
    const fs::path arquivo = tmp() / "dia.zip";
    gravar(arquivo, std::string(bytes->begin(), bytes->end()));
    // unzip -t checks every entry's data and CRC independently of abrir_zip.
    ProcessoFilho teste({"/usr/bin/unzip", "-t", arquivo.string()});
    std::string saida;
    while (auto l = teste.linha()) saida += *l + "\n";
    EXPECT_EQ(teste.esperar(10000), 0) << saida;
    EXPECT_NE(saida.find("No errors detected"), std::string::npos) << saida;
    // -Z1 lists only member names, one per line, in the order they are stored.
    ProcessoFilho lista({"/usr/bin/unzip", "-Z1", arquivo.string()});
    std::string membros;
    while (auto l = lista.linha()) membros += *l + "\n";
    EXPECT_EQ(membros, "2025-03-10/geral.log\n2025-03-10/tef.log\n");
}

// The records go out with their members in the documented order, not sorted by name.
TEST_F(Logs, RegistrosSaemComOsMembrosNaOrdemDocumentada) {
    gravar(logs() / "2025-03-10" / "geral.log", "12");
    // The text field carries the exact JSON as sent. Parsed Json would sort its keys, which is why
    // key order can only be checked on the text.
    const auto lista = dados::logs_listar();
    ASSERT_TRUE(lista) << lista.error();
    EXPECT_EQ(lista->texto, R"([{"data":"2025-03-10","arquivos":[{"nome":"geral.log","bytes":2}]}])");
    const auto zip = dados::logs_zipar("2025-03-10");
    ASSERT_TRUE(zip) << zip.error();
    const auto& t = zip->texto;
    const auto base64 = t.find("\"base64\":"), md5 = t.find("\"md5\":"), bytes = t.find("\"bytes\":"),
               arquivos = t.find("\"arquivos\":");
    // Position 1 means "base64" comes right after the opening brace.
    EXPECT_EQ(base64, 1u) << t;
    EXPECT_LT(base64, md5) << t;
    EXPECT_LT(md5, bytes) << t;
    EXPECT_LT(bytes, arquivos) << t;
    EXPECT_TRUE(t.ends_with(R"("arquivos":["geral.log"]})")) << t;
}

TEST_F(Logs, ZipRecusaDataInvalidaOuAusente) {
    gravar(logs() / "2025-03-10" / "geral.log", "x");
    // Every date must be a zero-padded date and nothing more, with no separators or suffixes.
    for (const char* data : {"../logs", "2025-03-1", "2025_03_10", "", "2025-03-10/"}) {
        const auto r = chamar("logs_zipar", {{"data", data}});
        ASSERT_FALSE(r) << data;
        EXPECT_EQ(r.error(), "data de log inválida");
    }
    const auto ausente = chamar("logs_zipar", {{"data", "2025-03-11"}});
    ASSERT_FALSE(ausente);
    // A well-formed date with no folder gets its own message.
    EXPECT_EQ(ausente.error(), "não há logs de 2025-03-11");
}

// The opener, replaced by a script on PATH that records its arguments.
TEST_F(Logs, AbrirPastaPassaOCaminhoComoUmArgumento) {
    const fs::path bin = tmp() / "bin";
    const fs::path saida = tmp() / "argumentos";
    gravar(bin / dados::abridor_de_pastas(),
           "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + saida.string() + ".tmp\"\n/bin/mv \"" +
               saida.string() + ".tmp\" \"" + saida.string() + "\"\n");
    fs::permissions(bin / dados::abridor_de_pastas(), fs::perms::owner_all);
    // A folder name that a shell would split or expand.
    const fs::path estranha = tmp() / "Zelvio GO (Beta) $HOME; 'x'";
    // The command opens the logs folder next to this executable path, as the check on estranha /
    // "logs" shows.
    contexto().executavel = estranha / "zelvio-go-beta";

    const char* antigo = std::getenv("PATH");
    const std::string path_antigo = antigo ? antigo : "";
    // Both calls run before PATH is restored, and the asserts come after. A failing ASSERT returns
    // early and would otherwise leave PATH changed.
    setenv("PATH", bin.c_str(), 1);
    const auto r = chamar("abrir_pasta_logs");
    // A folder that does not exist leaves no opener to find.
    setenv("PATH", (tmp() / "nada").c_str(), 1);
    const auto sem_abridor = chamar("abrir_pasta_logs");
    setenv("PATH", path_antigo.c_str(), 1);

    ASSERT_TRUE(r) << r.error();
    // The logs folder is created by the command itself, since the test never made it.
    EXPECT_TRUE(fs::is_directory(estranha / "logs"));
    for (int i = 0; i < 500 && !fs::exists(saida); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // "1" followed by the full path shows that the whole odd path arrived as one argument.
    EXPECT_EQ(ler(saida), "1\n" + (estranha / "logs").string() + "\n");

    ASSERT_FALSE(sem_abridor);
    EXPECT_EQ(sem_abridor.error(), "No such file or directory");
}

}  // namespace
}  // namespace zelvio::teste
