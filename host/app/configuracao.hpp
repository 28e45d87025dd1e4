/*
 * Compile-time constants for the product and executable names, the version, the base application
 * identifier, the main window's label, title and 1280×800 size, and the path of the update
 * manifest.
 */
#pragma once
// Compiled-in application configuration.
namespace zelvio::configuracao {
inline constexpr const char* nome_do_produto = "Zelvio GO (Beta)";
inline constexpr const char* nome_do_executavel = "zelvio-go-beta";
inline constexpr const char* versao = "1.26.818-beta.8";
inline constexpr const char* identificador = "com.zelvio.pdv";
inline constexpr const char* rotulo_da_janela = "main";
inline constexpr const char* titulo_da_janela = "Zelvio GO";
inline constexpr int largura_da_janela = 1280;
inline constexpr int altura_da_janela = 800;
inline constexpr const char* caminho_de_atualizacao = "/beta/latest.json";
}  // namespace zelvio::configuracao
