// Window plugin: the requests the page's window modes make. In serve mode there is
// no window and every request is accepted and does nothing.
#include "app/contexto.hpp"
#include "bridge/comandos.hpp"

namespace zelvio {
namespace {

Comando pedido(const char* nome) {
    return Comando{nome_de_plugin("window", nome),
                   {{"label", Tipo::TextoOpcional}, {"args", Tipo::JsonOpcional}},
                   Execucao::Inline,
                   [p = std::string(nome)](const Args& a) -> Resultado<Json> {
                       auto& j = contexto().janela;
                       if (!j) return Json(nullptr);
                       auto args = a.json(1).is_object() ? a.json(1) : Json::object();
                       return j(a.texto_opcional(0).value_or("main"), p, args);
                   }};
}

const Registro registro{{
    pedido("set_size"), pedido("set_resizable"), pedido("center"), pedido("maximize"), pedido("unmaximize"),
    pedido("minimize"), pedido("unminimize"), pedido("show"), pedido("hide"), pedido("set_focus"),
    pedido("set_title"), pedido("close"), pedido("destroy"), pedido("intercept_close"), pedido("inner_size"),
    pedido("is_maximized"), pedido("current_monitor"),
}};

}  // namespace
}  // namespace zelvio
