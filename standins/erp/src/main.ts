import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { iniciarErp } from "./app.ts";
import { definirLimiteLote } from "./download.ts";
import { lerImplantacao } from "./erp.ts";

const AJUDA = `Uso: tsx src/main.ts --porta <porta|0> --implantacao <arquivo.json> --dados <pasta> [opções]

  --demo                       cria a loja de demonstração quando a base está vazia
  --produtos <n>               produtos da demonstração (padrão 2000; ex.: 200000 para benchmarks)
  --clientes <n>               clientes da demonstração (padrão 500; ex.: 1000000)
  --semente <n>                semente dos dados gerados
  --lote <n>                   máximo de alterações por lote de download (padrão 250000)
  --jwt-segundos <n>           validade do token de acesso (padrão 21600)
  --origem <url>               origem extra aceita no CORS (repetível)
  --atualizacao-dir <pasta>    pasta com latest.json já assinado e os artefatos
  --atualizacao-artefato <arq> artefato a publicar (assinado na partida com minisign)
  --atualizacao-chave <arq>    chave secreta minisign (sem senha)
  --atualizacao-versao <v>     versão publicada (ex.: 1.26.900-beta.9)
  --atualizacao-notas <texto>  notas da versão
  --silencioso                 não escreve o log em stderr`;

async function principal() {
  const { values: v } = parseArgs({
    options: {
      porta: { type: "string" },
      implantacao: { type: "string" },
      dados: { type: "string" },
      demo: { type: "boolean" },
      produtos: { type: "string" },
      clientes: { type: "string" },
      semente: { type: "string" },
      lote: { type: "string" },
      "jwt-segundos": { type: "string" },
      origem: { type: "string", multiple: true },
      "atualizacao-dir": { type: "string" },
      "atualizacao-artefato": { type: "string" },
      "atualizacao-chave": { type: "string" },
      "atualizacao-versao": { type: "string" },
      "atualizacao-notas": { type: "string" },
      silencioso: { type: "boolean" },
      ajuda: { type: "boolean", short: "h" },
    },
  });
  if (v.ajuda || v.porta === undefined || !v.implantacao || !v.dados) {
    console.error(AJUDA);
    process.exit(v.ajuda ? 0 : 2);
  }
  const inteiro = (nome: string, t: string | undefined) => {
    if (t === undefined) return undefined;
    const n = Number(t);
    if (!Number.isInteger(n) || n < 0) throw new Error(`--${nome} precisa de um inteiro não negativo`);
    return n;
  };
  const porta = inteiro("porta", v.porta)!;
  if (porta > 65535) throw new Error("--porta fora do intervalo");
  const lote = inteiro("lote", v.lote);
  if (lote) definirLimiteLote(lote);
  const erp = await iniciarErp({
    porta,
    implantacao: lerImplantacao(resolve(v.implantacao)),
    dados: resolve(v.dados),
    jwtSegundos: inteiro("jwt-segundos", v["jwt-segundos"]),
    origensExtras: v.origem ?? [],
    silencioso: v.silencioso,
    demo: v.demo ? { produtos: inteiro("produtos", v.produtos), clientes: inteiro("clientes", v.clientes), semente: inteiro("semente", v.semente) } : false,
    atualizacao: {
      pasta: v["atualizacao-dir"] ? resolve(v["atualizacao-dir"]) : undefined,
      artefato: v["atualizacao-artefato"] ? resolve(v["atualizacao-artefato"]) : undefined,
      chaveSecreta: v["atualizacao-chave"] ? resolve(v["atualizacao-chave"]) : undefined,
      versao: v["atualizacao-versao"],
      notas: v["atualizacao-notas"],
    },
  });
  console.log(`ERP ${erp.baseUrl}`);
  let parando = false;
  const parar = async () => {
    if (parando) return;
    parando = true;
    await erp.parar();
    process.exit(0);
  };
  process.on("SIGINT", parar);
  process.on("SIGTERM", parar);
}

principal().catch((e) => {
  console.error(`erp: ${e instanceof Error ? e.message : e}`);
  process.exit(1);
});
