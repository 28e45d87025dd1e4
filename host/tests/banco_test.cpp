// Database URL.
#include <gtest/gtest.h>

#include "db/banco.hpp"
#include "tests/armazenamento_apoio.hpp"

namespace zelvio::teste {
namespace {

// Inherits the data-folder setup from ComPastaDeDados; each test picks the folder that
// `database_url` resolves against by setting contexto().executavel.
class UrlDoBanco : public ComPastaDeDados {};

TEST_F(UrlDoBanco, CaminhoComEspacosEAcentosFicaComoEsta) {
    // Spaces, accents and parentheses must reach the URL unescaped, because the expected value is
    // just "sqlite:" followed by the plain path string.
    const fs::path pasta = tmp() / "Usuários" / "joão" / "Zelvio GO (Beta)";
    contexto().executavel = pasta / "zelvio-go-beta";
    const auto r = chamar("database_url");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json("sqlite:" + (pasta / "db" / "data.db").string()));
    EXPECT_TRUE(fs::is_directory(pasta / "db"));
    // The command creates the db folder but leaves the database file itself absent.
    EXPECT_FALSE(fs::exists(pasta / "db" / "data.db")) << "only the plugin creates the file";

    // A second call on the same context must return the identical URL, so repeating it once the
    // folder exists changes nothing.
    const auto de_novo = chamar("database_url");
    ASSERT_TRUE(de_novo);
    EXPECT_EQ(*de_novo, *r);
}

TEST_F(UrlDoBanco, PastaDbImpossivelAindaDaAUrl) {
    // A file takes the db folder's name, so the folder cannot be created, yet db_url still returns
    // the URL instead of an error.
    gravar(dados() / "db", "um arquivo no lugar da pasta");
    const auto r = db_url();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "sqlite:" + (dados() / "db" / "data.db").string());
}

TEST_F(UrlDoBanco, SemPastaDeDadosFalha) {
    // An empty executable path leaves no folder to derive, and the command returns that as its
    // error text.
    contexto().executavel = "";
    const auto r = chamar("database_url");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "caminho do executável indisponível");
}

}  // namespace
}  // namespace zelvio::teste
