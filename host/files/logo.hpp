#pragma once
// The store logo (<data folder>/img/empresa/logo) and opening outside web pages.
#include <filesystem>
#include <string>

#include "bridge/resultado.hpp"

namespace zelvio {

Resultado<std::filesystem::path> pasta_logo();
Resultado<void> logo_baixar(const std::string& url);
Resultado<std::string> logo_ler();
// Hands an http(s) address to the system's opener (no shell, not waited for).
Resultado<void> abrir_url(const std::string& url);

// The program that opens addresses: "open" on macOS, "xdg-open" elsewhere.
const char* abridor_do_sistema();

}  // namespace zelvio
