#pragma once
// Printer discovery through the CUPS command-line tools, and creation of USB queues.
#include <chrono>
#include <string>
#include <vector>

#include "bridge/resultado.hpp"

namespace zelvio {

inline constexpr std::chrono::milliseconds limite_das_listagens{8000};

// `lpstat -e`: the queue names.
std::vector<std::string> listar_impressoras();

// `lpinfo --include-schemes usb -v` and `lpstat -v`, as raw lines.
struct ListagensUsb {
    std::vector<std::string> dispositivos;
    std::vector<std::string> filas;
};
ListagensUsb listar_cups_usb();

// A queue name is one or more ASCII letters, digits, "-" or "_"; the address starts with "usb://".
bool impressora_usb_valida(const std::string& nome, const std::string& uri);

// `lpadmin -p <nome> -E -v <uri> -m drv:///sample.drv/generic.ppd`.
Resultado<void> adicionar_impressora_usb(const std::string& nome, const std::string& uri);

}  // namespace zelvio
