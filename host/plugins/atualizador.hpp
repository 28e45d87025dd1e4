#pragma once
// Updater plugin: checks the update feed's manifest, downloads the artefact for this
// platform with progress events, verifies its minisign signature against the
// deployment's public key and replaces the executable with it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio::atualizador {

// A semantic version: MAJOR.MINOR.PATCH, optional pre-release and build metadata.
struct Versao {
    std::uint64_t maior = 0, menor = 0, correcao = 0;
    std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

Resultado<Versao> ler_versao(std::string_view texto);
// <0, 0 or >0 as a precedes, equals or follows b (build metadata is ignored).
int comparar(const Versao& a, const Versao& b);

// The manifest key of the running platform, e.g. "linux-x86_64", "darwin-aarch64".
std::string plataforma_atual();

struct ChavePublica {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> chave{};
};

// `base64` is the Base64 form of the two-line minisign public-key file.
Resultado<ChavePublica> ler_chave_publica(std::string_view base64);

// Verifies `dados` against a minisign signature file (`assinatura` is its Base64 form,
// as the manifest carries it). Returns the trusted comment.
Resultado<std::string> verificar_assinatura(std::span<const std::uint8_t> dados, std::string_view assinatura,
                                            const ChavePublica& chave);

// Where a verified download waits to be installed: "<exe>.atualizacao.parcial".
std::filesystem::path arquivo_de_preparo(const std::filesystem::path& executavel);

// Forgets the last check and any verified download (tests).
void esquecer();

}  // namespace zelvio::atualizador
