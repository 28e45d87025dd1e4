// Gift-card statement: the movements of a card (top-ups, purchases, refunds and
// cancelled sales) with the balance after each, as JSON, or as a small PDF when the
// request asks for a printable report ("kind-report"). The cards themselves are
// created by the closing routes; this file seeds the demo cards' history once.
import { ErroHttp } from "../autenticacao.ts";
import type { Erp } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";
import { VALES_DEMO } from "./fechamento.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS vale_presente_movimento (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  vale_id INTEGER NOT NULL,
  datacriacao TEXT NOT NULL,
  operacao TEXT NOT NULL,
  documento TEXT,
  valor TEXT NOT NULL,
  saldo TEXT NOT NULL,
  cliente TEXT
);
CREATE INDEX IF NOT EXISTS vale_presente_movimento_vale ON vale_presente_movimento (vale_id, datacriacao);
`;

type MovimentoDemo = [datacriacao: string, operacao: string, documento: string | null, valor: string, cliente: string | null];

/**
 * Demo history; each card's running balance ends at the balance the closing routes
 * seed (100.00 and 80.00), so the card and its statement agree.
 */
export const MOVIMENTOS_DEMO: Record<string, MovimentoDemo[]> = {
  [VALES_DEMO.presente]: [
    ["2026-01-05 10:12:00", "recarga", null, "150.00", "MARIA SOUZA"],
    ["2026-01-20 16:40:00", "compra", "1234", "-80.00", "MARIA SOUZA"],
    ["2026-01-21 09:03:00", "extorno", "1234", "30.00", "MARIA SOUZA"],
    ["2026-02-02 11:05:00", "compra", "1301", "-25.00", "JOAO PEREIRA"],
    ["2026-02-02 11:20:00", "venda cancelada", "1301", "25.00", "JOAO PEREIRA"],
  ],
  [VALES_DEMO.presenteBloqueado]: [["2026-01-10 15:00:00", "recarga", null, "80.00", null]],
};

function semear(erp: Erp): void {
  const db = erp.db;
  const ja = db.prepare("SELECT count(*) FROM vale_presente_movimento").pluck().get() as number;
  if (ja > 0) return;
  const acharVale = db.prepare("SELECT id FROM vale_presente WHERE codigo = ?").pluck();
  const inserir = db.prepare("INSERT INTO vale_presente_movimento (vale_id, datacriacao, operacao, documento, valor, saldo, cliente) VALUES (?, ?, ?, ?, ?, ?, ?)");
  db.transaction(() => {
    for (const [codigo, movimentos] of Object.entries(MOVIMENTOS_DEMO)) {
      const valeId = acharVale.get(codigo) as number | undefined;
      if (valeId === undefined) continue;
      let saldo = 0;
      for (const [data, operacao, documento, valor, cliente] of movimentos) {
        saldo += centavos(valor);
        inserir.run(valeId, data, operacao, documento, valor, reais(saldo), cliente);
      }
    }
  })();
}

interface Movimento {
  id: number;
  datacriacao: string;
  operacao: string;
  documento: string | null;
  valor: string;
  saldo: string;
  cliente: string | null;
}

const querPdf = (p: Pedido) => ["pdf", "a4", "cupom"].includes((p.cabecalho("kind-report") ?? "").trim().toLowerCase());

/** The printable statement: one line per movement, oldest first, and the final balance. */
export function linhasDoExtratoPdf(codigo: string, movimentos: Movimento[]): string[] {
  const cronologico = [...movimentos].reverse();
  const linhas = ["EXTRATO VALE-PRESENTE", `CARTAO: ${codigo}`, ""];
  if (cronologico.length === 0) linhas.push("NENHUM MOVIMENTO NESTE CARTAO");
  for (const m of cronologico) {
    linhas.push(
      [m.datacriacao.slice(0, 16).padEnd(16), m.operacao.toUpperCase().padEnd(16), (m.documento ?? "").padStart(8), m.valor.padStart(12), m.saldo.padStart(12), ` ${m.cliente ?? ""}`].join(" "),
    );
  }
  const ultimo = cronologico[cronologico.length - 1];
  linhas.push("", `SALDO DO EXTRATO: ${ultimo ? ultimo.saldo : "0.00"}`);
  return linhas;
}

export function registrarRotasValePresente(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);
  semear(erp);

  // The statement of a card, newest first. An unknown code has no movements: the
  // terminal tells "no movement" and "unknown code" apart the same way.
  r.get("/finance/gift-voucher/:codigo/historic", (p) => {
    erp.exigirUsuario(p);
    const codigo = p.params.codigo.trim();
    if (!codigo) throw new ErroHttp(400, "Informe o código do vale-presente.");
    const movimentos = db
      .prepare(
        `SELECT m.id, m.datacriacao, m.operacao, m.documento, m.valor, m.saldo, m.cliente
         FROM vale_presente_movimento m JOIN vale_presente v ON v.id = m.vale_id
         WHERE v.codigo = ? ORDER BY m.datacriacao DESC, m.id DESC`,
      )
      .all(codigo) as Movimento[];
    if (querPdf(p)) return { corpo: pdfDeTexto(linhasDoExtratoPdf(codigo, movimentos), 595), tipo: "application/pdf" };
    return { json: movimentos };
  });
}
