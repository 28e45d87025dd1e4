// Linux backend: GTK 3 + WebKitGTK 4.1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "app/assets.hpp"
#include "app/contexto.hpp"
#include "data/dados.hpp"
#include "platform/plataforma.hpp"

namespace zelvio::plataforma {

namespace {

// URI scheme the page is loaded from; servir_esquema answers every request made on it.
constexpr const char* esquema = "zelvio";
// Name of the script message handler; rodar appends it to the signal name it connects.
constexpr const char* ponte = "zelvio";

// Process-wide state for the single window; janela and web return to null when the window is
// destroyed.
struct Estado {
    GtkWidget* janela = nullptr;
    WebKitWebView* web = nullptr;
    std::string rotulo;
    AoChamar ao_chamar;
    // When true, a close from the window manager becomes a page event instead of closing.
    bool interceptar_fechar = false;
    // Set by sair just before quitting and returned by rodar.
    int codigo_de_saida = 0;
};

Estado& estado() {
    static Estado e;
    return e;
}

// Owns a GObject reference.
template <class T>
struct Ref {
    T* p = nullptr;
    explicit Ref(T* ptr) : p(ptr) {}
    // Drops the one reference it was given; copying is deleted so two owners never unref the same
    // object.
    ~Ref() { if (p) g_object_unref(p); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// The path /implantacao.json gets the public deployment settings, serialised anew on each request;
// every other path is looked up among the embedded assets, and an unknown path finishes with a
// not-found error.
void servir_esquema(WebKitURISchemeRequest* req, gpointer) {
    std::string caminho = webkit_uri_scheme_request_get_path(req);
    if (caminho == "/implantacao.json") {
        auto corpo = contexto().implantacao.publica().dump();
        // g_bytes_new copies corpo, and the stream keeps its own reference to the bytes, so
        // dropping ours here is fine.
        auto* dados = g_bytes_new(corpo.data(), corpo.size());
        Ref<GInputStream> s(g_memory_input_stream_new_from_bytes(dados));
        g_bytes_unref(dados);
        // Our stream reference is released by Ref when the function returns.
        webkit_uri_scheme_request_finish(req, s.p, static_cast<gint64>(corpo.size()), "application/json");
        return;
    }
    const Asset* a = procurar_asset(caminho);
    if (!a) {
        GError* e = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "não encontrado: %s", caminho.c_str());
        webkit_uri_scheme_request_finish_error(req, e);
        g_error_free(e);
        return;
    }
    // Assets are static: the stream reads them in place.
    Ref<GInputStream> s(g_memory_input_stream_new_from_data(a->dados, static_cast<gssize>(a->tamanho), nullptr));
    // Copied into a std::string to pass a C string to the call.
    std::string tipo(a->tipo);
    webkit_uri_scheme_request_finish(req, s.p, static_cast<gint64>(a->tamanho), tipo.c_str());
}

// The page posts JSON.stringify({comando, argumentos}); it gets back the text of
// {"ok": value} or {"erro": text} and parses it.
gboolean ao_receber(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* reply, gpointer) {
    // The extra reference keeps reply alive until the posted task answers, possibly after this
    // handler has returned; that task drops it.
    webkit_script_message_reply_ref(reply);
    // Whatever thread the responder is called on, the answer is posted to the UI thread.
    auto devolver = [reply](std::string texto) {
        // Replies must be sent on the UI thread.
        postar([reply, texto = std::move(texto)] {
            // Made once, on the first reply, and reused for every returned string.
            static JSCContext* ctx = jsc_context_new();  // replies are serialised into the page
            auto* v = jsc_value_new_string(ctx, texto.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
        });
    };
    char* bruto = jsc_value_to_string(valor);
    // jsc_value_to_string may give null; that becomes an empty message.
    std::string mensagem = bruto ? bruto : "";
    g_free(bruto);
    // Error replies carry the text plus whether the command was not found; dump with replace puts
    // U+FFFD in place of invalid UTF-8 instead of throwing.
    estado().ao_chamar(mensagem, [devolver](RespostaDeComando r) {
        if (r.tipo == Resposta::Ok)
            devolver(r.envelope_ok());
        else
            devolver(Json{{"erro", r.erro}, {"naoEncontrado", r.tipo == Resposta::NaoEncontrado}}.dump(-1, ' ', false, Json::error_handler_t::replace));
    });
    // TRUE claims the message; the answer comes later from the posted task.
    return TRUE;
}

gboolean ao_fechar(GtkWidget*, GdkEvent*, gpointer) {
    // Returning FALSE lets GTK close the window as usual.
    if (!estado().interceptar_fechar) return FALSE;
    emitir("janela-fechar-solicitado", Json::object());
    // TRUE stops this close; the page decides and may send "destroy", which clears the flag and
    // closes again.
    return TRUE;
}

gboolean ao_menu_de_contexto(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // no native context menu
}

GtkWindow* janela_por_rotulo(const std::string& rotulo) {
    auto& e = estado();
    // Only one window exists; any other label, or a call after destruction, gives null.
    if (!e.janela || rotulo != e.rotulo) return nullptr;
    return GTK_WINDOW(e.janela);
}

}  // namespace

bool ha_tela() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // Either variable counts only when set and non-empty.
    return (x && *x) || (w && *w);
}

void postar(std::function<void()> tarefa) {
    // The task is moved to the heap; the destroy notify frees it once the one-shot idle source is
    // removed.
    auto* t = new std::function<void()>(std::move(tarefa));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            // Runs once on the main loop, then the source is removed.
            return G_SOURCE_REMOVE;
        },
        t, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void sair(int codigo) {
    // Posted so the quit happens on the UI thread; the code is stored first so rodar returns it
    // after gtk_main ends.
    postar([codigo] {
        estado().codigo_de_saida = codigo;
        gtk_main_quit();
    });
}

void emitir(const std::string& evento, const Json& dados) {
    // The event name is JSON-encoded so it becomes a quoted JS string; if the page has not defined
    // its event hook, the && makes the call a no-op.
    auto script = "window.__zelvioEvento && window.__zelvioEvento(" + Json(evento).dump() + "," +
                  dados.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
    postar([script] {
        // web is null after the window is destroyed, so late events are dropped.
        if (auto* w = estado().web) webkit_web_view_evaluate_javascript(w, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

Resultado<Json> pedido_de_janela(const std::string& rotulo, const std::string& pedido, const Json& args) {
    GtkWindow* j = janela_por_rotulo(rotulo);
    if (!j) return erro("janela não encontrada: " + rotulo);
    // A missing or non-numeric key gives 0, which set_size then rejects; 800.7 becomes 800.
    auto inteiro = [&](const char* k) { return args.contains(k) && args[k].is_number() ? args[k].get<int>() : 0; };
    // Each request name maps to one GTK call; requests with nothing to report return null, and
    // unknown names fail.
    if (pedido == "unminimize") gtk_window_deiconify(j);
    else if (pedido == "minimize") gtk_window_iconify(j);
    else if (pedido == "show") gtk_widget_show_all(GTK_WIDGET(j));
    else if (pedido == "hide") gtk_widget_hide(GTK_WIDGET(j));
    else if (pedido == "set_focus") gtk_window_present(j);
    else if (pedido == "maximize") gtk_window_maximize(j);
    else if (pedido == "unmaximize") gtk_window_unmaximize(j);
    else if (pedido == "set_resizable") gtk_window_set_resizable(j, args.value("value", true));
    else if (pedido == "set_title") gtk_window_set_title(j, args.value("value", std::string()).c_str());
    else if (pedido == "set_size") {
        int w = inteiro("width"), h = inteiro("height");
        // For example, a missing "height" gives 0 and fails here.
        if (w <= 0 || h <= 0) return erro("tamanho de janela inválido");
        gtk_window_resize(j, w, h);
    } else if (pedido == "center") {
        // Uses the monitor the window is on; with none, nothing moves.
        auto* tela = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(j)), gtk_widget_get_window(GTK_WIDGET(j)));
        if (tela) {
            GdkRectangle area;
            gdk_monitor_get_workarea(tela, &area);
            int w, h;
            gtk_window_get_size(j, &w, &h);
            // Work area x 0, width 1920, window 1000 wide: x = 0 + (1920 - 1000) / 2 = 460.
            gtk_window_move(j, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
        }
    } else if (pedido == "close") gtk_window_close(j);
    else if (pedido == "destroy") {
        // Cleared first so ao_fechar returns FALSE and this close really happens.
        estado().interceptar_fechar = false;
        gtk_window_close(j);
    } else if (pedido == "intercept_close") estado().interceptar_fechar = args.value("value", true);
    else if (pedido == "inner_size") {
        int w, h;
        gtk_window_get_size(j, &w, &h);
        return Json{{"width", w}, {"height", h}};
    } else if (pedido == "is_maximized") return Json(static_cast<bool>(gtk_window_is_maximized(j)));
    else if (pedido == "current_monitor") {
        auto* gw = gtk_widget_get_window(GTK_WIDGET(j));
        // Before the window is realised it has no GDK window, so the primary monitor is used, then
        // monitor 0, and null when there is none.
        auto* tela = gw ? gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(j)), gw)
                        : gdk_display_get_primary_monitor(gdk_display_get_default());
        if (!tela) tela = gdk_display_get_monitor(gdk_display_get_default(), 0);
        if (!tela) return Json(nullptr);
        GdkRectangle g, area;
        gdk_monitor_get_geometry(tela, &g);
        gdk_monitor_get_workarea(tela, &area);
        int escala = gdk_monitor_get_scale_factor(tela);
        // Logical sizes, as the page computes window sizes in logical pixels.
        return Json{{"width", g.width}, {"height", g.height}, {"x", g.x}, {"y", g.y},
                    {"workWidth", area.width}, {"workHeight", area.height}, {"scaleFactor", escala}};
    } else return erro("pedido de janela desconhecido: " + pedido);
    return Json(nullptr);
}

// The first size and place of the window: the requested size when it fits the work area
// of the primary screen (panels excluded) with room for the title bar, centred there;
// on a smaller screen the window starts maximised, so no edge is ever off-screen.
static void posicionar_na_area_de_trabalho(GtkWindow* j, int largura, int altura) {
    // Work area 1920x1040 with 1024x600 requested: 600 + 48 fits, so the window goes to x 448, y
    // (1040 - 600 - 48) / 2 = 196.
    constexpr int moldura = 48;  // title bar and borders the window manager adds
    auto* tela = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!tela) tela = gdk_display_get_monitor(gdk_display_get_default(), 0);
    if (!tela) {
        // No monitor to measure: only the requested size is set.
        gtk_window_set_default_size(j, largura, altura);
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(tela, &area);
    const int w = std::min(largura, area.width);
    // max(1, ...) keeps the height positive on a very short work area.
    const int h = std::min(altura, std::max(1, area.height - moldura));
    gtk_window_set_default_size(j, w, h);
    // Work area 1366x728 with 1280x800 requested: 800 + 48 > 728, so the default becomes 1280x680
    // and the window is maximised.
    if (largura > area.width || altura + moldura > area.height) {
        gtk_window_maximize(j);
        return;
    }
    gtk_window_move(j, area.x + (area.width - w) / 2, area.y + std::max(0, (area.height - h - moldura) / 2));
}

int rodar(const Janela& janela, AoChamar ao_chamar) {
    // Fails before any state is touched; the status is 1.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "não foi possível abrir a tela (GTK)\n");
        return 1;
    }
    auto& e = estado();
    e.rotulo = janela.rotulo;
    // Stored before the page loads, so the first page call already finds it.
    e.ao_chamar = std::move(ao_chamar);

    // The page's storage (local storage, caches) lives in the data folder, so two
    // installations never share an operator session or settings kept by the page.
    WebKitWebContext* contexto_web = webkit_web_context_get_default();
    // Without a data folder the default web context is kept and its storage is shared.
    if (auto pasta = pasta_de_dados()) {
        auto base = (*pasta / "webview").string();
        auto cache = (*pasta / "webview" / "cache").string();
        auto* dados = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        contexto_web = webkit_web_context_new_with_website_data_manager(dados);
        // The context keeps its own reference to the data manager.
        g_object_unref(dados);
    }
    // Registered on the same context the view is built with, so the page and its assets use this
    // handler.
    webkit_web_context_register_uri_scheme(contexto_web, esquema, servir_esquema, nullptr, nullptr);
    auto* seguranca = webkit_web_context_get_security_manager(contexto_web);
    // The scheme is treated like a secure origin and allowed in CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(seguranca, esquema);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, esquema);

    auto* conteudo = webkit_user_content_manager_new();
    // A null world name means the page's default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, ponte, nullptr);
    g_signal_connect(conteudo, (std::string("script-message-with-reply-received::") + ponte).c_str(), G_CALLBACK(ao_receber), nullptr);

    // Content manager and context are passed at construction because the view cannot change them
    // later.
    e.web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", conteudo, "web-context", contexto_web, nullptr));
    auto* ajustes = webkit_web_view_get_settings(e.web);
    // Developer tools only when that environment variable exists, with any value, even empty.
    webkit_settings_set_enable_developer_extras(ajustes, std::getenv("ZELVIO_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(ajustes, TRUE);
    webkit_settings_set_enable_media_stream(ajustes, TRUE);
    g_signal_connect(e.web, "context-menu", G_CALLBACK(ao_menu_de_contexto), nullptr);

    e.janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(e.janela), janela.titulo.c_str());
    // Size and place are set before the window is shown.
    posicionar_na_area_de_trabalho(GTK_WINDOW(e.janela), janela.largura, janela.altura);
    gtk_container_add(GTK_CONTAINER(e.janela), GTK_WIDGET(e.web));
    g_signal_connect(e.janela, "delete-event", G_CALLBACK(ao_fechar), nullptr);
    // Clears the pointers so tasks posted later see null, then ends the loop; the + turns the
    // lambda into a plain function pointer for G_CALLBACK.
    g_signal_connect(e.janela, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
        estado().janela = nullptr;
        estado().web = nullptr;
        gtk_main_quit();
    }), nullptr);

    // Served by servir_esquema from the embedded assets.
    webkit_web_view_load_uri(e.web, "zelvio://app/index.html");
    gtk_widget_show_all(e.janela);
    // Blocks until gtk_main_quit runs from sair or from window destruction.
    gtk_main();
    return e.codigo_de_saida;
}

}  // namespace zelvio::plataforma
