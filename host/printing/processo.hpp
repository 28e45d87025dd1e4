#pragma once
// Starting outside programs (lp, lpstat, lpinfo, lpadmin): always an argument list through
// posix_spawnp, never a shell; standard input is /dev/null.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

struct SaidaDeProcesso {
    int status = 0;  // as waitpid reports it
    std::string saida;
    std::string erro;
    bool sucesso() const;  // normal exit with code 0
};

// Runs `programa` (found through PATH) with `argumentos` (not counting argv[0]), captures
// standard output and standard error and waits for the end with no time limit.
// Fails with the system text when the program cannot be started.
Resultado<SaidaDeProcesso> executar_programa(const std::string& programa, const std::vector<std::string>& argumentos);

// Splits at line feeds (a carriage return before one is dropped), trims every line and
// drops the empty ones.
std::vector<std::string> parse_lines(std::string_view texto);

// Runs a listing tool (standard error discarded) and answers parse_lines of its output.
// Never fails: a tool that cannot start, or runs past `limite` (it is then killed),
// answers an empty listing. The output is drained while the tool runs.
std::vector<std::string> rodar_listando(const std::string& programa, const std::vector<std::string>& argumentos,
                                        std::chrono::milliseconds limite);

}  // namespace zelvio
