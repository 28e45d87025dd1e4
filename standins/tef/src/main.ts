import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { criarServidorTef, type Roteiro } from "./servidor.ts";

const AJUDA = `Uso: tsx src/main.ts [opções]

  --endereco <ip>        endereço de escuta (padrão 127.0.0.1; testes usam outro de loopback, ex. 127.0.0.23)
  --porta <n>            porta (padrão 60906; 0 = uma livre)
  --sequencial <n>       último sequencial já visto por este client (padrão 0)
  --roteiro <arquivo>    JSON lido a cada coleta: {"coleta":"digitar"|"cancelar"|"tempo"|"silencio","dado":"…","demoraMs":n}
  --dado <dígitos>       o que o cliente digita quando não há roteiro (padrão um CPF válido)
  --coleta <modo>        o que o cliente faz quando não há roteiro (padrão digitar)
  --versao <texto>       versão informada ao iniciar
  --sem-pinpad           o client não encontra o pinpad
  --sem-servidor         o client está sem conexão com o servidor TEF
  --diario               escreve cada pedido recebido e cada falha de protocolo como JSON em stdout`;

async function principal() {
  const { values: v } = parseArgs({
    options: {
      endereco: { type: "string" },
      porta: { type: "string" },
      sequencial: { type: "string" },
      roteiro: { type: "string" },
      dado: { type: "string" },
      coleta: { type: "string" },
      versao: { type: "string" },
      "sem-pinpad": { type: "boolean" },
      "sem-servidor": { type: "boolean" },
      diario: { type: "boolean" },
      ajuda: { type: "boolean", short: "h" },
    },
  });
  if (v.ajuda) {
    console.log(AJUDA);
    return;
  }
  const inteiro = (nome: string, t: string | undefined, padrao: number, maximo: number) => {
    if (t === undefined) return padrao;
    const n = Number(t);
    if (!Number.isInteger(n) || n < 0 || n > maximo) throw new Error(`--${nome} precisa de um inteiro entre 0 e ${maximo}`);
    return n;
  };
  const modos = ["digitar", "cancelar", "tempo", "silencio"];
  if (v.coleta !== undefined && !modos.includes(v.coleta)) throw new Error(`--coleta: use ${modos.join(", ")}`);
  const servidor = criarServidorTef({
    endereco: v.endereco ?? "127.0.0.1",
    porta: inteiro("porta", v.porta, 60906, 65535),
    sequencialInicial: inteiro("sequencial", v.sequencial, 0, Number.MAX_SAFE_INTEGER),
    versao: v.versao,
    semPinpad: v["sem-pinpad"],
    semServidor: v["sem-servidor"],
    arquivoRoteiro: v.roteiro ? resolve(v.roteiro) : undefined,
    roteiro: { coleta: (v.coleta as Roteiro["coleta"] | undefined) ?? "digitar", ...(v.dado !== undefined ? { dado: v.dado } : {}) },
    diario: v.diario ? (e) => console.log(JSON.stringify(e)) : undefined,
  });
  const { endereco, porta } = await servidor.escutar();
  console.log(`TEF ${endereco}:${porta}`);
  const parar = () => void servidor.fechar().then(() => process.exit(0));
  process.on("SIGTERM", parar);
  process.on("SIGINT", parar);
}

principal().catch((e) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
