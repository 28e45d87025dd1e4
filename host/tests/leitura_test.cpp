// Reading arguments from their JSON text: the byte-array fast path must give exactly
// what parsing the whole text and decoding it gives, values and error texts alike.
#include <random>

#include <gtest/gtest.h>

#include "bridge/comandos.hpp"

namespace zelvio {
namespace {

// Each argument's position here is the index that the checks below use: 0 is "nome" (text), 1 is
// "dados" (the byte array the fast path reads straight from the text) and 2 is "extra" (optional
// JSON). The handler only returns null, because these tests exercise argument reading and never
// the command's work.
Comando comando() {
    return Comando{"teste_leitura",
                   {{"nome", Tipo::Texto}, {"dados", Tipo::Bytes}, {"extra", Tipo::JsonOpcional}},
                   Execucao::Inline,
                   [](const Args&) -> Resultado<Json> { return Json(nullptr); }};
}

// The command is registered at namespace scope so that a call naming "teste_leitura" has known
// argument types. ChamadaDaJanela depends on this to take the byte-array path.
const Registro registro{{comando()}};

// Compares the fast reading with the ordinary one for one body.
void conferir(const std::string& corpo) {
    // The trace is cut to 200 characters, so that the 200000-element body in ArranjoGrande does
    // not flood the failure output.
    SCOPED_TRACE(corpo.size() > 200 ? corpo.substr(0, 200) + "..." : corpo);
    const auto c = comando();
    // Passing false for allow_exceptions makes nlohmann's parse return a discarded value on bad
    // text instead of throwing. That value is the reference verdict for validity.
    const auto esperado = Json::parse(corpo, nullptr, false);
    auto lido = ler_argumentos(corpo, &c);
    // Any text that the full parser rejects must also be rejected by the fast reader, whatever it
    // found before the fault.
    if (esperado.is_discarded()) {
        EXPECT_FALSE(lido.has_value()) << "aceitou um texto que não é JSON";
        return;
    }
    ASSERT_TRUE(lido.has_value()) << "recusou JSON válido";
    // Non-object JSON (an array, a string, a number, null) has no arguments to split off. The
    // whole value must come back in objeto, unchanged.
    if (!esperado.is_object()) {
        EXPECT_EQ(lido->objeto, esperado);
        return;
    }
    // Both sides go through the same decoder: a from the full parse, b from the fast reading
    // (objeto plus the split-off bytes). Any difference in the fast path therefore shows up as a
    // different value or a different error text.
    auto a = decodificar_argumentos(c, esperado);
    auto b = decodificar_argumentos(c, std::move(*lido));
    // On a mismatch, the message is the error of whichever side failed, so the refusal can be
    // seen.
    ASSERT_EQ(a.has_value(), b.has_value()) << (a ? b.error() : a.error());
    if (!a) {
        EXPECT_EQ(b.error(), a.error());
        return;
    }
    // Indexes follow the declaration order in comando(): 0 nome, 1 dados, 2 extra.
    EXPECT_EQ(b->texto(0), a->texto(0));
    EXPECT_EQ(b->bytes(1), a->bytes(1));
    EXPECT_EQ(b->json(2), a->json(2));
}

TEST(LeituraDeArgumentos, IgualALeituraComum) {
    // The bodies probe what a byte scanner could get wrong: brackets and quotes inside strings, an
    // escaped key that spells "dados", repeated keys (the fast path must keep whatever the full
    // parse keeps), number forms such as 1e2, 2.0 and 1.5 that the decoder refuses, leading zeros
    // and trailing commas that are not JSON, raw control and invalid UTF-8 bytes, and text after
    // the closing brace.
    const char* corpos[] = {
        // accepted
        R"({"nome":"a","dados":[0,1,255]})",
        " { \"nome\" : \"a\" , \"dados\" : [ 0 , 1 ,\n255\t] }\r\n",
        R"({"nome":"a","dados":[]})",
        R"({"nome":"a","dados":[ ]})",
        R"({"dados":[9],"nome":"a","extra":{"x":[1,"]"],"y":"}"}})",
        R"({"nome":"a]}\"[{\\","dados":[7],"extra":"\\\""})",
        R"({"d\u0061dos":[1,2],"nome":"a"})",
        R"({"nome":"ç","dadós":[1],"dados":[2]})",
        R"({"nome":"a","dados":[1],"dados":[2]})",
        R"({"nome":"a","dados":"x","dados":[3]})",
        R"({"nome":"a","dados":[1],"outra":[300,-1]})",
        // refused by the decoder, with its texts
        R"({"nome":"a","dados":[1],"dados":"x"})",
        R"({"nome":"a","dados":[1,256]})",
        R"({"nome":"a","dados":[1,1000]})",
        R"({"nome":"a","dados":[-1]})",
        R"({"nome":"a","dados":[1.5]})",
        R"({"nome":"a","dados":[1e2]})",
        R"({"nome":"a","dados":[1E0]})",
        R"({"nome":"a","dados":[2.0]})",
        R"({"nome":"a","dados":["1"]})",
        R"({"nome":"a","dados":[null]})",
        R"({"nome":"a","dados":[true]})",
        R"({"nome":"a","dados":[1,[2]]})",
        R"({"nome":"a","dados":[{"a":1}]})",
        R"({"nome":"a","dados":[18446744073709551616]})",
        R"({"nome":"a","dados":"x"})",
        R"({"nome":"a","dados":{}})",
        R"({"nome":"a","dados":null})",
        R"({"nome":"a","dados":5})",
        R"({"nome":"a"})",
        R"({"dados":[1]})",
        R"({"dados":[1,300]})",
        R"({"nome":5,"dados":[1,300]})",
        R"({})",
        // not an object
        R"([1,2])",
        R"("x")",
        "  7 ",
        "null",
        // not JSON
        "",
        "   ",
        R"({"nome":"a","dados":[1,2])",
        R"({"nome":"a","dados":[1,2]}x)",
        R"({"nome":"a","dados":[1,2]} {})",
        R"({"nome":"a" "dados":[1]})",
        R"({nome:"a"})",
        R"({"nome":"a",})",
        R"({"nome":"a","dados":[1,]})",
        R"({"nome":"a","dados":[,1]})",
        R"({"nome":"a","dados":[1 2]})",
        R"({"nome":"a","dados":[01]})",
        R"({"nome":"a","dados":[00]})",
        R"({"nome":"a","dados":[1,}})",
        R"({"nome":"a","dados":[1}})",
        R"({"nome":"a\u"})",
        R"({"nome":"a","dados":[1],"extra":tru})",
        R"({"nome":"a","dados":[1],"extra":})",
        R"({"nome":"a"   :  "b"})",
        "{\"nome\":\"a\x01\",\"dados\":[]}",
        "{\"nome\":\"\xff\",\"dados\":[]}",
        "{\"n\xc3\",\"dados\":[]}",
        R"({"nome":"a","dados":[1]]})",
        R"({"nome":"a","dados":[1]}})",
    };
    // Each body is checked on its own, and SCOPED_TRACE names the failing one.
    for (const char* corpo : corpos) conferir(corpo);
}

TEST(LeituraDeArgumentos, ArranjoGrande) {
    // The fixed seed makes the 200000 values the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(5);
    std::string corpo = R"({"nome":"grande","dados":[)";
    for (int i = 0; i < 200000; ++i) {
        // Every seventh separator carries a space, so the direct array reader also has to skip
        // whitespace between elements.
        if (i) corpo += (i % 7 == 0) ? ", " : ",";
        // rng() % 256 keeps each element in 0..255, so the whole body decodes successfully.
        corpo += std::to_string(rng() % 256);
    }
    corpo += "]}";
    conferir(corpo);
    const auto c = comando();
    auto lido = ler_argumentos(corpo, &c);
    ASSERT_TRUE(lido);
    // Exactly one byte array was split out. This proves the large array went through the direct
    // reading and not through the general JSON tree.
    ASSERT_EQ(lido->bytes.size(), 1u) << "o arranjo não passou pela leitura direta";
    EXPECT_EQ(lido->bytes[0].second.size(), 200000u);
    // Once read directly, "dados" is dropped from objeto, so the array is not held twice.
    EXPECT_FALSE(lido->objeto.contains("dados"));
    // and one bad element near the end
    conferir(corpo.substr(0, corpo.size() - 2) + ",256]}");
}

TEST(LeituraDeArgumentos, SemComandoOuSemBytesLeTudoComoJson) {
    auto c = comando();
    // With "dados" retyped to Valores the command has no Bytes argument, so there is nothing for
    // the fast path to take.
    c.argumentos[1].tipo = Tipo::Valores;
    // A null command and a command without Bytes must both leave bytes empty and give the same
    // object as a full parse.
    for (const Comando* cmd : {static_cast<const Comando*>(nullptr), static_cast<const Comando*>(&c)}) {
        auto lido = ler_argumentos(R"({"nome":"a","dados":[1,2]})", cmd);
        ASSERT_TRUE(lido);
        EXPECT_TRUE(lido->bytes.empty());
        EXPECT_EQ(lido->objeto, Json::parse(R"({"nome":"a","dados":[1,2]})"));
    }
}

// The window's envelope: the same reading as parsing the whole message.
TEST(LeituraDeArgumentos, ChamadaDaJanela) {
    // These arguments decode successfully. They are reused in several envelopes so that only the
    // envelope varies.
    const std::string args_bons = R"({"nome":"a","dados":[1,2,255]})";
    // The envelopes vary key order and repeat "argumentos" or "comando". They also name another
    // command, an unknown one, a non-string one or none, make "argumentos" null or an array, and
    // break the outer JSON.
    const std::string mensagens[] = {
        R"({"comando":"teste_leitura","argumentos":)" + args_bons + "}",
        R"({"argumentos":)" + args_bons + R"(,"comando":"teste_leitura"})",
        R"({"comando":"teste_leitura","argumentos":{"nome":"a","dados":[1,300]}})",
        R"({"comando":"teste_leitura","argumentos":{"nome":"a","dados":[1,2]]}})",
        R"({"comando":"teste_leitura"})",
        R"({"comando":"teste_leitura","argumentos":null})",
        R"({"comando":"teste_leitura","argumentos":[1]})",
        R"({"comando":"teste_leitura","argumentos":{},"argumentos":)" + args_bons + "}",
        R"({"comando":"outro","comando":"teste_leitura","argumentos":)" + args_bons + "}",
        R"({"comando":"md5_hex","argumentos":{"text":"x"}})",
        R"({"comando":"nao_existe","argumentos":{"a":[1]}})",
        R"({"comando":"teste_leitura","argumentos":)" + args_bons + "}",
        R"({"comando":5,"argumentos":{}})",
        R"({"argumentos":{}})",
        R"({"comando":"teste_leitura","argumentos":{"nome":"a","dados":[1]})",
        R"({"comando":"teste_leitura","argumentos":{"nome":"a","dados":[1]}} x)",
        R"(["comando"])",
        "",
    };
    // The first envelope must deliver "dados" through the direct byte reading, not only give an
    // equal result.
    auto direta = ler_chamada(mensagens[0]);
    ASSERT_TRUE(direta);
    EXPECT_EQ(direta->argumentos.bytes.size(), 1u) << "os bytes não passaram pela leitura direta";
    const auto c = comando();
    for (const auto& m : mensagens) {
        SCOPED_TRACE(m);
        auto msg = Json::parse(m, nullptr, false);
        // A message counts as valid only when it parses, is an object, and has a string "comando".
        // A missing "argumentos" does not make it invalid.
        const bool valida = !msg.is_discarded() && msg.is_object() && msg.contains("comando") && msg["comando"].is_string();
        auto lida = ler_chamada(m);
        // ler_chamada must accept exactly the messages that this reference check accepts.
        ASSERT_EQ(lida.has_value(), valida);
        if (!valida) continue;
        EXPECT_EQ(lida->comando, msg["comando"].get<std::string>());
        // value() substitutes an empty object only when the key is absent. A present null or array
        // is kept as it is, so the decoder's refusal of it is what gets compared.
        const Json esperado = msg.value("argumentos", Json::object());
        // Other commands have no byte fast path here. Their arguments must equal the parsed JSON
        // exactly.
        if (lida->comando != "teste_leitura") {
            EXPECT_EQ(lida->argumentos.objeto, esperado);
            continue;
        }
        // For teste_leitura, equality is judged after decoding. The fast result can hold the bytes
        // outside objeto, so comparing the raw objects would not work.
        auto a = decodificar_argumentos(c, esperado);
        auto b = decodificar_argumentos(c, std::move(lida->argumentos));
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
            EXPECT_EQ(b->bytes(1), a->bytes(1));
        } else {
            EXPECT_EQ(b.error(), a.error());
        }
    }
}

}  // namespace
}  // namespace zelvio
