// A TEF client that speaks the terminal's messages over TCP: session start with the
// sequence-number check, data typed by the customer on the PIN pad (with the question
// and answer exchange a real client holds), finish. What the customer does is scripted
// by a control file read again at every collection, so a test can change it between
// sessions without restarting the server.
import { existsSync, readFileSync } from "node:fs";
import { createServer, type Server, type Socket } from "node:net";
import { criarOperacoes, type EmCurso, type RoteiroExecutar } from "./operacoes.ts";
import { montarCampos, montarResposta, separarPedidos, TERMINADOR, type Campos, type ValorResposta } from "./protocolo.ts";

/** What the customer does at the next collection. */
export type Roteiro = RoteiroExecutar & {
  /** How answers reach the terminal: "picada" in small pieces (the terminator split across
   * reads), "junta" with an answer of another service and a stray collection in the same write. */
  entrega?: "normal" | "picada" | "junta";
  /** The client accepts the connection and answers nothing at all. */
  mudo?: boolean;
  /** "digitar" types `dado`; "cancelar" presses cancel on the PIN pad; "tempo" walks away; "silencio" makes the client answer nothing at all. */
  coleta: "digitar" | "cancelar" | "tempo" | "silencio";
  /** What the customer types (a CPF or a phone). */
  dado?: string;
  /** How long the customer takes, in ms. */
  demoraMs?: number;
  /** Field of the answer that carries what the customer typed (older clients use the second). */
  campoDado?: "transacao_informacao" | "coleta_pinpad_informacao";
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
  const operacoes = criarOperacoes(diario);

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
    let emCurso: EmCurso | null = null;
    let roteiroAtual: Roteiro = lerRoteiro();
    let fila: Promise<void> = Promise.resolve();
    const escrever = (texto: string) => {
      if (roteiroAtual.mudo) return;
      if (roteiroAtual.entrega !== "picada") {
        if (!socket.destroyed) socket.write(texto, "latin1");
        return;
      }
      // small pieces a few ms apart: the terminal's reads see the terminator cut
      for (let i = 0; i < texto.length; i += 5) {
        const pedaco = texto.slice(i, i + 5);
        fila = fila.then(() => new Promise<void>((ok) => setTimeout(() => (socket.destroyed || socket.write(pedaco, "latin1"), ok()), 3)));
      }
    };
    const enviar = (campos: Record<string, ValorResposta>) => escrever(montarResposta(campos));
    /** An answer to a request the terminal waits for without collections. */
    const responder = (campos: Record<string, ValorResposta>) => {
      if (roteiroAtual.entrega === "junta") {
        const estranha = montarCampos({ servico: "coletar", retorno: 1, mensagem: "Resposta de outro servico" }) + TERMINADOR;
        const coletaSolta = montarCampos({ automacao_coleta_sequencial: 7, automacao_coleta_retorno: 1, automacao_coleta_mensagem: "AGUARDE" }) + TERMINADOR;
        escrever(estranha + coletaSolta + montarResposta(campos));
        return;
      }
      enviar(campos);
    };
    const encerrarOperacao = () => {
      if (emCurso?.timer) clearTimeout(emCurso.timer);
      emCurso = null;
    };
    const avancar = (o: EmCurso) => {
      if (o !== emCurso) return;
      if (o.indice < o.passos.length) {
        const passo = o.passos[o.indice];
        o.timer = setTimeout(() => {
          if (o !== emCurso) return;
          o.numero += 1;
          o.indice += 1;
          const retorno = passo.retorno ?? 0;
          enviar({
            sequencial: o.sequencial,
            automacao_coleta_sequencial: o.numero,
            automacao_coleta_retorno: retorno,
            automacao_coleta_mensagem: Array.isArray(passo.mensagem) ? passo.mensagem : passo.mensagem,
            automacao_coleta_mensagem_tipo: passo.tipos,
            automacao_coleta_opcao: passo.opcoes,
            automacao_coleta_tipo: passo.tipo,
            automacao_coleta_mascara: passo.mascara,
          });
          o.aberta = retorno === 0;
          if (!o.aberta) avancar(o);
        }, passo.demoraMs ?? 30);
        return;
      }
      o.timer = setTimeout(() => {
        if (o !== emCurso) return;
        const final = o.final(o.respostas);
        if (final === null) return; // the client went silent
        emCurso = null;
        if (roteiroAtual.cobranca?.resultado === "malformado" && final.servico === "executar") {
          // a broken answer: an unclosed quote swallows the rest
          escrever(`servico="executar"\r\nretorno="0\r\ntransacao_resposta="0"\r\nsequencial="${o.sequencial}"\r\n${TERMINADOR}`);
          return;
        }
        enviar(final);
      }, roteiroAtual.cobranca?.demoraMs ?? 100);
    };
    const respostaDaOperacao = (o: EmCurso, p: Campos) => {
      const numero = Number(p.automacao_coleta_sequencial);
      const retorno = p.automacao_coleta_retorno;
      if (p.servico) falha("resposta de coleta com servico");
      if (retorno === "9") {
        // a cancel may name the open collection or the next one
        if (numero !== o.numero && numero !== o.numero + 1) falha(`cancelamento da coleta ${numero}, última ${o.numero}`);
        encerrarOperacao();
        enviar({ servico: "executar", retorno: 3, sequencial: o.sequencial, mensagem: "Operacao cancelada pelo operador" });
        return;
      }
      if (retorno !== "0") falha(`automacao_coleta_retorno inválido: ${retorno}`);
      if (!o.aberta || numero !== o.numero) {
        falha(`resposta da coleta ${numero}, aberta ${o.aberta ? o.numero : "nenhuma"}`);
        return;
      }
      o.aberta = false;
      const passo = o.passos[o.indice - 1];
      const info = p.automacao_coleta_informacao ?? "";
      if (passo.opcoes && passo.opcoes.length > 0 && !passo.opcoes.includes(info)) falha(`opção fora da lista: ${info}`);
      if (passo.tipo && !info) falha("campo digitado sem informação");
      o.respostas.push(info);
      avancar(o);
    };
    const encerrarColeta = () => {
      if (coleta?.timer) clearTimeout(coleta.timer);
      coleta = null;
    };

    /** A request whose number is not ahead of the last one seen is refused with code 2. */
    const sequenciaAceita = (p: Campos, servico: string): number | null => {
      const s = /^\d+$/.test(p.sequencial ?? "") ? Number(p.sequencial) : NaN;
      if (!Number.isInteger(s) || s <= ultimo) {
        responder({ servico, retorno: 2, sequencial: ultimo, mensagem: "Sequencial invalido" });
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
        enviar({ servico: "coletar", retorno: 1, sequencial: c.sequencial, mensagem: "Dado coletado", [r.campoDado ?? "transacao_informacao"]: r.dado ?? "" });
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
      if (p.automacao_coleta_sequencial !== undefined) return emCurso ? respostaDaOperacao(emCurso, p) : respostaDeColeta(p);
      roteiroAtual = lerRoteiro();
      if (roteiroAtual.mudo) return;
      const servico = p.servico ?? "";
      if (servico !== "iniciar" && !iniciada) {
        enviar({ servico, retorno: 5, mensagem: "Sessao nao iniciada" });
        return;
      }
      if ((coleta || emCurso) && servico !== "finalizar") {
        falha(`pedido ${servico} com a coleta ${coleta?.numero ?? emCurso?.numero} aberta`);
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
          responder({ servico, retorno: 1, sequencial: s, versao: op.versao ?? "9.1.0", estado, mensagem: "Iniciado" });
          return;
        }
        case "executar": {
          // confirm (0) and undo (9) name the transaction by its own number
          if (p.retorno === "0" || p.retorno === "9") {
            responder(operacoes.encerrar(p, roteiroAtual));
            return;
          }
          if (p.retorno !== "1") {
            falha(`executar com retorno ${p.retorno}`);
            enviar({ servico, retorno: 5, sequencial: p.sequencial, mensagem: "Parametros invalidos" });
            return;
          }
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          const o = operacoes.executar(s, p, roteiroAtual, enviar);
          if (o) {
            emCurso = o;
            avancar(o);
          }
          return;
        }
        case "consultar": {
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          responder(operacoes.consultar(s, roteiroAtual));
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
          if (emCurso) {
            diario({ abandonada: emCurso.sequencial });
            encerrarOperacao();
          }
          const s = sequenciaAceita(p, servico);
          if (s === null) return;
          iniciada = false;
          responder({ servico, retorno: 1, sequencial: s, mensagem: "Finalizado" });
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
      encerrarOperacao();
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
