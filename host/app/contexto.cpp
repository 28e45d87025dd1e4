/*
 * Provides the process-wide context and loads the deployment settings. carregar chooses the file,
 * reads it whole and parses it as JSON, then de_json copies eight optional string keys into an
 * Implantacao. Absent keys and null values leave empty strings, which exigir turns into an error
 * naming the key once a command needs that value.
 */
#include "app/contexto.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge/comandos.hpp"

namespace zelvio {

Contexto& contexto() {
    // Built on the first call; C++ runs this initialization once even when several threads reach
    // the first call together.
    static Contexto c;
    return c;
}

Resultado<std::string> exigir(const std::string& valor, const char* chave) {
    if (valor.empty())
        return erro(std::string("configuração de implantação ausente: \"") + chave + "\" não está definida");
    return valor;
}

Resultado<Implantacao> Implantacao::de_json(const Json& j) {
    if (!j.is_object()) return erro("configuração de implantação inválida: o arquivo não contém um objeto JSON");
    Implantacao i;
    auto ler = [&](const char* chave, std::string& destino) -> Resultado<bool> {
        auto it = j.find(chave);
        if (it == j.end() || it->is_null()) return true;
        // A present key of any other type fails the whole load, with an error naming that key.
        if (!it->is_string())
            return erro(std::string("configuração de implantação inválida: \"") + chave + "\" deve ser texto");
        destino = it->get<std::string>();
        return true;
    };
    TRY_VOID(ler("api_url", i.api_url));
    TRY_VOID(ler("tempo_real_url", i.tempo_real_url));
    TRY_VOID(ler("atualizacao_url", i.atualizacao_url));
    TRY_VOID(ler("atualizacao_chave_publica", i.atualizacao_chave_publica));
    TRY_VOID(ler("chave_assinatura", i.chave_assinatura));
    TRY_VOID(ler("token_canal", i.token_canal));
    TRY_VOID(ler("senha_suporte_sha256", i.senha_suporte_sha256));
    TRY_VOID(ler("chave_mestra", i.chave_mestra));
    return i;
}

Resultado<Implantacao> Implantacao::carregar(const std::filesystem::path& pasta_de_recursos) {
    std::filesystem::path caminho;
    if (const char* env = std::getenv("ZELVIO_IMPLANTACAO"); env && *env)
        caminho = env;
    else
        caminho = pasta_de_recursos / "implantacao.json";
    std::ifstream f(caminho, std::ios::binary);
    // A file that can't be opened gives default, empty settings rather than an error; only content
    // that isn't JSON fails.
    if (!f) return Implantacao{};
    std::stringstream ss;
    ss << f.rdbuf();
    auto j = ler_json(ss.str());
    if (!j) return erro("configuração de implantação inválida: " + caminho.string() + " não é JSON");
    return de_json(*j);
}

Json Implantacao::publica() const {
    return Json{{"api_url", api_url}, {"tempo_real_url", tempo_real_url}};
}

}  // namespace zelvio
