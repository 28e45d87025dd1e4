#pragma once
// Product picture store: one folder per product under <data folder>/img.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

// <data folder>/img/<id, zero-padded to 8 digits>; nothing is created.
Resultado<std::filesystem::path> pasta_imagem_produto(std::int64_t produto_id);
// The same folder relative to the data folder: img/<id, zero-padded to 8 digits>.
Resultado<std::filesystem::path> pasta_relativa_produto(std::int64_t produto_id);
// The trimmed name, or "nome de arquivo recusado: \"…\"" for names that could leave the folder.
Resultado<std::string> nome_de_arquivo_seguro(std::string_view nome);
// True when the bytes start like a JPEG, PNG, GIF, BMP, WebP or TIFF file.
bool parece_imagem(std::span<const std::uint8_t> bytes);

// Writes `bytes` to "<nome>.parcial" in `pasta` (relative to the data folder `dados`,
// created when missing) and renames it to `nome`; a failed rename removes the partial
// file. No symbolic link below `dados` is followed. Errors are the system's text.
Resultado<void> gravar_por_parcial(const std::filesystem::path& dados, const std::filesystem::path& pasta,
                                   const std::string& nome, std::span<const std::uint8_t> bytes);
// Whole file (relative to the data folder `dados`, no link followed) in standard Base64;
// errors are the system's text.
Resultado<std::string> ler_em_base64(const std::filesystem::path& dados, const std::filesystem::path& arquivo);

Resultado<void> img_salvar(std::int64_t produto_id, std::string_view arquivo, std::span<const std::uint8_t> bytes);
Resultado<void> img_baixar(std::int64_t produto_id, const std::string& url, std::string_view arquivo);
Resultado<std::vector<std::string>> img_listar(std::int64_t produto_id);
Resultado<std::string> img_ler(std::int64_t produto_id, std::string_view arquivo);
Resultado<void> img_renomear(std::int64_t produto_id, std::string_view de, std::string_view para);
Resultado<void> img_remover(std::int64_t produto_id, std::string_view arquivo);
Resultado<void> img_remover_produto(std::int64_t produto_id);
Resultado<std::vector<std::int64_t>> img_produtos_com_pasta();

}  // namespace zelvio
