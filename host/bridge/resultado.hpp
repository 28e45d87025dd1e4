#pragma once
// Result type used by every handler: a value or a Portuguese error text.
// Nothing throws across the bridge.
#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace zelvio {

using Json = nlohmann::json;

template <class T>
using Resultado = std::expected<T, std::string>;

// Error of any Resultado: `return erro("texto");`
inline std::unexpected<std::string> erro(std::string texto) { return std::unexpected(std::move(texto)); }

// `auto x = TRY(f());` returns the error of f() from the enclosing function.
#define TRY(expr)                                                  \
    ({                                                             \
        auto&& try_resultado_ = (expr);                            \
        if (!try_resultado_) return ::zelvio::erro(std::move(try_resultado_).error()); \
        std::move(*try_resultado_);                                \
    })

// Same for Resultado<void>-like checks where there is no value to take.
#define TRY_VOID(expr)                                             \
    do {                                                           \
        auto&& try_resultado_ = (expr);                            \
        if (!try_resultado_) return ::zelvio::erro(std::move(try_resultado_).error()); \
    } while (0)

}  // namespace zelvio
