// Serial exchanges against a scripted device on the other end of a real pty pair.
#include <fcntl.h>
#include <poll.h>
#ifdef __APPLE__
#include <util.h>
#else
#include <pty.h>
#endif
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devices/serial.hpp"
#include "tests/apoio.hpp"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using teste::chamar;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_de(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A pty pair: the host opens `caminho` (the slave), the device speaks on `mestre`.
struct ParPty {
    int mestre = -1, escravo = -1;
    std::string caminho;
    ParPty() {
        char nome[256];
        if (::openpty(&mestre, &escravo, nome, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        caminho = nome;
        // Raw from the start, so that nothing the device sends is echoed back to it.
        termios t{};
        ::tcgetattr(escravo, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(escravo, TCSANOW, &t);
    }
    ~ParPty() {
        ::close(mestre);
        ::close(escravo);
    }
};

// Reads what the host sent until `n` bytes or 3 s.
Bytes ler_pedido(int fd, std::size_t n) {
    Bytes b;
    std::uint8_t buf[512];
    while (b.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) break;
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) break;
        b.insert(b.end(), buf, buf + r);
    }
    return b;
}

// One exchange with a scripted device: it waits for the request, checks the line
// settings while the host holds the port, then sends each part of the reply after a pause.
struct Roteiro {
    const char* nome;
    std::vector<std::string> partes;  // reply pieces, sent 60 ms apart
    std::uint8_t fim;
    std::uint64_t depois_do_fim;
    std::uint64_t timeout_ms;
    std::string esperado;
};

void PrintTo(const Roteiro& r, std::ostream* os) { *os << r.nome; }

class Troca : public ::testing::TestWithParam<Roteiro> {};

TEST_P(Troca, RespondeOQueChegou) {
    const auto& r = GetParam();
    ParPty par;
    const Bytes pedido = {0x16, 0x01, 0x02, 0xFF, 0x00};
    Bytes recebido;
    bool velocidade_ok = false, oito_bits = false;
    std::thread dispositivo([&] {
        recebido = ler_pedido(par.mestre, pedido.size());
        termios t{};
        ::tcgetattr(par.escravo, &t);
        velocidade_ok = ::cfgetospeed(&t) == B19200 && ::cfgetispeed(&t) == B19200;
        oito_bits = (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & PARENB) && !(t.c_cflag & CSTOPB);
        for (const auto& parte : r.partes) {
            std::this_thread::sleep_for(60ms);
            ::write(par.mestre, parte.data(), parte.size());
        }
    });
    auto resposta = chamar("serial_trocar", {{"porta", par.caminho},
                                             {"bytes", pedido},
                                             {"fim", r.fim},
                                             {"depoisDoFim", r.depois_do_fim},
                                             {"timeoutMs", r.timeout_ms}});
    dispositivo.join();
    ASSERT_TRUE(resposta) << resposta.error();
    EXPECT_EQ(*resposta, Json(bytes_de(r.esperado)));
    EXPECT_EQ(recebido, pedido);
    EXPECT_TRUE(velocidade_ok);
    EXPECT_TRUE(oito_bits);
}

INSTANTIATE_TEST_SUITE_P(
    Serial, Troca,
    ::testing::Values(
        // What follows the end byte beyond depoisDoFim is dropped.
        Roteiro{"CortaDepoisDoFim", {"ABC\x03XYZ"}, 0x03, 2, 2000, "ABC\x03XY"},
        Roteiro{"RespostaEmVariasLeituras", {"AB", "C", "\x03", "X", "YZ"}, 0x03, 2, 3000, "ABC\x03XY"},
        Roteiro{"FimNaPrimeiraOcorrencia", {"A\x03" "B\x03" "CD"}, 0x03, 1, 2000, "A\x03" "B"},
        Roteiro{"SemBytesDepoisDoFim", {"OK\x04", "lixo"}, 0x04, 0, 2000, "OK\x04"},
        // Incomplete when time runs out: what arrived is the answer, not an error.
        Roteiro{"IncompletaNoPrazo", {"\x03X"}, 0x03, 2, 400, "\x03X"},
        Roteiro{"SemFimNoPrazo", {"ABC"}, 0x03, 0, 400, "ABC"},
        Roteiro{"Silencio", {}, 0x03, 2, 200, ""},
        // Time limit 0: the deadline has passed at the first check.
        Roteiro{"TimeoutZero", {"\x03"}, 0x03, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Serial, DescartaOQueEstavaPendenteAntesDoPedido) {
    ParPty par;
    ::write(par.mestre, "velho\x03", 6);  // left over from an earlier exchange
    std::this_thread::sleep_for(20ms);
    std::thread dispositivo([&] {
        ler_pedido(par.mestre, 1);
        ::write(par.mestre, "novo\x03", 5);
    });
    auto r = serial_troca::trocar(par.caminho, {0x05}, 0x03, 0, 2000ms);
    dispositivo.join();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, bytes_de("novo\x03"));
}

TEST(Serial, PortasQueNaoAbrem) {
    teste::PastaTemporaria pasta;
    const auto arquivo = (pasta.caminho() / "nao-e-porta").string();
    std::ofstream(arquivo) << "x";
    ParPty par;
    struct Caso {
        std::string porta;
        std::string erro;
    } casos[] = {
        {"/dev/zelvio-porta-inexistente", "/dev/zelvio-porta-inexistente: No such file or directory"},
        // The path is used as given, not trimmed.
        {" " + par.caminho, " " + par.caminho + ": No such file or directory"},
        {arquivo, arquivo + ": Inappropriate ioctl for device"},
    };
    for (const auto& c : casos) {
        auto r = chamar("serial_trocar",
                        {{"porta", c.porta}, {"bytes", Bytes{1}}, {"fim", 3u}, {"depoisDoFim", 0u}, {"timeoutMs", 100u}});
        ASSERT_FALSE(r) << c.porta;
        EXPECT_EQ(r.error(), c.erro);
    }
}

TEST(Serial, PortaOcupadaPorOutraTroca) {
    ParPty par;
    // A first exchange holds the port while it waits for a reply that never comes.
    std::atomic<bool> comecou{false};
    std::thread primeira([&] {
        comecou = true;
        auto r = serial_troca::trocar(par.caminho, {0x01}, 0x03, 0, 800ms);
        EXPECT_TRUE(r && r->empty());
    });
    ler_pedido(par.mestre, 1);  // the first exchange has the port open once its request arrives
    auto r = serial_troca::trocar(par.caminho, {0x02}, 0x03, 0, 100ms);
    primeira.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), par.caminho + ": Device or resource busy");
    // Free again afterwards.
    EXPECT_TRUE(serial_troca::trocar(par.caminho, {0x02}, 0x03, 0, 0ms));
}

TEST(Serial, ListaSoOsPrefixosDeDispositivo) {
    teste::PastaTemporaria raiz;
    const auto dev = raiz.caminho() / "dev";
    const auto usb = raiz.caminho() / "dev" / "usb";
    std::filesystem::create_directories(usb);
    for (const char* nome : {"cu.usbserial-1410", "tty.usbserial-1410", "cu.Bluetooth-Incoming-Port", "lp0",
                             "ttyUSB0", "ttyACM1", "ttyS0", "null", "cu.usbmodem01"})
        std::ofstream(dev / nome);
    std::ofstream(usb / "lp1");
    std::ofstream(usb / "hiddev0");

    auto portas = serial_troca::listar_portas({dev.string(), usb.string(), (raiz.caminho() / "nao-existe").string()});
    const std::string d = dev.string(), u = usb.string();
    EXPECT_EQ(portas, (std::vector<std::string>{d + "/cu.usbmodem01", d + "/cu.usbserial-1410", d + "/lp0",
                                                d + "/ttyACM1", d + "/ttyUSB0", u + "/lp1"}));

    // The command itself lists the machine's /dev and never fails.
    auto r = chamar("list_ports");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_array());
}

}  // namespace
}  // namespace zelvio
