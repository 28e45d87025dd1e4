#include "db/sqlite.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "files/texto.hpp"

namespace zelvio::banco {

namespace {

struct Finalizar {
    sqlite3_stmt* st;
    ~Finalizar() { sqlite3_finalize(st); }
};

Resultado<void> falha_de_vinculo(sqlite3* db, int rc) {
    if (rc == SQLITE_OK) return {};
    return erro(erro_de(db));
}

Resultado<void> vincular(sqlite3* db, sqlite3_stmt* st, int i, const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return falha_de_vinculo(db, sqlite3_bind_null(st, i));
    case Json::value_t::boolean: return falha_de_vinculo(db, sqlite3_bind_int64(st, i, v.get<bool>() ? 1 : 0));
    case Json::value_t::number_integer: return falha_de_vinculo(db, sqlite3_bind_int64(st, i, v.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        const auto n = v.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return falha_de_vinculo(db, sqlite3_bind_int64(st, i, static_cast<std::int64_t>(n)));
        return falha_de_vinculo(db, sqlite3_bind_double(st, i, static_cast<double>(n)));
    }
    case Json::value_t::number_float: return falha_de_vinculo(db, sqlite3_bind_double(st, i, v.get<double>()));
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        return falha_de_vinculo(db, sqlite3_bind_text64(st, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    default: {
        // Arrays and objects are stored as their compact JSON text.
        const std::string s = v.dump();
        return falha_de_vinculo(db, sqlite3_bind_text64(st, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    }
}

// Whether only white space and semicolons are left from `p`.
bool so_resta_nada(const char* p, const char* fim) {
    for (; p < fim; ++p)
        if (*p != ';' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') return false;
    return true;
}

// Steps a bound statement to its end, handing each row to `linha`.
template <class AoLer>
Resultado<void> passos(sqlite3* db, sqlite3_stmt* st, int indice, AoLer& linha) {
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            linha(st, indice);
            continue;
        }
        if (rc == SQLITE_DONE) return {};
        return erro(erro_de(db));
    }
}

// Runs each statement of `sql`; `linha` (when set) receives each result row. With a
// cache, a text of one statement is compiled once and kept for the next time.
template <class AoLer>
Resultado<ResultadoExecucao> rodar(sqlite3* db, const std::string& sql, const Json& params, AoLer&& linha,
                                   CacheDeInstrucoes* cache = nullptr) {
    // SQLite stops reading SQL at a NUL byte, which would silently drop the rest.
    if (sql.find('\0') != std::string_view::npos) return erro("o SQL contém um byte nulo");
    ResultadoExecucao r;
    int proximo_anonimo = 0;
    if (cache) {
        if (sqlite3_stmt* st = cache->tomar(sql)) {
            struct Devolver {
                CacheDeInstrucoes* c;
                const std::string& sql;
                sqlite3_stmt* st;
                ~Devolver() {
                    sqlite3_reset(st);
                    sqlite3_clear_bindings(st);
                    c->devolver(sql, st);
                }
            } devolver{cache, sql, st};
            TRY_VOID(com_parametros(db, st, params, proximo_anonimo));
            TRY_VOID(passos(db, st, 0, linha));
            if (!sqlite3_stmt_readonly(st)) r.rowsAffected = static_cast<std::uint64_t>(sqlite3_changes64(db));
            r.lastInsertId = sqlite3_last_insert_rowid(db);
            return r;
        }
    }
    const char* p = sql.data();
    const char* const fim = sql.data() + sql.size();
    int indice = 0;
    while (p < fim) {
        sqlite3_stmt* st = nullptr;
        const char* cauda = nullptr;
        // -1: read up to the terminator. A positive length without it makes SQLite copy
        // the rest of the text on every statement, quadratic on a long script.
        if (sqlite3_prepare_v2(db, p, -1, &st, &cauda) != SQLITE_OK) {
            sqlite3_finalize(st);
            return erro(erro_de(db));
        }
        // kept when it is the text's only statement and a cache is at hand
        const bool guardar = cache && st && indice == 0 && cauda && so_resta_nada(cauda, fim);
        struct Fim {
            sqlite3_stmt* st;
            CacheDeInstrucoes* cache;
            const std::string& sql;
            ~Fim() {
                if (!cache) {
                    sqlite3_finalize(st);
                    return;
                }
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
                cache->devolver(sql, st);
            }
        } fim_da_instrucao{st, guardar ? cache : nullptr, sql};
        if (!st) {  // only white space or a comment was left
            if (cauda == nullptr || cauda <= p) break;
            p = cauda;
            continue;
        }
        TRY_VOID(com_parametros(db, st, params, proximo_anonimo));
        TRY_VOID(passos(db, st, indice, linha));
        // sqlite3_changes keeps the count of the last writing statement; a read must
        // not report it again.
        if (!sqlite3_stmt_readonly(st)) r.rowsAffected += static_cast<std::uint64_t>(sqlite3_changes64(db));
        p = cauda;
        ++indice;
    }
    r.lastInsertId = sqlite3_last_insert_rowid(db);
    return r;
}

}  // namespace

std::string erro_de(sqlite3* db) {
    if (!db) return "sem memória para abrir o banco de dados";
    return texto::utf8_com_substituicao(sqlite3_errmsg(db));
}

Resultado<std::string> caminho_da_url(std::string_view url) {
    if (!url.starts_with("sqlite:")) return erro("URL de banco de dados inválida: " + std::string(url));
    std::string_view resto = url.substr(7);
    if (resto.starts_with("//")) resto.remove_prefix(2);
    if (resto.empty()) return erro("URL de banco de dados inválida: " + std::string(url));
    return std::string(resto);
}

Resultado<Conexao> abrir(std::string_view url, bool criar) {
    const std::string caminho = TRY(caminho_da_url(url));
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (criar ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(caminho.c_str(), &db, flags, nullptr);
    Conexao c(db);
    if (rc != SQLITE_OK) return erro(erro_de(db));
    sqlite3_busy_timeout(db, espera_de_trava_ms);
    sqlite3_extended_result_codes(db, 1);
    // A large store is read at random (the product search touches a thousand rows
    // spread over the tables): mapping the file serves those reads from the system's
    // page cache without a read call each, and a larger cache keeps the hot pages.
    TRY_VOID(executar_script(db, "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-32768"));
    return c;
}

Json para_json(const ResultadoExecucao& r) {
    return Json{{"rowsAffected", r.rowsAffected}, {"lastInsertId", r.lastInsertId}};
}

Resultado<void> com_parametros(sqlite3* db, sqlite3_stmt* st, const Json& params, int& proximo_anonimo) {
    const int total = sqlite3_bind_parameter_count(st);
    const std::size_t disponiveis = params.is_array() ? params.size() : 0;
    for (int i = 1; i <= total; ++i) {
        // SQLite numbers "$N" by order of appearance, not by N: bind by the name.
        std::size_t n = 0;
        const char* nome = sqlite3_bind_parameter_name(st, i);
        if (!nome) {
            n = static_cast<std::size_t>(++proximo_anonimo);
        } else {
            const std::string_view s(nome);
            const std::string_view numero = s.substr(1);
            const bool numerado = (s[0] == '?' || s[0] == '$') && !numero.empty();
            const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), n);
            if (!numerado || ec != std::errc() || fim != numero.data() + numero.size() || n == 0)
                return erro("parâmetro SQL não suportado: " + std::string(s) + " (use $1, $2, …)");
        }
        if (n > disponiveis) continue;  // stays NULL
        TRY_VOID(vincular(db, st, i, params[n - 1]));
    }
    return {};
}

Resultado<ResultadoExecucao> executar(sqlite3* db, const std::string& sql, const Json& params,
                                      CacheDeInstrucoes* cache) {
    return rodar(db, sql, params, [](sqlite3_stmt*, int) {}, cache);
}

sqlite3_stmt* CacheDeInstrucoes::tomar(const std::string& sql) {
    const auto it = m_.find(sql);
    if (it == m_.end()) return nullptr;
    sqlite3_stmt* st = it->second;
    m_.erase(it);
    return st;
}

void CacheDeInstrucoes::devolver(const std::string& sql, sqlite3_stmt* st) {
    // A session seldom runs more distinct texts than this; past it, start over.
    constexpr std::size_t maximo = 256;
    if (m_.size() >= maximo) limpar();
    auto [it, novo] = m_.try_emplace(sql, st);
    if (!novo) sqlite3_finalize(st);  // the same text twice at once: one is enough
}

void CacheDeInstrucoes::limpar() {
    for (auto& [_, st] : m_) sqlite3_finalize(st);
    m_.clear();
}

namespace {

// JSON string literal of UTF-8 text (already checked): quotes, backslash and control
// characters escaped, the rest as it is.
void escrever_texto(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + inicio, i - inicio);
        inicio = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.append(s.data() + inicio, s.size() - inicio);
    out.push_back('"');
}

template <class T>
void escrever_numero(std::string& out, T v) {
    char buf[32];
    const auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? fim : buf);
}

// One cell as JSON text: integers, finite reals, blobs as byte arrays, text that is
// valid UTF-8; anything else is null (an unreadable cell; the row still comes back).
void escrever_celula(std::string& out, sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return escrever_numero(out, static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        if (!std::isfinite(d)) {
            out += "null";
            return;
        }
        const std::size_t antes = out.size();
        escrever_numero(out, d);
        // a real stays a real when read back ("2.0", "-0.0"), as the value it was
        if (out.find_first_of(".e", antes) == std::string::npos) out += ".0";
        return;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
        const int n = sqlite3_column_bytes(st, i);
        out.push_back('[');
        for (int k = 0; k < n; ++k) {
            if (k) out.push_back(',');
            escrever_numero(out, static_cast<unsigned>(p[k]));
        }
        out.push_back(']');
        return;
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const std::string_view s(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        if (!texto::utf8_valido(s)) {
            out += "null";
            return;
        }
        return escrever_texto(out, s);
    }
    default: out += "null";
    }
}

}  // namespace

Resultado<std::string> consultar_escrito(sqlite3* db, const std::string& sql, const Json& params, OrdemDasChaves ordem,
                                         CacheDeInstrucoes* cache) {
    std::string out = "[";
    // Per statement: the key text of each column written ("name":) and the columns in
    // the order their keys are written; a name that comes again later keeps only the
    // later column (as in an object).
    std::vector<std::string> chaves;
    std::vector<int> colunas;
    int ultimo = -1;
    bool primeira = true;
    TRY_VOID(rodar(db, sql, params, [&](sqlite3_stmt* st, int indice) {
        if (indice != ultimo) {
            ultimo = indice;
            const int n = sqlite3_column_count(st);
            std::vector<std::string> nomes;
            for (int i = 0; i < n; ++i) {
                const char* nome = sqlite3_column_name(st, i);
                nomes.push_back(texto::utf8_com_substituicao(nome ? nome : ""));
            }
            chaves.assign(static_cast<std::size_t>(n), std::string());
            colunas.clear();
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                if (std::find(nomes.begin() + i + 1, nomes.end(), nomes[k]) != nomes.end()) continue;
                escrever_texto(chaves[k], nomes[k]);
                chaves[k].push_back(':');
                colunas.push_back(i);
            }
            // std::string compares as unsigned bytes: UTF-8 names sort by byte value
            if (ordem == OrdemDasChaves::PorNome)
                std::sort(colunas.begin(), colunas.end(), [&](int a, int b) {
                    return nomes[static_cast<std::size_t>(a)] < nomes[static_cast<std::size_t>(b)];
                });
        }
        out += primeira ? "{" : ",{";
        primeira = false;
        bool virgula = false;
        for (const int i : colunas) {
            if (virgula) out.push_back(',');
            virgula = true;
            out += chaves[static_cast<std::size_t>(i)];
            escrever_celula(out, st, i);
        }
        out.push_back('}');
    }, cache));
    out.push_back(']');
    return out;
}

Resultado<void> executar_script(sqlite3* db, const std::string& script, CacheDeInstrucoes* cache) {
    TRY_VOID(rodar(db, script, Json::array(), [](sqlite3_stmt*, int) {}, cache));
    return {};
}

}  // namespace zelvio::banco
