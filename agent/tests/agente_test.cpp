// taxdoc-agent run as a real child process against the stand-in fiscal library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protocolo.hpp"

// The test's own environment, copied for each child so the agent sees the same variables apart
// from those filtered out.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path bin_dir = ZELVIO_BIN_DIR;
const fs::path lib_completa = bin_dir / "acbr";
// Variant library folders: with sem-nome the answer lacks nome, and with sem-inicializar it
// reports NFE_Inicializar as missing.
const fs::path lib_sem_nome = bin_dir / "fiscal-lib" / "sem-nome";
const fs::path lib_sem_inicializar = bin_dir / "fiscal-lib" / "sem-inicializar";
// The file name the agent itself computes, so expected paths in the tests match the agent's own.
const std::string arquivo_lib = *taxdoc::arquivo_da_lib();

struct Execucao {
    std::string saida;
    std::string erros;
    int status = -1;
};

// Runs the agent with `entrada` on stdin (then closed) and the environment given:
// every inherited variable, minus ACBR_DIR and FISCAL_SUBSTITUTA_MODO, plus `extra`.
Execucao rodar_agente(const std::string& entrada, const std::map<std::string, std::string>& extra = {},
                      const fs::path& agente = ZELVIO_AGENTE) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        // Both variables are dropped so settings in the caller's shell cannot change a case; only
        // `extra` sets them.
        if (v.starts_with("ACBR_DIR=") || v.starts_with("FISCAL_SUBSTITUTA_MODO=")) continue;
        env.emplace_back(v);
    }
    for (auto& [k, v] : extra) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    // envp points into the strings of env, so env must stay alive and unchanged until posix_spawn
    // has run.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the child from inheriting the parent's pipe ends; if the child held
    // in[1], its stdin would never reach end of file and getline would wait forever.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
    // dup2 copies onto 0, 1 and 2 lose the close-on-exec flag, so only these three survive into
    // the agent.
    posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
    posix_spawn_file_actions_adddup2(&acoes, err[1], 2);
    std::string programa = agente.string();
    char* argv[] = {programa.data(), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    // The parent closes the child's ends; keeping out[1] or err[1] open would stop read from ever
    // returning 0 below.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Execucao r;
    if (rc != 0) {
        ADD_FAILURE() << "posix_spawn: " << rc;
        return r;
    }
    std::size_t feito = 0;
    while (feito < entrada.size()) {
        const ssize_t n = write(in[1], entrada.data() + feito, entrada.size() - feito);
        // Writing stops on error or zero, such as when the agent has already exited and closed its
        // stdin.
        if (n <= 0) break;
        feito += static_cast<std::size_t>(n);
    }
    // Closing stdin is what ends the agent's read loop, and it does so after the whole input was
    // sent.
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* destinos[2] = {&r.saida, &r.erros};
    int abertos = 2;
    while (abertos > 0) {
        // Both pipes are polled together so stderr output is captured too and neither pipe fills
        // up while the other is being read.
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            // End of file or a read error closes that pipe and sets its descriptor to -1, which
            // poll skips; the loop ends once both are closed.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --abertos;
            } else {
                destinos[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    // A normal exit gives its code and a signal gives 128 plus the signal number, so a crash never
    // reads as status 0.
    r.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    return r;
}

struct PastaTemporaria {
    fs::path p;
    PastaTemporaria() {
        std::random_device rd;
        // Two random numbers in the name keep concurrent or repeated runs from sharing a folder.
        p = fs::temp_directory_path() / ("agente-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(p);
    }
    ~PastaTemporaria() { fs::remove_all(p); }
};

// The exact answer the complete library in lib_completa gives to one versao request.
const std::string resposta_completa =
    R"({"ok":true,"nome":"Biblioteca fiscal substituta","versao":"1.0.0-substituta"})"
    "\n";

// ---- line protocol ----

struct CasoDeLinha {
    const char* nome;
    std::string entrada;
    std::string saida_exata;      // when set, the whole output
    std::string prefixo;          // else the output's start
    std::vector<std::string> contem;
};

class Protocolo : public testing::TestWithParam<CasoDeLinha> {};

TEST_P(Protocolo, RespondeLinhaALinha) {
    const auto& c = GetParam();
    const auto r = rodar_agente(c.entrada, {{"ACBR_DIR", lib_completa.string()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.erros, "") << "the agent never writes to stderr";
    // An empty exact output with no prefix means the case expects no output at all, as for blank
    // lines or no input.
    if (!c.saida_exata.empty() || c.prefixo.empty()) {
        EXPECT_EQ(r.saida, c.saida_exata);
    } else {
        EXPECT_TRUE(r.saida.starts_with(c.prefixo)) << r.saida;
        // Prefix cases are failures: a single line ending in the erro text, with no nome member
        // and no null value anywhere.
        EXPECT_TRUE(r.saida.ends_with("\"}\n")) << r.saida;
        EXPECT_EQ(std::count(r.saida.begin(), r.saida.end(), '\n'), 1) << r.saida;
        EXPECT_EQ(r.saida.find("null"), std::string::npos);
        EXPECT_EQ(r.saida.find("\"nome\""), std::string::npos);
    }
    for (const auto& s : c.contem) EXPECT_NE(r.saida.find(s), std::string::npos) << s << " in " << r.saida;
}

// Every refused command starts with this text; the reason from erro_do_comando follows it.
const std::string invalido = R"({"ok":false,"erro":"comando inválido: )";

// In tres_pedidos the refused `x` does not stop the loop and the blank line gets no answer, so
// three lines come out for four input lines.
INSTANTIATE_TEST_SUITE_P(
    Agente, Protocolo,
    testing::Values(
        CasoDeLinha{"simples", "{\"cmd\":\"versao\"}\n", resposta_completa, "", {}},
        CasoDeLinha{"espacos_em_volta", "   {\"cmd\": \"versao\"}  \t\n", resposta_completa, "", {}},
        CasoDeLinha{"membro_extra", "{\"cmd\":\"versao\",\"x\":[1,2]}\n", resposta_completa, "", {}},
        CasoDeLinha{"crlf", "{\"cmd\":\"versao\"}\r\n", resposta_completa, "", {}},
        CasoDeLinha{"sem_fim_de_linha", "{\"cmd\":\"versao\"}", resposta_completa, "", {}},
        CasoDeLinha{"linhas_em_branco", "\n   \n\t\r\n", "", "", {}},
        CasoDeLinha{"sem_entrada", "", "", "", {}},
        CasoDeLinha{"tres_pedidos", "{\"cmd\":\"versao\"}\n{\"cmd\":\"x\"}\n\n{\"cmd\":\"versao\"}\n",
                    resposta_completa + invalido + "variante desconhecida `x`, esperada `versao`\"}\n" +
                        resposta_completa,
                    "", {}},
        CasoDeLinha{"caixa_diferente", "{\"cmd\":\"Versao\"}\n", "", invalido, {"`versao`", "`Versao`"}},
        CasoDeLinha{"sem_cmd", "{\"comando\":\"versao\"}\n", "", invalido, {"`cmd`"}},
        CasoDeLinha{"cmd_nao_texto", "{\"cmd\":1}\n", "", invalido, {"`cmd`"}},
        CasoDeLinha{"nao_objeto", "[\"versao\"]\n", "", invalido, {}},
        CasoDeLinha{"json_malformado", "{\"cmd\":\n", "", invalido, {"line 1, column"}},
        CasoDeLinha{"texto_depois_do_json", "{\"cmd\":\"versao\"} lixo\n", "", invalido, {"line 1, column"}}),
    [](const auto& info) { return std::string(info.param.nome); });

// The invalid byte ends the agent's loop: only the first request is answered, the third is not,
// and the exit status is still 0.
TEST(Agente, ParaNaLinhaQueNaoEUtf8SemResponderAsSeguintes) {
    const auto r = rodar_agente("{\"cmd\":\"versao\"}\n{\"cmd\":\"\xff\"}\n{\"cmd\":\"versao\"}\n",
                                {{"ACBR_DIR", lib_completa.string()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.saida, resposta_completa);
}

// ---- library binding ----

struct CasoDeBiblioteca {
    const char* nome;
    std::map<std::string, std::string> env;
    std::string saida_exata;
    std::string prefixo;
};

class Biblioteca : public testing::TestWithParam<CasoDeBiblioteca> {};

TEST_P(Biblioteca, Versao) {
    const auto& c = GetParam();
    const auto r = rodar_agente("{\"cmd\":\"versao\"}\n", c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.erros, "");
    // Cases with an exact answer compare it whole; the others only check how it starts.
    if (!c.saida_exata.empty())
        EXPECT_EQ(r.saida, c.saida_exata);
    else
        EXPECT_TRUE(r.saida.starts_with(c.prefixo)) << r.saida;
}

const std::string lib = lib_completa.string();

// tamanho_negativo yields an empty versao and tamanho_excedente a versao of exactly 8192
// characters, the clamp at tamanho_do_buffer.
INSTANTIATE_TEST_SUITE_P(
    Agente, Biblioteca,
    testing::Values(
        // Without ACBR_DIR the folder is "acbr" beside the agent (<build>/bin/acbr).
        CasoDeBiblioteca{"pasta_ao_lado_do_agente", {}, resposta_completa, ""},
        CasoDeBiblioteca{"sem_nome", {{"ACBR_DIR", lib_sem_nome.string()}},
                         "{\"ok\":true,\"versao\":\"1.0.0-substituta\"}\n", ""},
        CasoDeBiblioteca{"sem_inicializar", {{"ACBR_DIR", lib_sem_inicializar.string()}}, "",
                         R"({"ok":false,"erro":"NFE_Inicializar ausente: )"},
        CasoDeBiblioteca{"inicializar_falha", {{"ACBR_DIR", lib}, {"FISCAL_SUBSTITUTA_MODO", "inicializar-falha"}},
                         "{\"ok\":false,\"erro\":\"NFE_Inicializar devolveu -10\"}\n", ""},
        CasoDeBiblioteca{"nome_falha", {{"ACBR_DIR", lib}, {"FISCAL_SUBSTITUTA_MODO", "nome-falha"}},
                         "{\"ok\":true,\"versao\":\"1.0.0-substituta\"}\n", ""},
        CasoDeBiblioteca{"nome_com_espacos", {{"ACBR_DIR", lib}, {"FISCAL_SUBSTITUTA_MODO", "espacos"}},
                         resposta_completa, ""},
        CasoDeBiblioteca{"tamanho_negativo", {{"ACBR_DIR", lib}, {"FISCAL_SUBSTITUTA_MODO", "tamanho-negativo"}},
                         "{\"ok\":true,\"nome\":\"Biblioteca fiscal substituta\",\"versao\":\"\"}\n", ""},
        CasoDeBiblioteca{"tamanho_excedente", {{"ACBR_DIR", lib}, {"FISCAL_SUBSTITUTA_MODO", "tamanho-excedente"}},
                         "{\"ok\":true,\"nome\":\"Biblioteca fiscal substituta\",\"versao\":\"" +
                             std::string(8192, 'v') + "\"}\n",
                         ""},
        CasoDeBiblioteca{"nome_nao_utf8", {{"ACBR_DIR", lib}, {"FISCAL_SUBSTITUTA_MODO", "latin1"}},
                         "{\"ok\":true,\"nome\":\"Emiss\xEF\xBF\xBDo\",\"versao\":\"1.0.0-substituta\"}\n", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Agente, PastaSemBibliotecaNomeiaOCaminhoCompleto) {
    PastaTemporaria t;
    const auto r = rodar_agente("{\"cmd\":\"versao\"}\n", {{"ACBR_DIR", t.p.string()}});
    // The answer names the folder joined with the per-platform file name, as the agent builds it.
    EXPECT_EQ(r.saida, "{\"ok\":false,\"erro\":\"biblioteca não encontrada em " + (t.p / arquivo_lib).string() + "\"}\n");
}

TEST(Agente, ArquivoQueNaoEBiblioteca) {
    PastaTemporaria t;
    // The file exists, so stat passes and the failure comes from the loader, with its message
    // after the prefix.
    std::ofstream(t.p / arquivo_lib) << "isto não é uma biblioteca\n";
    const auto r = rodar_agente("{\"cmd\":\"versao\"}\n", {{"ACBR_DIR", t.p.string()}});
    EXPECT_TRUE(r.saida.starts_with(R"({"ok":false,"erro":"não foi possível carregar a lib: )")) << r.saida;
}

TEST(Agente, AcbrDirRelativoCarregaDaPastaCorrenteNaoDoSistema) {
    // ACBR_DIR="" joins to a bare file name; it must mean the current folder, as the
    // existence check does, not the loader's search path.
    PastaTemporaria t;
    // The sem-nome variant is copied so an answer without nome shows that this copy, not another
    // library, was loaded.
    fs::copy_file(lib_sem_nome / arquivo_lib, t.p / arquivo_lib);
    const auto antes = fs::current_path();
    // The working directory belongs to the whole test process, so it is restored right after the
    // agent has run.
    fs::current_path(t.p);
    const auto r = rodar_agente("{\"cmd\":\"versao\"}\n", {{"ACBR_DIR", ""}});
    fs::current_path(antes);
    EXPECT_EQ(r.saida, "{\"ok\":true,\"versao\":\"1.0.0-substituta\"}\n");
}

TEST(Agente, AgenteCopiadoSemPastaAcbrAoLado) {
    PastaTemporaria t;
    fs::copy_file(ZELVIO_AGENTE, t.p / "taxdoc-agent");
    // The copy needs the owner's execute bit for posix_spawn to run it.
    fs::permissions(t.p / "taxdoc-agent", fs::perms::owner_all);
    const auto r = rodar_agente("{\"cmd\":\"versao\"}\n", {}, t.p / "taxdoc-agent");
    // canonical matches the agent's own path, which /proc/self/exe gives with links resolved, so a
    // linked temporary folder still compares equal.
    const auto esperado = fs::canonical(t.p) / "acbr" / arquivo_lib;
    EXPECT_EQ(r.saida, "{\"ok\":false,\"erro\":\"biblioteca não encontrada em " + esperado.string() + "\"}\n");
}

// ---- pure parts ----

TEST(TextoDoBuffer, LimitaDecodificaEApara) {
    struct Caso {
        std::string buffer;
        std::int32_t reportado;
        std::string esperado;
    } casos[] = {
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", -1, ""},
        {"abc", 0, ""},
        {"abc", 99, "abc"},                      // clamped to the buffer
        {" \t nome \r\n", 11, "nome"},
        {"\xC3\xA7\xC3\xA3o", 5, "\xC3\xA7\xC3\xA3o"},
        {"\xC3\xA7", 1, "\xEF\xBF\xBD"},         // cut inside a character
        {"a\xFF" "b", 3, "a\xEF\xBF\xBD" "b"},
        {"\xC2\xA0x\xE3\x80\x80", 6, "x"},       // Unicode spaces trimmed too
    };
    // For example " \t nome \r\n" with length 11 trims to "nome", and "\xC3\xA7" cut at 1 byte
    // leaves a lone lead byte that becomes one replacement character.
    for (const auto& c : casos)
        EXPECT_EQ(taxdoc::texto_do_buffer(c.buffer.data(), c.buffer.size(), c.reportado), c.esperado)
            << c.buffer << " / " << c.reportado;
}

TEST(Serializar, DeixaDeForaOsMembrosAusentes) {
    EXPECT_EQ(taxdoc::serializar({true, std::nullopt, std::nullopt, std::nullopt}), R"({"ok":true})");
    // An empty but present nome is still written; only absent members are left out.
    EXPECT_EQ(taxdoc::serializar({true, "", std::nullopt, std::nullopt}), R"({"ok":true,"nome":""})");
    EXPECT_EQ(taxdoc::serializar(taxdoc::Resposta::falha("x \"y\"")), R"({"ok":false,"erro":"x \"y\""})");
    // Text that is not UTF-8 cannot be written as JSON: the fixed line goes out instead.
    EXPECT_EQ(taxdoc::serializar(taxdoc::Resposta::falha("\xff")), taxdoc::linha_de_falha_de_serializacao);
    EXPECT_EQ(taxdoc::linha_de_falha_de_serializacao.size(), 52u);
}

}  // namespace
