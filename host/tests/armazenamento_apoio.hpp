/*
 * Gives storage tests a temporary data folder by pointing the shared context's executable path
 * into it for one test and restoring it afterwards. It also offers helpers: gzip compression of
 * text, reading and writing whole files, and a one-value query over a separate read-only SQLite
 * connection. SetUp and TearDown must pair up, because the executable path lives in shared context
 * that later tests also read.
 */
#pragma once
// Fixtures shared by the storage tests (data folder, logs, database): a temporary
// data folder that the running "executable" points at, gzip, an outside reader.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/contexto.hpp"
#include "tests/apoio.hpp"

namespace zelvio::teste {

namespace fs = std::filesystem;

// A temp folder with the executable "inside" it, so that it is the data folder.
class ComPastaDeDados : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved first so that TearDown puts back whatever path was set before, which keeps the
        // change local to one test.
        anterior_ = contexto().executavel;
        dados_ = tmp_.caminho() / "dados";
        fs::create_directories(dados_);
        // The executable file itself is never created; only its parent matters, and that parent is
        // the data folder.
        contexto().executavel = dados_ / "zelvio-go-beta";
    }
    void TearDown() override { contexto().executavel = anterior_; }

    const fs::path& dados() const { return dados_; }
    fs::path tmp() const { return tmp_.caminho(); }

private:
    PastaTemporaria tmp_;
    fs::path dados_;
    fs::path anterior_;
};

inline std::vector<std::uint8_t> gzip(std::string_view texto) {
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of a raw zlib
    // stream.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound so that the single Z_FINISH call below can write the whole stream;
    // the resize afterwards trims the buffer to total_out.
    std::vector<std::uint8_t> out(deflateBound(&z, texto.size()) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    z.avail_in = static_cast<uInt>(texto.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string ler(const fs::path& p) {
    std::string s;
    // A missing or unreadable file gives an empty string, not a failure.
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

inline void gravar(const fs::path& p, std::string_view conteudo) {
    fs::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    // ASSERT_NE in a void helper returns only from this helper on failure, not from the calling
    // test.
    ASSERT_NE(f, nullptr) << p;
    std::fwrite(conteudo.data(), 1, conteudo.size(), f);
    std::fclose(f);
}

// One value from an independent connection to the file.
inline std::string consultar_externo(const fs::path& arquivo, const std::string& sql) {
    sqlite3* db = nullptr;
    // Kept when the open fails or the step errors; a query with no row gives "<vazio>" and a SQL
    // NULL gives "NULL".
    std::string r = "<erro>";
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The code under test may hold a lock on the file, so this connection waits up to ten
        // seconds instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const auto* t = sqlite3_column_text(st, 0);
                r = t ? reinterpret_cast<const char*>(t) : "NULL";
            } else if (rc == SQLITE_DONE) {
                r = "<vazio>";
            }
        } else {
            r = std::string("<erro: ") + sqlite3_errmsg(db) + ">";
        }
        sqlite3_finalize(st);
    }
    // Runs even after a failed open, since sqlite3_open_v2 can still hand back a handle that must
    // be closed; closing a null handle does nothing.
    sqlite3_close(db);
    return r;
}

}  // namespace zelvio::teste
