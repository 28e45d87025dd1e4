/*
 * Runs an httplib server on a free loopback port for the lifetime of the object: the constructor
 * binds, starts listening on a thread of its own and waits until the server runs, and the
 * destructor stops it and joins the thread. Routes serve fixed image bytes, an HTML page, short
 * and empty bodies, a 404 carrying a picture, redirects to a route and to a file URL, and two
 * answers held back three seconds. url joins the bound port and a route into a full address.
 */
#pragma once
// A loopback HTTP server for download tests: a PNG, an HTML page, a short body, a 404,
// redirects, and answers that are slow before the headers or in the middle of the body.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace zelvio::teste {

// The smallest complete PNG (1×1, transparent).
inline constexpr char png_1x1_bytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x00\x02\x00\x00"
    "\x05\x00\x01\x7a\x5e\xab\x3f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// sizeof counts the array's terminating NUL, hence the minus one; building with an explicit length
// keeps the zero bytes inside the data.
inline const std::string png_1x1(png_1x1_bytes, sizeof png_1x1_bytes - 1);
// The explicit length of 20 keeps the embedded zero bytes, where a plain C string would stop at
// the first one; this is only the start of a GIF.
inline const std::string gif_pequeno = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21", 20);

class ServidorHttp {
public:
    ServidorHttp() {
        s_.Get("/foto.png", [](const httplib::Request&, httplib::Response& r) { r.set_content(png_1x1, "image/png"); });
        s_.Get("/outra.gif", [](const httplib::Request&, httplib::Response& r) { r.set_content(gif_pequeno, "image/gif"); });
        s_.Get("/pagina", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<!DOCTYPE html><html><body>erro</body></html>", "text/html");
        });
        s_.Get("/curto", [](const httplib::Request&, httplib::Response& r) { r.set_content("ab", "text/plain"); });
        s_.Get("/vazio", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/plain"); });
        s_.Get("/faltando", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content(png_1x1, "image/png");  // a picture body does not save a 404
        });
        s_.Get("/redireciona", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/foto.png"); });
        s_.Get("/redireciona-arquivo", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/hostname");
        });
        s_.Get("/lento", [](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            r.set_content(png_1x1, "image/png");
        });
        s_.Get("/corpo-lento", [](const httplib::Request&, httplib::Response& r) {
            // The provider is called again while it returns true: at offset 0 it sends the first
            // 16 bytes and returns, so headers and part of the body are out; the next call waits
            // three seconds, sends the rest and ends the body.
            r.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(png_1x1.data(), 16);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::seconds(3));
                sink.write(png_1x1.data() + 16, png_1x1.size() - 16);
                sink.done();
                return true;
            });
        });
        // Binding before the thread starts makes porta_ known when the constructor returns, and
        // the wait loop below means a request made right after construction finds the server
        // listening.
        porta_ = s_.bind_to_any_port("127.0.0.1");
        t_ = std::thread([this] { s_.listen_after_bind(); });
        while (!s_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen_after_bind return on the server thread, so the join does not block.
    ~ServidorHttp() {
        s_.stop();
        t_.join();
    }
    std::string url(const std::string& caminho) const { return "http://127.0.0.1:" + std::to_string(porta_) + caminho; }
    int porta() const { return porta_; }

private:
    httplib::Server s_;
    int porta_ = 0;
    std::thread t_;
};

inline std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace zelvio::teste
