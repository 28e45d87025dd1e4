#pragma once
// HTTP(S) GET of a whole body, for picture and logo downloads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "bridge/resultado.hpp"

namespace zelvio {

// Largest body accepted; a picture is far smaller, and the body is held in memory.
inline constexpr std::size_t limite_do_corpo = 64u << 20;

// Failures, already worded for the caller: "rede: …" (address, connection, TLS,
// time-out before the answer), "HTTP <status>" (status outside 200–299) and
// "corpo: …" (the body could not be read in full). Only http and https are spoken,
// redirects included; certificates are always verified.
Resultado<std::vector<std::uint8_t>> baixar(const std::string& url, std::chrono::seconds limite_total);

// A libcurl handle set up for a safe GET of `url`: http and https only (redirects too, at
// most 10), certificates and host names verified, no signals, errors into `mensagem`
// (CURL_ERROR_SIZE bytes, kept alive by the caller). Empty when libcurl cannot start one.
using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
Curl get_seguro(const std::string& url, char* mensagem, long conexao_s);

}  // namespace zelvio
