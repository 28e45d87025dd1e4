/*
 * Lists CUPS printer queues and USB devices by running lpstat and lpinfo under the shared listing
 * time limit, and creates a USB queue with lpadmin once its name and address pass the check. The
 * functions outside the anonymous namespace do the work. The handlers inside it wrap them as
 * bridge commands that run on a blocking worker and turn their results into JSON.
 */
#include "printing/descoberta.hpp"

#include "bridge/comandos.hpp"
#include "printing/processo.hpp"
#include "printing/texto.hpp"

namespace zelvio {

std::vector<std::string> listar_impressoras() { return rodar_listando("lpstat", {"-e"}, limite_das_listagens); }

ListagensUsb listar_cups_usb() {
    ListagensUsb r;
    r.dispositivos = rodar_listando("lpinfo", {"--include-schemes", "usb", "-v"}, limite_das_listagens);
    r.filas = rodar_listando("lpstat", {"-v"}, limite_das_listagens);
    return r;
}

// Every byte of the name must be an ASCII letter, digit, '-' or '_'. "Termica-1" passes, "caixa 1"
// fails on the space, and an empty name fails at once.
bool impressora_usb_valida(const std::string& nome, const std::string& uri) {
    if (nome.empty()) return false;
    for (unsigned char c : nome) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return uri.starts_with("usb://");
}

Resultado<void> adicionar_impressora_usb(const std::string& nome, const std::string& uri) {
    if (!impressora_usb_valida(nome, uri)) return erro("impressora USB inválida");
    auto r = executar_programa("lpadmin", {"-p", nome, "-E", "-v", uri, "-m", "drv:///sample.drv/generic.ppd"});
    if (!r) return erro("não consegui rodar o lpadmin: " + r.error());
    // lpadmin ran but reported failure, so its error output, trimmed and made valid UTF-8, becomes
    // the message.
    if (!r->sucesso()) return erro(aparar(utf8_com_substituicao(r->erro)));
    return {};
}

namespace {

Resultado<Json> list_printers(const Args&) { return Json(listar_impressoras()); }

Resultado<Json> cups_usb(const Args&) {
    auto r = listar_cups_usb();
    // Answers a two-element array, devices first and queues second.
    return Json::array({Json(r.dispositivos), Json(r.filas)});
}

Resultado<Json> adicionar_usb(const Args& a) {
    TRY_VOID(adicionar_impressora_usb(a.texto(0), a.texto(1)));
    return nullptr;
}

// A lost job answers its description alone.
const Registro registro{{
    Comando{"list_printers", {}, Execucao::WorkerBloqueante, list_printers, ""},
    Comando{"cups_usb", {}, Execucao::WorkerBloqueante, cups_usb, ""},
    Comando{"adicionar_impressora_usb", {{"nome", Tipo::Texto}, {"uri", Tipo::Texto}}, Execucao::WorkerBloqueante,
            adicionar_usb, ""},
}};

}  // namespace
}  // namespace zelvio
