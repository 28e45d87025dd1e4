/*
 * Checks how an installation identifier is built from a folder: the prefix, a dot and the first 8
 * bytes of the SHA-256 of the normalized path as 16 lowercase hex digits. Paths that differ only
 * in case or in trailing slashes and backslashes give the same identifier, invalid UTF-8 bytes
 * become U+FFFD before hashing, an executable path with no folder gives none, and nome_dbus puts
 * an "i" before each dotted part that starts with a digit.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "app/identidade.hpp"

namespace zelvio {
namespace {

// hex holds 16 digits plus the NUL that snprintf writes; each call writes two digits and a
// terminator that the next call overwrites.
std::string sha_prefixo(const std::string& texto) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), d);
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

TEST(Identidade, PastasQueDiferemSoEmCaixaOuSeparadoresFinais) {
    const char* iguais[] = {"/opt/Zelvio", "/opt/zelvio", "/OPT/ZELVIO/", "/opt/zelvio//", "/opt/zelvio\\", "/opt/zelvio/\\/"};
    auto esperado = "com.zelvio.pdv." + sha_prefixo("/opt/zelvio");
    for (auto p : iguais) EXPECT_EQ(identificador_da_pasta("com.zelvio.pdv", p), esperado) << p;
    EXPECT_NE(identificador_da_pasta("com.zelvio.pdv", "/opt/zelvio2"), esperado);
}

TEST(Identidade, MinusculasUnicodeEUtf8Invalido) {
    // Accented capitals lower like any letter; invalid bytes become U+FFFD.
    EXPECT_EQ(identificador_da_pasta("x", "/Lojas/SÃO PAULO"), "x." + sha_prefixo("/lojas/são paulo"));
    EXPECT_EQ(identificador_da_pasta("x", std::string("/a\xff")), "x." + sha_prefixo("/a\xEF\xBF\xBD"));
}

TEST(Identidade, ExecutavelSemPastaNaoTemIdentidade) {
    EXPECT_FALSE(identificador_da_instalacao("x", "").has_value());
    EXPECT_FALSE(identificador_da_instalacao("x", "zelvio-pdv").has_value());
    EXPECT_EQ(identificador_da_instalacao("x", "/opt/z/zelvio-pdv").value(), identificador_da_pasta("x", "/opt/z"));
}

TEST(Identidade, NomeDbus) {
    struct Caso { const char* entrada; const char* saida; } casos[] = {
        {"com.zelvio.pdv.0123abcd", "com.zelvio.pdv.i0123abcd"},
        {"com.zelvio.pdv.abcd0123", "com.zelvio.pdv.abcd0123"},
        {"com.zelvio.pdv.9", "com.zelvio.pdv.i9"},
        {"1com..pdv", "i1com..pdv"},
        {"com.zelvio.pdv", "com.zelvio.pdv"},
    };
    for (auto& c : casos) EXPECT_EQ(nome_dbus(c.entrada), c.saida) << c.entrada;
}

}  // namespace
}  // namespace zelvio
