/*
 * Implements the process-wide command table and the decoding of a JSON argument object into typed
 * Args. Static Registro objects fill the single table that global() returns, and procurar finds a
 * command by scanning the names in order. decodificar_objeto walks the command's argument list in
 * order. When an ArgumentosLidos is given, it takes pre-scanned byte vectors and too-deep keys
 * from it; otherwise it decodes each key with decodificar, which checks the JSON type and numeric
 * range. The first argument that fails ends decoding, with a message of the form "invalid args `x`
 * for command `y`: ...".
 */
#include "bridge/comandos.hpp"

#include <algorithm>
#include <limits>

namespace zelvio {

// A TextoOpcional decoded from null or from an absent key is stored as monostate and reads back as
// nullopt. Any alternative other than monostate or string makes std::get throw.
std::optional<std::string> Args::texto_opcional(std::size_t i) const {
    const auto& v = valores_.at(i);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::string>(v);
}

// The table is a function-local static built on first use, so Registro objects in any translation
// unit can add to it during static initialisation, whatever their order.
TabelaDeComandos& TabelaDeComandos::global() {
    static TabelaDeComandos tabela;
    return tabela;
}

void TabelaDeComandos::adicionar(Comando c) { comandos_.push_back(std::move(c)); }

// Names are compared in insertion order, so when two entries share a name the one added first is
// returned.
const Comando* TabelaDeComandos::procurar(std::string_view nome) const {
    for (const auto& c : comandos_)
        if (c.nome == nome) return &c;
    return nullptr;
}

// Returns a copy of every name, sorted lexicographically, with duplicates kept.
std::vector<std::string> TabelaDeComandos::nomes() const {
    std::vector<std::string> n;
    for (const auto& c : comandos_) n.push_back(c.nome);
    std::sort(n.begin(), n.end());
    return n;
}

// Each Comando is copied into the global table, because initializer_list elements are const.
Registro::Registro(std::initializer_list<Comando> comandos) {
    for (const auto& c : comandos) TabelaDeComandos::global().adicionar(c);
}

// For example, plugin "x" and command "y" give "plugin:x|y".
std::string nome_de_plugin(std::string_view plugin, std::string_view comando) {
    return "plugin:" + std::string(plugin) + "|" + std::string(comando);
}

namespace {

// Describes a JSON value the way the decoder's messages do.
std::string descrever(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
    }
}

// A wrong JSON kind is a type error; the right kind out of range is a value error (see
// valor_invalido). For example, "abc" for i64 gives "invalid type: string \"abc\", expected i64".
std::string tipo_invalido(const Json& v, const char* esperado) {
    return "invalid type: " + descrever(v) + ", expected " + esperado;
}

std::string valor_invalido(const Json& v, const char* esperado) {
    return "invalid value: " + descrever(v) + ", expected " + esperado;
}

// An unsigned number within [0, maximo].
Resultado<std::uint64_t> sem_sinal_ate(const Json& v, std::uint64_t maximo, const char* esperado) {
    // A number in unsigned storage is compared directly with maximo. For example, 70000 for Porta
    // gives "invalid value: integer `70000`, expected u16".
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > maximo) return erro(valor_invalido(v, esperado));
        return n;
    }
    if (v.is_number_integer()) {  // signed storage: JSON built in code holds small numbers this way
        auto n = v.get<std::int64_t>();
        // A negative number is rejected before the cast, so -1 never turns into a huge unsigned
        // value that could pass the test.
        if (n < 0 || static_cast<std::uint64_t>(n) > maximo) return erro(valor_invalido(v, esperado));
        return static_cast<std::uint64_t>(n);
    }
    return erro(tipo_invalido(v, esperado));
}

// Checks one JSON value against tipo and returns the Args::Valor alternative the accessors read:
// string, int64 for Inteiro, uint64 for SemSinal, Porta and Byte, a byte vector for Bytes, and the
// JSON value itself for Valores, Json and JsonOpcional.
Resultado<Args::Valor> decodificar(const Json& v, Tipo tipo) {
    switch (tipo) {
    case Tipo::Texto:
    case Tipo::TextoOpcional:
        // Null is accepted only for TextoOpcional. For Texto, null falls through to "invalid type:
        // null, expected a string".
        if (v.is_null() && tipo == Tipo::TextoOpcional) return Args::Valor{std::monostate{}};
        if (!v.is_string()) return erro(tipo_invalido(v, "a string"));
        return Args::Valor{v.get<std::string>()};
    case Tipo::Inteiro:
        // is_number_integer is also true for unsigned storage, so the second test limits this
        // branch to signed storage.
        if (v.is_number_integer() && !v.is_number_unsigned()) return Args::Valor{v.get<std::int64_t>()};
        if (v.is_number_unsigned()) {
            auto n = v.get<std::uint64_t>();
            // An unsigned value above the int64 maximum, e.g. 9223372036854775808, is an invalid
            // value rather than an invalid type.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return erro(valor_invalido(v, "i64"));
            return Args::Valor{static_cast<std::int64_t>(n)};
        }
        return erro(tipo_invalido(v, "i64"));
    case Tipo::SemSinal: {
        // With the maximum set to the full uint64 range, only a negative integer (invalid value)
        // or a non-integer (invalid type) can fail.
        auto n = TRY(sem_sinal_ate(v, std::numeric_limits<std::uint64_t>::max(), "u64"));
        return Args::Valor{n};
    }
    case Tipo::Porta: {
        auto n = TRY(sem_sinal_ate(v, 65535, "u16"));
        return Args::Valor{n};
    }
    case Tipo::Byte: {
        auto n = TRY(sem_sinal_ate(v, 255, "u8"));
        return Args::Valor{n};
    }
    case Tipo::Bytes: {
        if (!v.is_array()) return erro(tipo_invalido(v, "a sequence"));
        std::vector<std::uint8_t> bytes;
        bytes.reserve(v.size());
        for (const auto& e : v) {
            if (e.is_number_integer()) {
                auto n = e.is_number_unsigned() ? e.get<std::uint64_t>() : static_cast<std::uint64_t>(e.get<std::int64_t>());
                if (n <= 255) {  // a negative number wraps far above 255
                    bytes.push_back(static_cast<std::uint8_t>(n));
                    continue;
                }
                // The error quotes the offending element, not the whole array, and the first bad
                // element fails the whole argument.
                return erro(valor_invalido(e, "u8"));
            }
            return erro(tipo_invalido(e, "u8"));
        }
        return Args::Valor{std::move(bytes)};
    }
    case Tipo::Valores:
        if (!v.is_array()) return erro(tipo_invalido(v, "a sequence"));
        // Only the arrayness is checked; the elements stay as arbitrary JSON.
        return Args::Valor{v};
    case Tipo::Json:
    case Tipo::JsonOpcional:
        // A key that is present keeps its value as given, including an explicit null for
        // JsonOpcional.
        return Args::Valor{v};
    }
    return erro("tipo de argumento desconhecido");
}

// These are the only two types that may be missing from the object without an error.
bool opcional(Tipo t) { return t == Tipo::TextoOpcional || t == Tipo::JsonOpcional; }

// `bytes`: Bytes arguments already scanned from the request text (see leitura.cpp).
// `fundos`: keys whose value nested too deep to be read.
Resultado<Args> decodificar_objeto(const Comando& c, const Json& objeto,
                                   std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* bytes,
                                   const std::vector<std::string>* fundos) {
    std::vector<Args::Valor> valores;
    valores.reserve(c.argumentos.size());
    for (const auto& arg : c.argumentos) {
        // Deep keys were left out of objeto, so this check must come first. Otherwise a required
        // argument would report a missing key, and an optional one would decode as absent.
        if (fundos && std::ranges::find(*fundos, arg.nome) != fundos->end())
            return erro("invalid args `" + arg.nome + "` for command `" + c.nome + "`: recursion limit exceeded (more than " +
                        std::to_string(profundidade_maxima) + " nested levels)");
        // A scanned byte vector is moved out of the list, which consumes `bytes`. If the key was
        // not scanned, decoding falls back to objeto.
        if (bytes && arg.tipo == Tipo::Bytes) {
            auto b = std::find_if(bytes->begin(), bytes->end(), [&](const auto& par) { return par.first == arg.nome; });
            if (b != bytes->end()) {
                valores.emplace_back(std::move(b->second));
                continue;
            }
        }
        // A top-level value that is not an object (e.g. null or an array) makes every argument
        // absent. Optional ones get defaults, and the first required one fails with "command X
        // missing required key Y".
        auto it = objeto.is_object() ? objeto.find(arg.nome) : objeto.end();
        if (!objeto.is_object() || it == objeto.end()) {
            if (opcional(arg.tipo)) {
                // An absent JsonOpcional becomes a null Json so that json(i) works; an absent
                // TextoOpcional becomes monostate for texto_opcional.
                valores.emplace_back(arg.tipo == Tipo::JsonOpcional ? Args::Valor{Json()} : Args::Valor{std::monostate{}});
                continue;
            }
            return erro("command " + c.nome + " missing required key " + arg.nome);
        }
        auto v = decodificar(*it, arg.tipo);
        if (!v) return erro("invalid args `" + arg.nome + "` for command `" + c.nome + "`: " + v.error());
        valores.push_back(std::move(*v));
    }
    return Args(std::move(valores));
}

}  // namespace

// In this form there are no pre-scanned bytes or deep keys, so every argument is decoded from the
// JSON tree.
Resultado<Args> decodificar_argumentos(const Comando& c, const Json& objeto) { return decodificar_objeto(c, objeto, nullptr, nullptr); }

// lidos is owned here, so its byte vectors can be moved into the Args instead of being copied.
Resultado<Args> decodificar_argumentos(const Comando& c, ArgumentosLidos lidos) {
    return decodificar_objeto(c, lidos.objeto, &lidos.bytes, &lidos.fundos);
}

}  // namespace zelvio
