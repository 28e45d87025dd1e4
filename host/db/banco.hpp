#pragma once
// Where the local database lives: data folder / "db" / "data.db", named by a
// "sqlite:" URL that the page, the SQL plugin and the host's own connections share.
#include <string>

#include "bridge/resultado.hpp"

namespace zelvio {

// "sqlite:" + the absolute path of data.db (backslashes as slashes). Creates the db
// folder on the way; a failure there shows up later, when the file is opened.
Resultado<std::string> db_url();

}  // namespace zelvio
