// Register routes: cash movements (withdrawals and deposits), the closing draft, the
// closing with the counted balances, the summary (expected against counted, computed
// from the opening, the cash sales received for that register and the movements), the
// post-closing note and the printable receipts (a small text PDF).
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso, agoraLocal } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";
import type { Pedido } from "../http.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS caixa_movimentos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  caixa_id INTEGER NOT NULL,
  tipo TEXT NOT NULL,
  pessoa_id INTEGER NOT NULL,
  valor TEXT NOT NULL,
  obs TEXT NOT NULL,
  usuario_id INTEGER NOT NULL,
  datacriacao TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS caixa_movimentos_caixa ON caixa_movimentos (caixa_id, tipo);
CREATE TABLE IF NOT EXISTS caixa_rascunhos (
  caixa_id INTEGER PRIMARY KEY,
  json TEXT NOT NULL,
  atualizado_em TEXT NOT NULL
);
`;

/** Cents as an integer: the stand-in adds money exactly. */
export function centavos(v: unknown): number {
  const t = typeof v === "number" ? v.toFixed(2) : String(v ?? "").trim();
  if (t === "") return 0;
  const m = /^(-?)(\d+)(?:\.(\d+))?$/.exec(t);
  if (!m) return NaN;
  const dec = (m[3] ?? "").padEnd(3, "0");
  // Half away from zero at the third place.
  const c = Number(m[2]) * 100 + Number(dec.slice(0, 2)) + (Number(dec[2]) >= 5 ? 1 : 0);
  return m[1] === "-" ? -c : c;
}

export const reais = (c: number) => {
  const s = c < 0 ? "-" : "";
  const a = Math.abs(c);
  return `${s}${Math.floor(a / 100)}.${String(a % 100).padStart(2, "0")}`;
};

function valorPositivo(v: unknown): number {
  if (typeof v !== "number" && typeof v !== "string") throw new ErroHttp(400, "Informe um valor válido.");
  const c = centavos(v);
  if (!Number.isFinite(c) || c <= 0) throw new ErroHttp(400, "Informe um valor válido.");
  return c;
}

function valorContado(v: unknown, campo: string): number {
  if (v === undefined || v === null || v === "") return 0;
  const c = centavos(v);
  if (!Number.isFinite(c) || c < 0) throw new ErroHttp(400, `Valor inválido em ${campo}.`);
  return c;
}

// --- a one-page text PDF ---------------------------------------------------------

const latin1 = (s: string) => s.replace(/[^\x20-\x7e\xa0-\xff]/g, "?");
const escapar = (s: string) => latin1(s).replace(/([\\()])/g, "\\$1");

/** A PDF with one page of monospaced lines (what "kind-report" asks for). */
export function pdfDeTexto(linhas: string[], largura = 226): Buffer {
  const altura = Math.max(200, 24 + linhas.length * 11);
  const texto = [`BT /F1 8 Tf 10 ${altura - 16} Td 11 TL`, ...linhas.map((l) => `(${escapar(l)}) '`), "ET"].join("\n");
  const objs = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${largura} ${altura}] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>`,
    `<< /Length ${Buffer.byteLength(texto, "latin1")} >>\nstream\n${texto}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
  ];
  let saida = "%PDF-1.4\n";
  const offsets: number[] = [];
  objs.forEach((o, i) => {
    offsets.push(Buffer.byteLength(saida, "latin1"));
    saida += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = Buffer.byteLength(saida, "latin1");
  saida += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  saida += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(saida, "latin1");
}

const ehPdf = (p: Pedido) => {
  const k = (p.cabecalho("kind-report") ?? "").trim().toLowerCase();
  return k === "cupom" || k === "pdf" || k === "a4";
};

// --- register ------------------------------------------------------------------------

interface LinhaCaixa {
  id: number;
  hibrido_id: number | null;
  pdv_uuid: string | null;
  empresa_id: number;
  pdv_id: number;
  operador_id: number | null;
  status: string | null;
  saldo_abertura: string | null;
  conferido: number | null;
  data_abertura: string | null;
  data_fechamento: string | null;
  inf_caixa: string | null;
  inf_conferencia: string | null;
  saldo_fechamento: string | null;
  saldo_fechamentocredito: string | null;
  saldo_fechamentodebito: string | null;
  saldo_fechamentopix: string | null;
  saldo_fechamentocheque: string | null;
  saldo_fechamentovale: string | null;
  dados: string | null;
}

const FORMAS: Array<{ forma: string; coluna: keyof LinhaCaixa; rotulo: string; pos: boolean }> = [
  { forma: "credito", coluna: "saldo_fechamentocredito", rotulo: "Cartão Crédito", pos: true },
  { forma: "debito", coluna: "saldo_fechamentodebito", rotulo: "Cartão Débito", pos: true },
  { forma: "pix", coluna: "saldo_fechamentopix", rotulo: "PIX", pos: false },
  { forma: "cheque", coluna: "saldo_fechamentocheque", rotulo: "Cheque", pos: false },
  { forma: "vale", coluna: "saldo_fechamentovale", rotulo: "Vale-crédito", pos: false },
];

/** Payment kind of a sale's payment row, as the summary groups it. */
function grupoDaForma(tipo: string): string | null {
  const t = tipo.trim().toLowerCase();
  if (t === "efetivo" || t === "dinheiro") return "dinheiro";
  if (t === "troco") return "troco";
  if (t.startsWith("credito") || t === "cartao_credito") return "credito";
  if (t.startsWith("debito") || t === "cartao_debito") return "debito";
  if (t === "pix") return "pix";
  if (t === "cheque") return "cheque";
  if (t === "vale" || t === "vale_credito") return "vale";
  return null;
}

const VENDA_SEM_VALOR = new Set(["inutilizada", "cancelada", "cancelado", "andamento"]);

/** Whether an uploaded sale document was taken in by this register. */
function daVendaNoCaixa(v: any, caixa: { id: number; hibridoId: number | null; pdvUuid: string | null }): boolean {
  const uuid = String(v?.caixa_pdv_uuid ?? (Array.isArray(v?.financeiroBaixa) ? v.financeiroBaixa[0]?.caixa_pdv_uuid : "") ?? "").trim();
  if (uuid) return !!caixa.pdvUuid && uuid === caixa.pdvUuid;
  const id = Number(v?.caixa_id);
  return Number.isInteger(id) && (id === caixa.id || id === caixa.hibridoId);
}

/**
 * What the sales of one register took in, by form (cents). The liquidation rows are
 * read when the document has them (they say which card payments went through TEF);
 * the payment rows otherwise. Change is taken off the cash whatever its sign, and
 * voided sales and quotes bring nothing.
 */
export function somarVendasDoCaixa(vendas: unknown[], caixa: { id: number; hibridoId: number | null; pdvUuid: string | null }) {
  const somas: Record<string, number> = { dinheiro: 0, troco: 0, credito: 0, debito: 0, pix: 0, cheque: 0, vale: 0 };
  const tef: Record<string, number> = { credito: 0, debito: 0, pix: 0, outros: 0 };
  for (const v of vendas as any[]) {
    if (!v || typeof v !== "object" || !daVendaNoCaixa(v, caixa)) continue;
    if (VENDA_SEM_VALOR.has(String(v.status ?? "").trim().toLowerCase())) continue;
    const liquidacoes = Array.isArray(v.financeiroLiquidacao) && v.financeiroLiquidacao.length > 0 ? v.financeiroLiquidacao : Array.isArray(v.pagamento) ? v.pagamento : [];
    for (const p of liquidacoes) {
      const g = grupoDaForma(String(p?.tipo_liquidacao ?? p?.tipo ?? ""));
      const valor = centavos(p?.valor);
      if (!g || !Number.isFinite(valor)) continue;
      if (g === "troco") somas.troco += Math.abs(valor);
      else if (p?.tef === true && g !== "dinheiro") tef[g in tef ? g : "outros"] += valor;
      else somas[g] += valor;
    }
  }
  return { somas, tef };
}

export function registrarRotasCaixa(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);

  const caixaDoUsuario = (u: Usuario, idTexto: string): LinhaCaixa => {
    const id = Number(idTexto);
    if (!Number.isInteger(id) || id <= 0) throw new ErroHttp(404, "Caixa não encontrado.");
    const c = db.prepare("SELECT * FROM financeiro_caixa WHERE id = ?").get(id) as LinhaCaixa | undefined;
    if (!c || c.empresa_id !== u.empresa_id) throw new ErroHttp(404, "Caixa não encontrado.");
    return c;
  };
  const nomeDoUsuario = (id: number | null | undefined): string => {
    if (id == null) return "";
    const u = db.prepare("SELECT apelido, nome_completo, usuario FROM usuarios WHERE id = ?").get(id) as Record<string, string | null> | undefined;
    return (u?.apelido || u?.nome_completo || u?.usuario || `#${id}`).trim();
  };
  const exigirAberto = (c: LinhaCaixa) => {
    if (String(c.status ?? "").trim() !== "A") {
      const quem = db.prepare("SELECT usuario_id FROM caixa_fechamentos WHERE caixa_id = ?").pluck().get(c.id) as number | undefined;
      throw new ErroHttp(422, quem ? `O caixa #${c.id} já foi fechado por ${nomeDoUsuario(quem)}.` : `O caixa #${c.id} já está fechado.`);
    }
  };
  db.exec(`CREATE TABLE IF NOT EXISTS caixa_fechamentos (caixa_id INTEGER PRIMARY KEY, usuario_id INTEGER NOT NULL, em TEXT NOT NULL)`);

  /** Cash and other forms the sales received for this register. */
  const vendasDoCaixa = (c: LinhaCaixa) => {
    const docs = db.prepare("SELECT json FROM documentos_recebidos WHERE tipo = 'venda' AND pdv_id = ?").pluck().all(c.pdv_id) as string[];
    const vendas: unknown[] = [];
    for (const texto of docs) {
      try {
        vendas.push(JSON.parse(texto));
      } catch {
        // a stored document that is not JSON counts for nothing
      }
    }
    return somarVendasDoCaixa(vendas, { id: c.id, hibridoId: c.hibrido_id, pdvUuid: c.pdv_uuid ?? null });
  };

  const movimentos = (caixaId: number, tipo: string) =>
    (db.prepare("SELECT valor FROM caixa_movimentos WHERE caixa_id = ? AND tipo = ?").pluck().all(caixaId, tipo) as string[]).reduce((s, v) => s + centavos(v), 0);

  const resumo = (c: LinhaCaixa) => {
    const { somas, tef } = vendasDoCaixa(c);
    const abertura = centavos(c.saldo_abertura);
    const suprimentos = movimentos(c.id, "suprimento");
    const sangrias = movimentos(c.id, "sangria");
    const vendas = somas.dinheiro - somas.troco;
    const esperado = abertura + vendas + suprimentos - sangrias;
    const informado = centavos(c.saldo_fechamento);
    const pdv = db.prepare("SELECT apelido FROM pdv WHERE id = ?").pluck().get(c.pdv_id) as string | undefined;
    const empresa = db.prepare("SELECT nomeresumido, moeda_padrao_id FROM empresa WHERE id = ?").get(c.empresa_id) as { nomeresumido: string | null; moeda_padrao_id: number | null } | undefined;
    let dinheiro: any[] = [];
    try {
      const d = JSON.parse(c.dados ?? "{}");
      dinheiro = Array.isArray(d?.dinheiro) ? d.dinheiro : [];
    } catch {
      dinheiro = [];
    }
    const moedaNome = (id: number | null) =>
      id == null ? undefined : (db.prepare("SELECT descricao, simbolo FROM moeda WHERE id = ?").get(id) as { descricao: string; simbolo: string } | undefined);
    const moedas = dinheiro.map((m) => {
      const padrao = m.moeda_id == null || m.moeda_id === empresa?.moeda_padrao_id;
      const nome = moedaNome(m.moeda_id ?? empresa?.moeda_padrao_id ?? null);
      return {
        moeda_id: m.moeda_id ?? null,
        descricao: nome?.descricao ?? (padrao ? "Moeda da empresa" : `Moeda #${m.moeda_id}`),
        simbolo: nome?.simbolo ?? "",
        padrao,
        cambio: padrao ? null : String(m.cambio ?? ""),
        valor_moeda: padrao ? null : reais(centavos(m.valor_moeda)),
        // Everything expected is in the company currency: the foreign ones expect nothing.
        esperado: reais(padrao ? esperado : 0),
        informado: reais(centavos(m.valor_base)),
      };
    });
    const totalTef = tef.credito + tef.debito + tef.pix + tef.outros;
    return {
      id: c.id,
      status: String(c.status ?? "").trim(),
      conferido: c.conferido === 1,
      origem: { tipo: "pdv", nome: pdv ?? `PDV #${c.pdv_id}` },
      operador: nomeDoUsuario(c.operador_id),
      loja: empresa?.nomeresumido ?? "",
      data_abertura: c.data_abertura,
      data_fechamento: c.data_fechamento,
      dinheiro: {
        saldo_abertura: reais(abertura),
        vendas: reais(vendas),
        recebimentos: reais(0),
        suprimentos: reais(suprimentos),
        sangrias: reais(sangrias),
        esperado: reais(esperado),
        informado: reais(informado),
      },
      moedas,
      tef: { credito: reais(tef.credito), debito: reais(tef.debito), pix: reais(tef.pix), outros: reais(tef.outros), total: reais(totalTef) },
      formas: FORMAS.map((f) => ({
        forma: f.forma,
        rotulo: f.rotulo,
        esperado: reais(somas[f.forma] ?? 0),
        informado: reais(centavos(c[f.coluna])),
        tef: reais(f.forma in tef ? tef[f.forma] : 0),
        pos: f.pos,
      })),
      inf_caixa: c.inf_caixa ?? "",
      inf_conferencia: c.inf_conferencia ?? "",
    };
  };

  const linhasDoResumo = (s: ReturnType<typeof resumo>) => [
    "FECHAMENTO DE CAIXA",
    `Caixa nº ${s.id} · ${s.status === "F" ? (s.conferido ? "conferido" : "fechado, não conferido") : "em aberto"}`,
    `PDV: ${s.origem.nome}`,
    `OPERADOR: ${s.operador}`,
    `Saldo de abertura: ${s.dinheiro.saldo_abertura}`,
    `Vendas à vista: ${s.dinheiro.vendas}`,
    `Suprimentos: ${s.dinheiro.suprimentos}`,
    `Sangrias: - ${s.dinheiro.sangrias}`,
    `Esperado: ${s.dinheiro.esperado}`,
    `Informado: ${s.dinheiro.informado}`,
  ];

  // --- movements --------------------------------------------------------------------
  const movimento = (tipo: "sangria" | "suprimento") => {
    const listar = (u: Usuario, c: LinhaCaixa) =>
      (
        db
          .prepare(
            `SELECT m.*, p.nome AS n_pessoa FROM caixa_movimentos m LEFT JOIN pessoas p ON p.id = m.pessoa_id
             WHERE m.caixa_id = ? AND m.tipo = ? ORDER BY m.id`,
          )
          .all(c.id, tipo) as any[]
      ).map((m) => ({ ...m, n_operador: nomeDoUsuario(m.usuario_id), empresa_id: u.empresa_id }));
    return {
      criar: (p: Pedido) => {
        const u = erp.exigirUsuario(p);
        const c = caixaDoUsuario(u, p.params.id);
        exigirAberto(c);
        const b = p.json<Record<string, unknown>>();
        const pessoaId = Number(b.pessoa_id);
        if (!Number.isInteger(pessoaId) || !db.prepare("SELECT 1 FROM pessoas WHERE id = ?").get(pessoaId))
          throw new ErroHttp(400, "Selecione a pessoa relacionada.");
        const valor = valorPositivo(b.valor);
        const obs = typeof b.obs === "string" ? b.obs.trim() : "";
        if (!obs) throw new ErroHttp(400, "Informe a observação — o motivo do movimento.");
        const id = Number(
          db
            .prepare("INSERT INTO caixa_movimentos (caixa_id, tipo, pessoa_id, valor, obs, usuario_id, datacriacao) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .run(c.id, tipo, pessoaId, reais(valor), obs, u.usuario_id, agoraIso()).lastInsertRowid,
        );
        return { status: 201, json: listar(u, c).find((m) => m.id === id) };
      },
      listar: (p: Pedido) => {
        const u = erp.exigirUsuario(p);
        return { json: listar(u, caixaDoUsuario(u, p.params.id)) };
      },
      obter: (p: Pedido) => {
        const u = erp.exigirUsuario(p);
        const c = caixaDoUsuario(u, p.params.id);
        const m = listar(u, c).find((x) => x.id === Number(p.params.registro));
        if (!m) throw new ErroHttp(404, "Lançamento não encontrado.");
        if (!ehPdf(p)) return { json: m };
        const corpo = pdfDeTexto([
          tipo === "sangria" ? "SANGRIA DE CAIXA" : "SUPRIMENTO DE CAIXA",
          `DOCUMENTO: Nº ${m.id}`,
          `DATA / HORA: ${m.datacriacao}`,
          `CAIXA: #${c.id}`,
          `OPERADOR: ${m.n_operador}`,
          `RESPONSÁVEL: ${m.pessoa_id} - ${m.n_pessoa ?? ""}`,
          `VALOR: ${m.valor}`,
          m.obs,
        ]);
        return { corpo, tipo: "application/pdf" };
      },
    };
  };
  for (const [tipo, caminho] of [["sangria", "sangria"], ["suprimento", "supply"]] as const) {
    const m = movimento(tipo);
    r.post(`/finance/cashier/checkout/:id/${caminho}`, m.criar);
    r.get(`/finance/cashier/checkout/:id/${caminho}`, m.listar);
    r.get(`/finance/cashier/checkout/:id/${caminho}/:registro`, m.obter);
  }

  // --- closing -----------------------------------------------------------------------
  r.get("/finance/cashier/:id/pre-closing", (p) => {
    const u = erp.exigirUsuario(p);
    const c = caixaDoUsuario(u, p.params.id);
    const j = db.prepare("SELECT json FROM caixa_rascunhos WHERE caixa_id = ?").pluck().get(c.id) as string | undefined;
    return { json: { rascunho: j ? JSON.parse(j) : null } };
  });

  r.put("/finance/cashier/:id/pre-closing", (p) => {
    const u = erp.exigirUsuario(p);
    const c = caixaDoUsuario(u, p.params.id);
    exigirAberto(c);
    const b = p.json<unknown>();
    if (typeof b !== "object" || b === null || Array.isArray(b)) throw new ErroHttp(400, "Rascunho inválido.");
    db.prepare("INSERT INTO caixa_rascunhos (caixa_id, json, atualizado_em) VALUES (?, ?, ?) ON CONFLICT(caixa_id) DO UPDATE SET json = excluded.json, atualizado_em = excluded.atualizado_em").run(
      c.id,
      JSON.stringify(b),
      agoraIso(),
    );
    return { json: { ok: true } };
  });

  r.put("/finance/cashier/:id/close", (p) => {
    const u = erp.exigirUsuario(p);
    const c = caixaDoUsuario(u, p.params.id);
    exigirAberto(c);
    const b = p.json<Record<string, unknown>>();
    const saldo = valorContado(b.saldo_fechamento, "saldo_fechamento");
    const formas = Object.fromEntries(FORMAS.map((f) => [f.coluna, valorContado(b[f.coluna as string], f.coluna as string)]));
    if (b.dinheiro !== undefined) {
      if (!Array.isArray(b.dinheiro)) throw new ErroHttp(400, "dinheiro deve ser uma lista.");
      const soma = b.dinheiro.reduce((s: number, m: any) => s + valorContado(m?.valor_base, "dinheiro.valor_base"), 0);
      if (soma !== saldo) throw new ErroHttp(422, "A contagem por moeda não soma o saldo de fechamento.");
    }
    db.transaction(() => {
      db.prepare(
        `UPDATE financeiro_caixa SET status = 'F', conferido = 0, saldo_fechamento = ?, saldo_fechamentocredito = ?, saldo_fechamentodebito = ?,
           saldo_fechamentopix = ?, saldo_fechamentocheque = ?, saldo_fechamentovale = ?, inf_caixa = ?, data_fechamento = ?, dados = ?,
           dataatualizacao = ? WHERE id = ?`,
      ).run(
        reais(saldo),
        ...FORMAS.map((f) => reais(formas[f.coluna as string])),
        typeof b.inf_caixa === "string" ? b.inf_caixa : "",
        agoraLocal(),
        JSON.stringify({ dinheiro: Array.isArray(b.dinheiro) ? b.dinheiro : [] }),
        agoraLocal(),
        c.id,
      );
      db.prepare("INSERT OR REPLACE INTO caixa_fechamentos (caixa_id, usuario_id, em) VALUES (?, ?, ?)").run(c.id, u.usuario_id, agoraIso());
      db.prepare("DELETE FROM caixa_rascunhos WHERE caixa_id = ?").run(c.id);
    })();
    setImmediate(() => erp.emitirSync(c.empresa_id, { dados: true, tabela: "financeiro_caixa" }));
    const atual = db.prepare("SELECT * FROM financeiro_caixa WHERE id = ?").get(c.id) as LinhaCaixa;
    return { json: { ok: true, resumo: resumo(atual) } };
  });

  r.get("/finance/cashier/:id/summary", (p) => {
    const u = erp.exigirUsuario(p);
    const s = resumo(caixaDoUsuario(u, p.params.id));
    if (ehPdf(p)) return { corpo: pdfDeTexto(linhasDoResumo(s)), tipo: "application/pdf" };
    return { json: s };
  });

  r.put("/finance/cashier/:id/note", (p) => {
    const u = erp.exigirUsuario(p);
    const c = caixaDoUsuario(u, p.params.id);
    const obs = p.json<{ obs?: unknown }>().obs;
    if (typeof obs !== "string" || !obs.trim()) throw new ErroHttp(400, "Informe a observação.");
    const novo = [c.inf_caixa?.trim(), obs.trim()].filter(Boolean).join("\n");
    db.prepare("UPDATE financeiro_caixa SET inf_caixa = ?, dataatualizacao = ? WHERE id = ?").run(novo, agoraLocal(), c.id);
    return { json: { ok: true } };
  });
}
