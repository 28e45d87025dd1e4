#pragma once
// The SQL plugin the page uses for its ordinary reads and writes of the local
// database: plugin:sql|load, select, execute, close. Each statement commits on its own.
#include <optional>
#include <string>

#include "bridge/resultado.hpp"

namespace zelvio::banco {

// Opens (creating when missing) the database a "sqlite:" URL names; answers the URL.
Resultado<Json> sql_load(const std::string& db);
// Rows of `query` with `values` bound to $1, $2, … (null `values` = none).
Resultado<Json> sql_select(const std::string& db, const std::string& query, const Json& values);
// {"rowsAffected": n, "lastInsertId": id}.
Resultado<Json> sql_execute(const std::string& db, const std::string& query, const Json& values);
// Closes that database, or every loaded one when `db` is absent.
Resultado<Json> sql_close(const std::optional<std::string>& db);

}  // namespace zelvio::banco
