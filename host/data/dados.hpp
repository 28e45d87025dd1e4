#pragma once
// The data folder (conf.ini, db/, logs/, img/) and the settings file, read and
// written as whole text.
#include <filesystem>
#include <optional>
#include <string>

#include "bridge/resultado.hpp"

namespace zelvio {

// Folder that holds everything the terminal keeps on disk: inside a macOS bundle the
// product folder under Application Support, otherwise the executable's own folder.
Resultado<std::filesystem::path> pasta_de_dados();

namespace dados {

// The rule itself, for a given executable path and HOME (absent = not set).
Resultado<std::filesystem::path> pasta_de_dados_para(const std::filesystem::path& executavel,
                                                     const std::optional<std::string>& home);

// Handlers of read_conf_ini, write_conf_ini and pasta_nao_gravavel.
Resultado<Json> read_conf_ini();
Resultado<Json> write_conf_ini(const std::string& conteudo);
Json pasta_nao_gravavel();

// Writes `conteudo` to `nome` in `pasta` through "<nome>.parcial" and a rename, so that
// a crash mid-write leaves either the old file or the new one, never a truncated one.
// Neither name is followed when it is a symbolic link.
Resultado<void> gravar_substituindo(const std::filesystem::path& pasta, const std::string& nome, std::string_view conteudo);

// Text of an errno value, as the system words it.
std::string texto_do_erro(int codigo);

}  // namespace dados
}  // namespace zelvio
