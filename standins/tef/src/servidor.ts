// A TEF client that speaks the terminal's messages over TCP: session start with the
// sequence-number check, data typed by the customer on the PIN pad (with the question
// and answer exchange a real client holds), finish. What the customer does is scripted
// by a control file read again at every collection, so a test can change it between
// sessions without restarting the server.
import { existsSync, readFileSync } from "node:fs";
import { createServer, type Server, type Socket } from "node:net";
import { montarResposta, separarPedidos, type Campos } from "./protocolo.ts";

/** What the customer does at the next collection. */
export type Roteiro = {
  /** "digitar" types `dado`; "cancelar" presses cancel on the PIN pad; "tempo" walks away; "silencio" makes the client answer nothing at all. */
  coleta: "digitar" | "cancelar" | "tempo" | "silencio";
  /** What the customer types (a CPF or a phone). */
  dado?: string;
  /** How long the customer takes, in ms. */
  demoraMs?: number;
};

export type OpcoesTef = {
  endereco: string;
  porta: number;
  /** The last sequence number this client has seen (a client that ran before). */
  sequencialInicial?: number;
  versao?: string;
  /** `estado` bits: 1 = connected to the TEF server, 8 = PIN pad found. */
  semServidor?: boolean;
  semPinpad?: boolean;
  /** Control file with a `Roteiro` (JSON); without it, or while it is missing, `roteiro`. */
  arquivoRoteiro?: string;
  roteiro?: Roteiro;
  /** Every request and every protocol fault, as it happens. */
  diario?: (evento: Record<string, unknown>) => void;
};

const ROTEIRO_PADRAO: Roteiro = { coleta: "digitar", dado: "52998224725", demoraMs: 150 };
const PEDIDOS_DE_COLETA: Record<string, { formato?: string; nome: string }> = {
  "7;0;;60": { formato: "1", nome: "CPF" },
  "5;0;;60": { nome: "telefone" },
};

type Coleta = {
  sequencial: number;
  numero: number;
  etapa: "digitando" | "encerrando";
  roteiro: Roteiro;
  timer?: NodeJS.Timeout;
};

export function criarServidorTef(op: OpcoesTef) {
  let ultimo = op.sequencialInicial ?? 0;
  const conexoes = new Set<Socket>();
  const diario = (e: Record<string, unknown>) => op.diario?.(e);
  const falha = (texto: string) => diario({ falha: texto });

  const lerRoteiro = (): Roteiro => {
    if (op.arquivoRoteiro && existsSync(op.arquivoRoteiro)) {
      try {
        return { ...ROTEIRO_PADRAO, ...(JSON.parse(readFileSync(op.arquivoRoteiro, "utf8")) as Partial<Roteiro>) };
      } catch (e) {
        falha(`roteiro ilegível: ${(e as Error).message}`);
      }
    }
    return { ...ROTEIRO_PADRAO, ...(op.roteiro ?? {}) };
  };

  function atender(socket: Socket) {
    conexoes.add(socket);
    socket.setNoDelay(true);
    socket.setEncoding("latin1");
    let pendente = "";
    let espera: NodeJS.Timeout | undefined;
    let iniciada = false;
    let coleta: Coleta | null = null;
    const enviar = (campos: Record<string, string | number | undefined>) => {
      if (!socket.destroyed) socket.write(montarResposta(campos), "latin1");
    };
    const encerrarColeta = () => {
      if (coleta?.timer) clearTimeout(coleta.timer);
      coleta = null;
    };

    /** A request whose number is not ahead of the last one seen is refused with code 2. */
    const sequenciaAceita = (p: Campos, servico: string): number | null => {
      const s = /^\d+$/.test(p.sequencial ?? "") ? Number(p.sequencial) : NaN;
      if (!Number.isInteger(s) || s <= ultimo) {
        enviar({ servico, retorno: 2, sequencial: ultimo, mensagem: "Sequencial invalido" });
        return null;
      }
      ultimo = s;
      return s;
    };

    const perguntarAoCliente = (c: Coleta) => {
      c.numero += 1;
      enviar({ sequencial: c.sequencial, automacao_coleta_sequencial: c.numero, automacao_coleta_retorno: 0, automacao_coleta_mensagem: "Digite o dado no pinpad" });
    };

    const clienteAgiu = (c: Coleta) => {
      const r = c.roteiro;
      if (r.coleta === "digitar") {
        enviar({ servico: "coletar", retorno: 1, sequencial: c.sequencial, mensagem: "Dado coletado", coleta_pinpad_informacao: r.dado ?? "" });
        encerrarColeta();
        return;
      }
      // cancel key or time-out on the PIN pad: the client tells the terminal and waits for its cancel
      c.numero += 1;
      c.etapa = "encerrando";
      const tempo = r.coleta === "tempo";
      enviar({
        sequencial: c.sequencial,
        automacao_coleta_sequencial: c.numero,
        automacao_coleta_retorno: tempo ? 8 : 9,
        automacao_coleta_mensagem: tempo ? "Tempo excedido" : "Operacao cancelada pelo cliente",
      });
    };

    const respostaDeColeta = (p: Campos) => {
      const c = coleta;
      if (!c) {
        falha(`resposta de coleta sem coleta aberta (${p.automacao_coleta_sequencial})`);
        return;
      }
      if (p.servico) falha("resposta de coleta com servico");
      const numero = Number(p.automacao_coleta_sequencial);
      const retorno = p.automacao_coleta_retorno;
      // a cancel may name the open collection or the next one
      const numeroOk = numero === c.numero || (retorno === "9" && numero === c.numero + 1);
      if (!numeroOk) falha(`resposta da coleta ${numero}, aberta a ${c.numero}`);
      if (retorno !== "0" && retorno !== "9") falha(`automacao_coleta_retorno inválido: ${retorno}`);
      if (retorno === "9") {
        const cliente = c.etapa === "encerrando";
        const tempo = c.roteiro.coleta === "tempo";
        enviar({
          servico: "coletar",
          retorno: cliente ? (tempo ? 8 : 4) : 3,
          sequencial: c.sequencial,
          mensagem: cliente ? (tempo ? "Tempo de digitacao excedido" : "Cancelada pelo cliente") : "Cancelada pelo operador",
        });
        encerrarColeta();
        return;
      }
      if (c.etapa === "encerrando") {
        falha("a automação prosseguiu uma coleta cancelada");
        return;
      }
      c.timer = setTimeout(() => clienteAgiu(c), c.roteiro.demoraMs ?? 0);
    };

    const pedido = (p: Campos) => {
      diario({ recebido: p });
      if (p.automacao_coleta_sequencial !== undefined) return respostaDeColeta(p);
      const servico = p.servico ?? "";
      if (servico !== "iniciar" && !iniciada) {
        enviar({ servico, retorno: 5, mensagem: "Sessao nao iniciada" });
        return;
      }
      if (coleta && servico !== "finalizar") {
        falha(`pedido ${servico} com a coleta ${coleta.numero} aberta`);
        enviar({ servico, retorno: 5, mensagem: "Operacao em andamento" });
        return;
      }
      switch (servico) {
        case "iniciar": {
          if (p.retorno !== "1" || !p.aplicacao || !p.versao) {
            enviar({ servico, retorno: 5, sequencial: p.sequencial, mensagem: "Parametros invalidos" });
            return;
          }
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          iniciada = true;
          const estado = (op.semServidor ? 0 : 1) | (op.semPinpad ? 0 : 8);
          enviar({ servico, retorno: 1, sequencial: s, versao: op.versao ?? "9.1.0", estado, mensagem: "Iniciado" });
          return;
        }
        case "coletar": {
          const tipo = PEDIDOS_DE_COLETA[p.mensagem ?? ""];
          if (p.retorno !== "1" || !tipo || (tipo.formato ?? "") !== (p.coleta_pinpad_formato ?? "")) {
            enviar({ servico, retorno: 5, sequencial: p.sequencial, mensagem: "Parametros invalidos" });
            return;
          }
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          const roteiro = lerRoteiro();
          diario({ roteiro });
          if (roteiro.coleta === "silencio") return;
          coleta = { sequencial: s, numero: 0, etapa: "digitando", roteiro };
          perguntarAoCliente(coleta);
          return;
        }
        case "finalizar": {
          if (coleta) {
            // the terminal gave up: the PIN pad goes back to idle
            encerrarColeta();
          }
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          iniciada = false;
          enviar({ servico, retorno: 1, sequencial: s, mensagem: "Finalizado" });
          return;
        }
        default: {
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          enviar({ servico, retorno: 9, sequencial: s, mensagem: "Servico nao disponivel neste client" });
        }
      }
    };

    const processar = () => {
      const [pedidos, resto] = separarPedidos(pendente);
      pendente = resto;
      for (const p of pedidos) pedido(p);
    };

    socket.on("data", (parte: string) => {
      const antes = pendente;
      pendente += parte;
      // the terminal waits for each answer before it sends again: a second request
      // arriving before the first was read is a fault of the terminal
      if (antes && /(^|\n)servico=/.test(antes) && /(^|\n)servico=/.test(parte)) falha("dois pedidos sem resposta entre eles");
      if (espera) clearTimeout(espera);
      // a request has no terminator: it is whole once the line ends and nothing follows
      espera = setTimeout(processar, 15);
    });
    socket.on("error", () => undefined);
    socket.on("close", () => {
      if (espera) clearTimeout(espera);
      encerrarColeta();
      conexoes.delete(socket);
      diario({ desconectou: true });
    });
  }

  const servidor: Server = createServer(atender);
  return {
    escutar(): Promise<{ endereco: string; porta: number }> {
      return new Promise((ok, erro) => {
        servidor.once("error", erro);
        servidor.listen(op.porta, op.endereco, () => {
          const a = servidor.address();
          ok(typeof a === "object" && a ? { endereco: a.address, porta: a.port } : { endereco: op.endereco, porta: op.porta });
        });
      });
    },
    fechar(): Promise<void> {
      for (const c of conexoes) c.destroy();
      return new Promise((ok) => servidor.close(() => ok()));
    },
  };
}
