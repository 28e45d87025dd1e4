#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace zelvio {

// "<identificador>.<16 hex>" from the installation folder of `executavel`; nullopt when
// the executable path is empty or has no parent folder.
std::optional<std::string> identificador_da_instalacao(const std::string& identificador, const std::filesystem::path& executavel);

// The same from the folder's text (exposed for tests).
std::string identificador_da_pasta(const std::string& identificador, const std::string& pasta);

// Message-bus name: segments starting with a digit get an "i" in front.
std::string nome_dbus(const std::string& identificador);

}  // namespace zelvio
