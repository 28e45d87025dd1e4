/*
 * Builds the "sqlite:" URL of the local database and registers it as the inline database_url
 * command.
 */
#include "db/banco.hpp"

#include <algorithm>
#include <filesystem>

#include "bridge/comandos.hpp"
#include "data/arquivos.hpp"
#include "data/dados.hpp"
#include "files/texto.hpp"

namespace zelvio {

Resultado<std::string> db_url() {
    std::filesystem::path pasta = TRY(pasta_de_dados()) / "db";
    std::error_code ec;
    // If the absolute path cannot be formed, the relative one is used.
    if (auto absoluta = std::filesystem::absolute(pasta, ec); !ec) pasta = std::move(absoluta);
    dados::FalhaDeArquivo ignorada;
    (void)dados::criar_pastas(pasta, ignorada);
    std::string caminho = texto::utf8_com_substituicao((pasta / "data.db").string());
    // For example, C:\d\db\data.db becomes sqlite:C:/d/db/data.db.
    std::replace(caminho.begin(), caminho.end(), '\\', '/');
    return "sqlite:" + caminho;
}

namespace {

const Registro registro{{
    Comando{"database_url", {}, Execucao::Inline, [](const Args&) -> Resultado<Json> { return Json(TRY(db_url())); }},
}};

}  // namespace
}  // namespace zelvio
