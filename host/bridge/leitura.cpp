// Reading an argument object from its JSON text with a fast path for byte arrays.
//
// A file or a compressed script travels as a JSON array of numbers; building that
// array as a DOM (one JSON value per byte) and then copying it into a vector costs far
// more than the bytes are worth. Here the top-level object is scanned by hand: the
// values of the command's Bytes keys go straight into byte vectors, every other value
// is parsed by the JSON library from its own slice of the text. Anything the scanner
// is not sure about (a byte array with a negative, a float, a string...; odd syntax)
// is left to the library: a doubtful array becomes an ordinary JSON value, so the
// decoder reports it with its usual text; a doubtful object falls back to parsing the
// whole text. So the result is always what parsing the whole text would have given.
#include <algorithm>
#include <cstring>

#include "bridge/comandos.hpp"

namespace zelvio {

namespace {

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* pular_espacos(const char* p, const char* fim) {
    while (p < fim && espaco(*p)) ++p;
    return p;
}

// `p` at an opening quote: just past the closing one, or nullptr.
const char* fim_de_texto(const char* p, const char* fim) {
    const char* q = p + 1;
    for (;;) {
        q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(fim - q)));
        if (!q) return nullptr;
        const char* b = q;
        while (b > p + 1 && b[-1] == '\\') --b;
        if (((q - b) & 1) == 0) return q + 1;  // an even run of backslashes escapes nothing
        ++q;
    }
}

// End of the value starting at `p` for valid JSON; the library checks the slice.
const char* fim_de_valor(const char* p, const char* fim) {
    if (p >= fim) return nullptr;
    if (*p == '"') return fim_de_texto(p, fim);
    if (*p == '{' || *p == '[') {
        int profundidade = 0;
        while (p < fim) {
            const char c = *p;
            if (c == '"') {
                p = fim_de_texto(p, fim);
                if (!p) return nullptr;
                continue;
            }
            if (c == '{' || c == '[') {
                ++profundidade;
            } else if (c == '}' || c == ']') {
                if (--profundidade == 0) return p + 1;
            }
            ++p;
        }
        return nullptr;
    }
    while (p < fim && !espaco(*p) && *p != ',' && *p != '}' && *p != ']') ++p;
    return p;
}

// Whether `texto` nests arrays and objects more than `limite` levels deep (strings are
// skipped; the text need not be valid JSON).
bool excede_profundidade(std::string_view texto, std::size_t limite) {
    const char* p = texto.data();
    const char* const fim = p + texto.size();
    std::size_t nivel = 0;
    while (p < fim) {
        const char c = *p;
        if (c == '"') {
            p = fim_de_texto(p, fim);
            if (!p) return false;
            continue;
        }
        if (c == '[' || c == '{') {
            if (++nivel > limite) return true;
        } else if ((c == ']' || c == '}') && nivel > 0) {
            --nivel;
        }
        ++p;
    }
    return false;
}

bool digito(char c) { return c >= '0' && c <= '9'; }

// `p` at '[': scans an array of integers 0..255 into `saida`. Returns the position
// past ']', or nullptr at the first thing that is not such a number (the caller
// then lets the library read the value).
const char* ler_bytes(const char* p, const char* fim, std::vector<std::uint8_t>& saida) {
    p = pular_espacos(p + 1, fim);
    if (p < fim && *p == ']') return p + 1;
    for (;;) {
        if (p >= fim || !digito(*p)) return nullptr;
        unsigned v = static_cast<unsigned>(*p++ - '0');
        if (v == 0) {
            if (p < fim && digito(*p)) return nullptr;  // leading zero: not JSON
        } else {
            while (p < fim && digito(*p)) {
                v = v * 10 + static_cast<unsigned>(*p++ - '0');
                if (v > 255) return nullptr;
            }
        }
        if (p < fim && (*p == '.' || *p == 'e' || *p == 'E')) return nullptr;
        saida.push_back(static_cast<std::uint8_t>(v));
        if (p < fim && *p == ',') {
            ++p;
            if (p < fim && !espaco(*p)) continue;  // the common case: "1,2,3"
            p = pular_espacos(p, fim);
            continue;
        }
        p = pular_espacos(p, fim);
        if (p < fim && *p == ',') {
            p = pular_espacos(p + 1, fim);
            continue;
        }
        if (p < fim && *p == ']') return p + 1;
        return nullptr;
    }
}

std::optional<Json> json_de(const char* inicio, const char* fim) {
    auto j = Json::parse(inicio, fim, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

bool eh_bytes(const Comando& c, const std::string& chave) {
    return std::any_of(c.argumentos.begin(), c.argumentos.end(),
                       [&](const Argumento& a) { return a.tipo == Tipo::Bytes && a.nome == chave; });
}

// Walks a top-level object: `valor(chave, p)` reads the value at `p` and returns the
// position past it, or nullptr to give up. False when the scanner gives up.
template <class F>
bool recorrer_objeto(std::string_view texto, F&& valor) {
    const char* p = texto.data();
    const char* const fim = p + texto.size();
    p = pular_espacos(p, fim);
    if (p >= fim || *p != '{') return false;
    p = pular_espacos(p + 1, fim);
    if (p < fim && *p == '}') return pular_espacos(p + 1, fim) == fim;
    for (;;) {
        if (p >= fim || *p != '"') return false;
        const char* fim_chave = fim_de_texto(p, fim);
        if (!fim_chave) return false;
        std::string chave;
        const bool simples = std::all_of(p + 1, fim_chave - 1, [](char ch) {
            auto u = static_cast<unsigned char>(ch);
            return u >= 0x20 && u < 0x80 && ch != '\\';
        });
        if (simples) {
            chave.assign(p + 1, fim_chave - 1);
        } else {
            auto j = json_de(p, fim_chave);
            if (!j) return false;
            chave = j->get<std::string>();
        }
        p = pular_espacos(fim_chave, fim);
        if (p >= fim || *p != ':') return false;
        p = pular_espacos(p + 1, fim);
        p = valor(std::move(chave), p, fim);
        if (!p) return false;
        p = pular_espacos(p, fim);
        if (p < fim && *p == ',') {
            p = pular_espacos(p + 1, fim);
            continue;
        }
        if (p < fim && *p == '}') return pular_espacos(p + 1, fim) == fim;
        return false;
    }
}

// Reads a value with the library into `destino`; the position past it, or nullptr.
const char* ler_valor(const char* p, const char* fim, Json& destino) {
    const char* fim_valor = fim_de_valor(p, fim);
    if (!fim_valor) return nullptr;
    auto valor = json_de(p, fim_valor);
    if (!valor) return nullptr;
    destino = std::move(*valor);
    return fim_valor;
}

// Reads the value at `p` for `chave` into `lidos`: one that nests deeper than the limit
// is only checked to be JSON and named in `fundos` instead of being built (copying or
// printing it would recurse once per level). The position past it, or nullptr.
const char* ler_valor_limitado(std::string chave, const char* p, const char* fim, ArgumentosLidos& lidos) {
    const char* depois = fim_de_valor(p, fim);
    if (!depois) return nullptr;
    if (!excede_profundidade(std::string_view(p, static_cast<std::size_t>(depois - p)), profundidade_maxima))
        return ler_valor(p, fim, lidos.objeto[chave]);
    if (!Json::accept(p, depois)) return nullptr;
    lidos.fundos.push_back(std::move(chave));
    return depois;
}

// The reading of an argument object key by key; nothing when the scanner gives up. The
// values of `c`'s Bytes keys are scanned straight into byte vectors when given.
std::optional<ArgumentosLidos> ler_objeto(std::string_view texto, const Comando* c) {
    ArgumentosLidos lidos{Json::object(), {}, {}};
    const bool ok = recorrer_objeto(texto, [&](std::string chave, const char* p, const char* fim) -> const char* {
        // A later duplicate key wins, as in the library's own parse.
        lidos.objeto.erase(chave);
        std::erase_if(lidos.bytes, [&](const auto& par) { return par.first == chave; });
        std::erase(lidos.fundos, chave);
        if (c && p < fim && *p == '[' && eh_bytes(*c, chave)) {
            std::vector<std::uint8_t> bytes;
            if (const char* depois = ler_bytes(p, fim, bytes)) {
                lidos.bytes.emplace_back(std::move(chave), std::move(bytes));
                return depois;
            }
        }
        return ler_valor_limitado(std::move(chave), p, fim, lidos);
    });
    if (!ok) return std::nullopt;
    return lidos;
}

}  // namespace

std::optional<Json> ler_json(std::string_view texto) {
    if (excede_profundidade(texto, profundidade_maxima)) return std::nullopt;
    auto j = Json::parse(texto, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<ArgumentosLidos> ler_argumentos(std::string_view texto, const Comando* c) {
    const bool tem_bytes =
        c && std::any_of(c->argumentos.begin(), c->argumentos.end(), [](const Argumento& a) { return a.tipo == Tipo::Bytes; });
    if (tem_bytes)
        if (auto lidos = ler_objeto(texto, c)) return lidos;
    // The object itself is one level. A deeper text is read key by key, each value
    // against the limit; one that is JSON but no object reads as null (no argument object).
    if (excede_profundidade(texto, profundidade_maxima + 1)) {
        if (auto lidos = ler_objeto(texto, nullptr)) return lidos;
        if (!Json::accept(texto)) return std::nullopt;
        return ArgumentosLidos{Json(nullptr), {}, {}};
    }
    auto j = Json::parse(texto, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return ArgumentosLidos{std::move(j), {}, {}};
}

}  // namespace zelvio

namespace zelvio {

std::optional<ChamadaLida> ler_chamada(std::string_view texto) {
    Json comando, id;
    std::optional<std::string_view> argumentos;
    bool fundo = false;  // "comando" or "id" nested past the limit: not a call
    const bool ok = recorrer_objeto(texto, [&](std::string chave, const char* p, const char* fim) -> const char* {
        const char* depois = fim_de_valor(p, fim);
        if (!depois) return nullptr;
        const std::string_view valor(p, static_cast<std::size_t>(depois - p));
        if (chave == "argumentos") {
            argumentos = valor;
            return depois;  // checked below, when the command is known
        }
        if (excede_profundidade(valor, profundidade_maxima)) {
            if (!Json::accept(p, depois)) return nullptr;
            if (chave == "comando" || chave == "id") fundo = true;
            return depois;
        }
        Json descartado;
        return ler_valor(p, fim, chave == "comando" ? comando : chave == "id" ? id : descartado);
    });
    if (fundo) return std::nullopt;
    if (ok && comando.is_string()) {
        ChamadaLida chamada{comando.get<std::string>(), {Json::object(), {}, {}}, id};
        if (!argumentos) return chamada;
        auto lidos = ler_argumentos(*argumentos, TabelaDeComandos::global().procurar(chamada.comando));
        if (!lidos) return std::nullopt;  // the slice is the object's own value: the text is not JSON
        chamada.argumentos = std::move(*lidos);
        return chamada;
    }
    if (ok) return std::nullopt;
    auto msg = ler_json(texto);
    if (!msg || !msg->is_object()) return std::nullopt;
    auto it = msg->find("comando");
    if (it == msg->end() || !it->is_string()) return std::nullopt;
    return ChamadaLida{it->get<std::string>(), {msg->value("argumentos", Json::object()), {}, {}}, msg->value("id", Json())};
}

}  // namespace zelvio
