#pragma once
// The command table: every host command (and plugin command) is one entry with its
// argument list, where it runs, and a handler over typed arguments.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

enum class Tipo {
    Texto,          // JSON string
    TextoOpcional,  // JSON string, null or absent
    Inteiro,        // number that fits int64
    SemSinal,       // number that fits uint64
    Porta,          // number 0..65535
    Byte,           // number 0..255
    Bytes,          // array of numbers 0..255
    Valores,        // array of arbitrary JSON values
    Json,           // any JSON value (plugin commands only)
    JsonOpcional,   // any JSON value, null or absent (plugin commands only)
};

enum class Execucao {
    Inline,          // on the UI thread, one at a time
    Livre,           // on the calling thread: pure and thread-safe, no order to keep
    Worker,          // on the worker pool
    WorkerBloqueante // on the blocking pool (slow I/O: printing, serial, listing tools)
};

struct Argumento {
    std::string nome;
    Tipo tipo;
};

// Decoded arguments, in the order of the command's argument list.
class Args {
public:
    using Valor = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t,
                               std::vector<std::uint8_t>, zelvio::Json>;

    explicit Args(std::vector<Valor> valores) : valores_(std::move(valores)) {}
    Args() = default;

    const std::string& texto(std::size_t i) const { return std::get<std::string>(valores_.at(i)); }
    std::optional<std::string> texto_opcional(std::size_t i) const;
    std::int64_t inteiro(std::size_t i) const { return std::get<std::int64_t>(valores_.at(i)); }
    std::uint64_t sem_sinal(std::size_t i) const { return std::get<std::uint64_t>(valores_.at(i)); }
    std::uint16_t porta(std::size_t i) const { return static_cast<std::uint16_t>(sem_sinal(i)); }
    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(sem_sinal(i)); }
    const std::vector<std::uint8_t>& bytes(std::size_t i) const { return std::get<std::vector<std::uint8_t>>(valores_.at(i)); }
    // Valores, Json and JsonOpcional (null when absent).
    const zelvio::Json& json(std::size_t i) const { return std::get<zelvio::Json>(valores_.at(i)); }

private:
    std::vector<Valor> valores_;
};

using Handler = std::function<Resultado<Json>(const Args&)>;

// JSON text a handler wrote itself: a large result (the rows of a query) goes out as it
// was written, without a tree of values in between.
struct JsonEscrito {
    std::string texto;
};
using HandlerEscrito = std::function<Resultado<JsonEscrito>(const Args&)>;

struct Comando {
    std::string nome;
    std::vector<Argumento> argumentos;
    Execucao execucao = Execucao::Inline;
    Handler handler;
    // Prefix of the error reported when a blocking job is lost (the handler threw or
    // the pool could not run it), e.g. "a impressão não pôde ser executada: ".
    std::string erro_job_perdido = "tarefa perdida: ";
    // Used instead of `handler` when set.
    HandlerEscrito escreve = nullptr;
};

// The process-wide table. Command families add themselves with a static Registro:
//   static const Registro registro{{ Comando{...}, Comando{...} }};
class TabelaDeComandos {
public:
    static TabelaDeComandos& global();
    void adicionar(Comando c);
    const Comando* procurar(std::string_view nome) const;
    std::vector<std::string> nomes() const;

private:
    std::vector<Comando> comandos_;
};

struct Registro {
    Registro(std::initializer_list<Comando> comandos);
};

// Decodes the argument object for `c`; fails with the bridge's two exact texts.
Resultado<Args> decodificar_argumentos(const Comando& c, const Json& objeto);

// An argument object read from its JSON text. The command's Bytes arguments are
// scanned straight into byte vectors (and left out of `objeto`), so a large byte array
// never becomes a JSON array first. Decoding gives the same values and error texts as
// decoding the parsed object would.
struct ArgumentosLidos {
    Json objeto;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bytes;
    // Keys whose value nests deeper than profundidade_maxima: left out of `objeto`
    // (copying or printing such a value recurses once per level), and an argument
    // error when the command reads them.
    std::vector<std::string> fundos;
};

// How deep an argument's value (or any JSON text the host reads) may nest arrays and
// objects. Far above anything the page sends; far below what the stack can take.
inline constexpr std::size_t profundidade_maxima = 128;

// Parses JSON text that nests no deeper than profundidade_maxima; nothing otherwise.
std::optional<Json> ler_json(std::string_view texto);
// Reads `texto` as JSON; nothing when it is not JSON. The value may be anything (the
// caller checks that it is an object). Without `c` the text is parsed as usual.
std::optional<ArgumentosLidos> ler_argumentos(std::string_view texto, const Comando* c);
Resultado<Args> decodificar_argumentos(const Comando& c, ArgumentosLidos lidos);

// A call posted by the window: the text of {"comando": name, "argumentos": {...}},
// read with the same fast path. Nothing when the text is not JSON, not an object or
// has no text "comando"; absent "argumentos" reads as {}.
struct ChamadaLida {
    std::string comando;
    ArgumentosLidos argumentos;
    Json id;  // "id" when present (the WebSocket channel's reply key), else null
};
std::optional<ChamadaLida> ler_chamada(std::string_view texto);

// Plugin commands are named "plugin:<plugin>|<command>".
std::string nome_de_plugin(std::string_view plugin, std::string_view comando);

}  // namespace zelvio
