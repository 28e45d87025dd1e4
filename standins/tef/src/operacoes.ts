// The `executar` side of the stand-in client: card and PIX charges with the questions a
// client asks on the way (messages, menus, typed fields, QR codes), confirmation and
// undo of the transactions it holds, and the administrative operations (`consultar`
// lists them). What happens is scripted per case by the control file (Roteiro).
import type { Campos, ValorResposta } from "./protocolo.ts";

/** One question of the client to the terminal before its final answer. */
export type Passo = {
  mensagem: string | string[];
  /** Kinds of the message parts ("TEXTO", "PNG"). */
  tipos?: string[];
  opcoes?: string[];
  /** "A", "X", "N", "D" or "*" for a typed field. */
  tipo?: string;
  mascara?: string;
  /** 1: shown only, nothing to answer. */
  retorno?: 0 | 1;
  /** How long the client takes before this question. */
  demoraMs?: number;
};

export type RoteiroCobranca = {
  /** What the acquirer says. */
  resultado?: "aprovar" | "negar" | "nao_aprovada" | "sem_via" | "silencio" | "malformado" | "uma_via";
  passos?: Passo[];
  /** Before the final answer (after the last question). */
  demoraMs?: number;
  bandeira?: string;
  rede?: string;
  autorizacao?: string;
};

export type RoteiroExecutar = {
  cobranca?: RoteiroCobranca;
  /** The client's answer to an undo / a confirmation. */
  desfazer?: "aceitar" | "recusar";
  confirmar?: "aceitar" | "recusar";
  /** Administrative operations offered by `consultar` (names as the client has them). */
  operacoes?: string[];
};

export const PNG_QR = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

export const OPERACOES_PADRAO = [
  "Administracao Pendente",
  "Administracao Reimprimir",
  "Administracao Teste Comunicacao",
  "Administracao Cancelar",
  "Administracao Extrato Transacao",
];

export type Transacao = {
  id: number;
  nsu: string;
  valor: string;
  vias: [string, string];
  estado: "aguardando" | "confirmada" | "desfeita";
};

type Enviar = (campos: Record<string, ValorResposta>) => void;

/** An operation in progress: the questions asked one by one, then the final answer. */
export type EmCurso = {
  sequencial: number;
  numero: number;
  aberta: boolean;
  passos: Passo[];
  indice: number;
  respostas: string[];
  final: (respostas: string[]) => Record<string, ValorResposta> | null;
  timer?: NodeJS.Timeout;
};

export function criarOperacoes(diario: (e: Record<string, unknown>) => void) {
  const falha = (texto: string) => diario({ falha: texto });
  const transacoes = new Map<number, Transacao>();
  let proximoNsu = 100001;
  let ultimaAprovada: Transacao | null = null;

  function via(titulo: string, p: Campos, nsu: string): string {
    const tipo = p.transacao === "Digital Pagar" ? "PIX" : (p.transacao_tipo_cartao ?? "").toUpperCase();
    return [`      ${titulo}`, "LOJA DEMO ZELVIO", `${tipo} "ONLINE"`, `VALOR: R$ ${p.transacao_valor ?? ""}`, `NSU: ${nsu}`, "", ""].join("\r\n");
  }

  /** The final answer of a charge, as the script says. */
  function finalDaCobranca(s: number, p: Campos, r: RoteiroCobranca): Record<string, ValorResposta> | null {
    const resultado = r.resultado ?? "aprovar";
    if (resultado === "silencio") return null;
    const pix = p.transacao === "Digital Pagar";
    if (resultado === "negar")
      return { servico: "executar", retorno: 1, sequencial: s, transacao_resposta: "05", mensagem: "NEGADA: SALDO INSUFICIENTE", transacao_valor: p.transacao_valor };
    const nsu = String(proximoNsu++);
    const vias: [string, string] = [via("VIA CLIENTE", p, nsu), via("VIA ESTABELECIMENTO", p, nsu)];
    const semVia = resultado === "sem_via";
    const t: Transacao = { id: s, nsu, valor: p.transacao_valor ?? "", vias, estado: "aguardando" };
    transacoes.set(s, t);
    const campos: Record<string, ValorResposta> = {
      servico: "executar",
      retorno: 0,
      sequencial: s,
      transacao_resposta: resultado === "nao_aprovada" ? "51" : "0",
      mensagem: resultado === "nao_aprovada" ? "NAO AUTORIZADA PELO EMISSOR" : "Transacao aprovada",
      transacao_valor: p.transacao_valor,
      transacao_tipo_cartao: pix ? undefined : p.transacao_tipo_cartao,
      transacao_parcela: p.transacao_parcela,
      transacao_financiado: p.transacao_financiado,
      transacao_administradora: pix ? "PIX" : (r.bandeira ?? "VISA"),
      transacao_rede: r.rede ?? "REDE",
      transacao_rede_cnpj: "01.425.787/0001-04",
      transacao_nsu: nsu,
      transacao_autorizacao: r.autorizacao ?? "A1B2C3",
      transacao_comprovante_1via: semVia ? undefined : vias[0],
      transacao_comprovante_2via: semVia || resultado === "uma_via" ? undefined : vias[1],
    };
    if (resultado !== "nao_aprovada" && !semVia) ultimaAprovada = t;
    return campos;
  }

  /** Checks a charge request as a strict client would. */
  function cobrancaValida(p: Campos): string | null {
    if (!/^\d+\.\d{2}$/.test(p.transacao_valor ?? "")) return "transacao_valor sem 2 casas";
    if (p.transacao === "Digital Pagar") return p.transacao_tipo_cartao ? "PIX com tipo de cartão" : null;
    if (p.transacao !== "Cartao Vender") return `transacao desconhecida: ${p.transacao}`;
    if (p.transacao_tipo_cartao !== "Debito" && p.transacao_tipo_cartao !== "Credito") return "transacao_tipo_cartao inválido";
    const parcelado = p.transacao_pagamento === "Parcelado";
    if (!parcelado && p.transacao_pagamento !== "A vista") return "transacao_pagamento inválido";
    if (parcelado && (p.transacao_tipo_cartao !== "Credito" || !/^\d+$/.test(p.transacao_parcela ?? "") || Number(p.transacao_parcela) < 2)) return "parcelado sem parcelas";
    if (parcelado && p.transacao_financiado !== "Estabelecimento" && p.transacao_financiado !== "Administradora") return "transacao_financiado inválido";
    if (!parcelado && (p.transacao_parcela || p.transacao_financiado)) return "à vista com parcelas";
    return null;
  }

  function passosPadrao(p: Campos): Passo[] {
    if (p.transacao === "Digital Pagar")
      return [{ mensagem: ["QRCODE", PNG_QR, "https://pix.exemplo/qr/0001"], tipos: ["TEXTO", "PNG", "TEXTO"], retorno: 1, demoraMs: 100 }];
    return [{ mensagem: "INSIRA OU APROXIME O CARTAO", retorno: 1, demoraMs: 100 }];
  }

  return {
    transacoes,
    /** A charge or an administrative operation; answers the operation in course, or the final answer at once. */
    executar(s: number, p: Campos, roteiro: RoteiroExecutar, enviar: Enviar): EmCurso | null {
      const nome = p.transacao ?? "";
      if (nome === "Cartao Vender" || nome === "Digital Pagar") {
        const erro = cobrancaValida(p);
        if (erro) {
          falha(erro);
          enviar({ servico: "executar", retorno: 5, sequencial: s, mensagem: "Parametros invalidos" });
          return null;
        }
        const r = roteiro.cobranca ?? {};
        return {
          sequencial: s,
          numero: 0,
          aberta: false,
          passos: r.passos ?? passosPadrao(p),
          indice: 0,
          respostas: [],
          final: () => finalDaCobranca(s, p, r),
        };
      }
      if (!nome.startsWith("Administracao ")) {
        enviar({ servico: "executar", retorno: 5, sequencial: s, mensagem: "Transacao desconhecida" });
        return null;
      }
      if (nome === "Administracao Reimprimir") {
        const ultima = p.transacao_nsu === "0";
        const passos: Passo[] = ultima ? [] : [{ mensagem: "Informe o NSU", tipo: "N", mascara: "######" }];
        return {
          sequencial: s,
          numero: 0,
          aberta: false,
          passos,
          indice: 0,
          respostas: [],
          final: (resp) => {
            const t = ultima ? ultimaAprovada : [...transacoes.values()].find((x) => x.nsu === resp[0]);
            if (!t) return { servico: "executar", retorno: 9, sequencial: s, mensagem: "Comprovante nao encontrado" };
            return { servico: "executar", retorno: 1, sequencial: s, mensagem: "Reimpressao", transacao_comprovante_1via: t.vias[0], transacao_comprovante_2via: t.vias[1] };
          },
        };
      }
      if (nome === "Administracao Pendente") {
        return {
          sequencial: s,
          numero: 0,
          aberta: false,
          passos: [],
          indice: 0,
          respostas: [],
          final: () => {
            let n = 0;
            for (const t of transacoes.values())
              if (t.estado === "aguardando") {
                t.estado = "desfeita";
                n++;
              }
            diario({ pendentesDesfeitas: n });
            return { servico: "executar", retorno: 1, sequencial: s, mensagem: `${n} pendencia(s) desfeita(s)` };
          },
        };
      }
      return {
        sequencial: s,
        numero: 0,
        aberta: false,
        passos: [{ mensagem: "Processando", retorno: 1, demoraMs: 50 }],
        indice: 0,
        respostas: [],
        final: () => ({ servico: "executar", retorno: 1, sequencial: s, mensagem: "Operacao concluida" }),
      };
    },

    /** Confirm (0) or undo (9) of a transaction held by the client; answers the final fields. */
    encerrar(p: Campos, roteiro: RoteiroExecutar): Record<string, ValorResposta> {
      const id = Number(p.sequencial);
      const t = transacoes.get(id);
      const confirmar = p.retorno === "0";
      if (!t) {
        falha(`${confirmar ? "confirmação" : "desfazimento"} de transação desconhecida: ${p.sequencial}`);
        return { servico: "executar", retorno: 5, sequencial: p.sequencial, mensagem: "Transacao desconhecida" };
      }
      if (p.transacao !== "Cartao Vender" && p.transacao !== "Digital Pagar") falha(`transacao do encerramento: ${p.transacao}`);
      if (confirmar) {
        if (roteiro.confirmar === "recusar") return { servico: "executar", retorno: 6, sequencial: id, mensagem: "Sem conexao com o servidor" };
        if (t.estado !== "aguardando") falha(`confirmação da transação ${id} já ${t.estado}`);
        t.estado = "confirmada";
        diario({ transacao: { id, estado: t.estado } });
        return { servico: "executar", retorno: 1, sequencial: id, mensagem: "Transacao confirmada" };
      }
      if (roteiro.desfazer === "recusar") return { servico: "executar", retorno: 9, sequencial: id, mensagem: "Desfazimento nao permitido" };
      t.estado = "desfeita";
      diario({ transacao: { id, estado: t.estado } });
      return { servico: "executar", retorno: 1, sequencial: id, mensagem: "Transacao desfeita" };
    },

    consultar(s: number, roteiro: RoteiroExecutar): Record<string, ValorResposta> {
      return { servico: "consultar", retorno: 1, sequencial: s, transacao: roteiro.operacoes ?? OPERACOES_PADRAO };
    },
  };
}
