#pragma once
// Argument objects that nest far past the decoding limit, shared by the tests of every
// way in (HTTP, the WebSocket channel, the window's message handler). Each must get its
// command's argument error, and the host must go on serving.
#include <string>
#include <vector>

#include "bridge/comandos.hpp"

namespace zelvio::teste {

inline std::string listas_aninhadas(std::size_t niveis) { return std::string(niveis, '[') + std::string(niveis, ']'); }

inline std::string objetos_aninhados(std::size_t niveis) {
    std::string s;
    for (std::size_t i = 0; i < niveis; ++i) s += "{\"a\":";
    return s + "1" + std::string(niveis, '}');
}

struct CasoAninhado {
    const char* nome;
    std::string comando;  // plugin commands as "plugin:<plugin>|<command>"
    std::string corpo;    // the argument object's text
    std::string erro;     // empty: the call succeeds
};

inline std::string erro_de_profundidade(const std::string& chave, const std::string& comando) {
    return "invalid args `" + chave + "` for command `" + comando + "`: recursion limit exceeded (more than " +
           std::to_string(profundidade_maxima) + " nested levels)";
}

inline std::vector<CasoAninhado> casos_aninhados() {
    // About 600 KB of brackets: deep enough to exhaust any stack a recursive copy uses.
    const std::string fundo = listas_aninhadas(300000);
    const auto caso = [](const char* nome, std::string comando, const char* chave, std::string antes, std::string valor) {
        std::string corpo = "{" + antes + "\"" + chave + "\":" + valor + "}";
        return CasoAninhado{nome, comando, std::move(corpo), erro_de_profundidade(chave, comando)};
    };
    return {
        caso("janela_inner_size", "plugin:window|inner_size", "args", "", fundo),
        caso("janela_set_size", "plugin:window|set_size", "args", R"("label":"main",)", fundo),
        caso("processo_exit", "plugin:process|exit", "code", "", fundo),
        caso("sql_select", "plugin:sql|select", "values", R"("db":"sqlite:nao-criar.db","query":"select 1",)", fundo),
        caso("sql_execute", "plugin:sql|execute", "values", R"("db":"sqlite:nao-criar.db","query":"select 1",)", fundo),
        caso("transacao_executar", "transacao_executar", "params", R"("sql":"select 1",)", fundo),
        caso("objetos_em_texto", "md5_hex", "text", "", objetos_aninhados(200000)),
        caso("bytes", "img_salvar", "bytes", R"("produtoId":1,"arquivo":"a.png",)", fundo),
        // The limit itself: one level more is refused, the limit is read.
        caso("um_nivel_alem", "plugin:window|inner_size", "args", "", listas_aninhadas(profundidade_maxima + 1)),
        {"no_limite", "plugin:window|inner_size", "{\"args\":" + listas_aninhadas(profundidade_maxima) + "}", ""},
        // A key the command does not read is ignored, however deep.
        {"chave_ignorada", "md5_hex", "{\"text\":\"\",\"extra\":" + fundo + "}", ""},
    };
}

}  // namespace zelvio::teste
