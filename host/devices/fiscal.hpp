#pragma once
// Launcher of the fiscal agent: one process per request, one line in, one line out.
#include <filesystem>
#include <string>

#include "bridge/resultado.hpp"

namespace zelvio {

// Path of the agent under the resource folder.
inline constexpr const char* caminho_relativo_do_agente = "bin/taxdoc-agent";
// Folder of the fiscal library under the resource folder, given to the agent as ACBR_DIR.
inline constexpr const char* pasta_relativa_da_acbr = "acbr";

// Starts the agent found under `pasta_de_recursos`, writes `comando` and a line feed,
// closes its input and answers the first line it writes (line end removed).
Resultado<std::string> fiscal_com_recursos(const std::filesystem::path& pasta_de_recursos, const std::string& comando);
// The same with the process's resource folder.
Resultado<std::string> fiscal(const std::string& comando);

}  // namespace zelvio
