// Receivables at the register: a customer's open titles with the fine, interest and
// monetary correction computed for the day asked, the payment against an open register
// (one stored settlement per request UUID; a repeat that arrives while the first is
// being taken in is answered as a duplicate), the payment record and its PDF, the
// open-titles PDF, and the update of the company currency's exchange table.
import { ErroHttp } from "../autenticacao.ts";
import { agoraLocal, type Banco } from "../banco.ts";
import type { Erp } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS receber_titulo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  empresa_id INTEGER NOT NULL,
  pessoa_id INTEGER NOT NULL,
  documento TEXT,
  parcela INTEGER,
  parcela_de INTEGER,
  vencimento TEXT,
  valor TEXT NOT NULL,
  valor_desconto TEXT NOT NULL DEFAULT '0.00',
  juros_desde TEXT,
  origem TEXT,
  origem_id INTEGER,
  status TEXT NOT NULL DEFAULT 'aberto'
);
CREATE INDEX IF NOT EXISTS receber_titulo_pessoa ON receber_titulo (pessoa_id, status);
CREATE TABLE IF NOT EXISTS receber_baixa (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pdv_uuid TEXT UNIQUE,
  empresa_id INTEGER NOT NULL,
  caixa_id INTEGER,
  usuario_id INTEGER NOT NULL,
  pessoa_id INTEGER NOT NULL,
  data_pagamento TEXT NOT NULL,
  corpo TEXT NOT NULL,
  datacriacao TEXT NOT NULL
);
`;

type Obj = Record<string, any>;
const DIA = 86400_000;
const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());

/** "YYYY-MM-DD" of a header, else today. */
function dataDoPedido(p: Pedido): string {
  const h = texto(p.cabecalho("data-pagamento"));
  return /^\d{4}-\d{2}-\d{2}$/.test(h) ? h : new Date().toISOString().slice(0, 10);
}

const diasEntre = (de: string, ate: string) => Math.max(0, Math.round((Date.parse(`${ate}T00:00:00Z`) - Date.parse(`${de}T00:00:00Z`)) / DIA));

/**
 * A title as of `hoje`: fine (the company's percentage, once overdue), interest per day
 * from the monthly rate (counted from the due date or the last partial payment) and a
 * monetary correction of 0.5% per full 30 days beyond 60 days late.
 */
export function tituloDoDia(t: Obj, hoje: string, parametros: { multa: string; mes: string }, unidade: string): Obj {
  const valor = centavos(t.valor);
  const atraso = t.vencimento ? diasEntre(t.vencimento, hoje) : 0;
  const desde = t.juros_desde && t.juros_desde > (t.vencimento ?? "") ? t.juros_desde : t.vencimento;
  const diasJuros = desde ? diasEntre(desde, hoje) : 0;
  const jurosDiario = Math.round((valor * Number(parametros.mes || "0")) / 100 / 30);
  const multa = atraso > 0 && !t.juros_desde ? Math.round((valor * Number(parametros.multa || "0")) / 100) : 0;
  const juros = atraso > 0 ? jurosDiario * diasJuros : 0;
  const correcao = atraso > 60 ? Math.round(valor * 0.005 * Math.floor((atraso - 60) / 30)) : 0;
  const desconto = centavos(t.valor_desconto);
  return {
    financeiro_id: t.id,
    documento: t.documento,
    parcela: t.parcela,
    parcela_de: t.parcela_de,
    vencimento: t.vencimento,
    dias_atraso: atraso,
    valor: reais(valor),
    valor_correcao: reais(correcao),
    valor_multa: reais(multa),
    valor_juros: reais(juros),
    juros_diario: atraso > 0 ? reais(jurosDiario) : "0.00",
    valor_desconto: reais(desconto),
    valor_pagar: reais(valor + correcao + multa + juros - desconto),
    n_unidade: unidade,
    empresa_id: t.empresa_id,
    origem: t.origem,
    origem_id: t.origem_id,
  };
}

/** Demo titles: overdue and current ones of four customers, in both stores. */
export function semearRecebimentos(db: Banco): void {
  db.exec(TABELAS);
  if ((db.prepare("SELECT count(*) FROM receber_titulo").pluck().get() as number) > 0) return;
  const clientes = db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 4").pluck().all() as number[];
  if (clientes.length === 0) return;
  const hoje = Date.now();
  const dia = (n: number) => new Date(hoje + n * DIA).toISOString().slice(0, 10);
  const ins = db.prepare("INSERT INTO receber_titulo (empresa_id, pessoa_id, documento, parcela, parcela_de, vencimento, valor, origem, origem_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // [customer index, store, document, instalment, of, due in days, value, origin, origin id]
  const titulos: Array<[number, number, string, number | null, number | null, number, string, string | null, number | null]> = [
    [0, 1, "CR-1001", 1, 3, -45, "100.00", "venda", null],
    [0, 1, "CR-1001", 2, 3, -15, "100.00", "venda", null],
    [0, 1, "CR-1001", 3, 3, 15, "100.00", "venda", null],
    [0, 2, "OS-77", 1, 1, -95, "240.00", "ordem_servico", 77],
    [1, 2, "CR-2040", 1, 2, -10, "59.90", "venda", null],
    [1, 2, "CR-2040", 2, 2, 20, "59.90", "venda", null],
    [2, 1, "AVULSO-5", null, null, 5, "35.00", null, null],
    // the customer of the demo returns: a title of one of those sales
    [3, 1, "CR-800001", 1, 2, -20, "80.00", "venda", 800001],
  ];
  db.transaction(() => {
    for (const [c, empresa, doc, parcela, de, vence, valor, origem, origemId] of titulos) {
      if (clientes[c] === undefined) continue;
      ins.run(empresa, clientes[c], doc, parcela, de, dia(vence), valor, origem, origemId);
    }
  })();
}

export function registrarRotasRecebimento(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);

  const unidade = (empresaId: number) => {
    const e = db.prepare("SELECT nomeresumido, fantasia, empresa FROM empresa WHERE id = ?").get(empresaId) as Obj | undefined;
    return texto(e?.nomeresumido) || texto(e?.fantasia) || texto(e?.empresa) || `#${empresaId}`;
  };
  const parametros = (empresaId: number) => {
    const pf = db.prepare("SELECT mora_multa, mora_mes FROM parametros_financeiro WHERE empresa_id = ?").get(empresaId) as Obj | undefined;
    return { multa: texto(pf?.mora_multa) || "2.00", mes: texto(pf?.mora_mes) || "1.00" };
  };
  const cliente = (id: number) => {
    const c = db.prepare("SELECT id, nome, cpf_cnpj FROM pessoas WHERE id = ?").get(id) as Obj | undefined;
    if (!c) throw new ErroHttp(404, "Cliente não encontrado.");
    return { id: c.id, pessoa_id: c.id, nome: c.nome, cpf_cnpj: c.cpf_cnpj ?? null };
  };
  const abertos = (pessoaId: number, hoje: string) =>
    (db.prepare("SELECT * FROM receber_titulo WHERE pessoa_id = ? AND status = 'aberto' ORDER BY vencimento, id").all(pessoaId) as Obj[]).map((t) =>
      tituloDoDia(t, hoje, parametros(t.empresa_id), unidade(t.empresa_id)),
    );
  const querPdf = (p: Pedido) => ["pdf", "cupom"].includes(texto(p.cabecalho("kind-report")).toLowerCase());

  r.get("/finance/bill/credit/:cliente/pendency", (p) => {
    erp.exigirUsuario(p);
    const hoje = dataDoPedido(p);
    const c = cliente(Number(p.params.cliente));
    const itens = abertos(c.id, hoje);
    if (querPdf(p)) {
      const cupom = texto(p.cabecalho("kind-report")).toLowerCase() === "cupom";
      const linhas = [`PENDENCIAS DO CLIENTE - POSICAO EM ${hoje}`, `CLIENTE: ${c.id} - ${c.nome}`, ""];
      for (const t of itens) linhas.push(`${texto(t.documento).padEnd(12)} ${t.vencimento} ${String(t.dias_atraso).padStart(4)}d ${t.valor.padStart(10)} ${t.valor_pagar.padStart(10)}`);
      linhas.push("", `TOTAL A PAGAR: ${reais(itens.reduce((s, t) => s + centavos(t.valor_pagar), 0))}`);
      return { corpo: pdfDeTexto(linhas, cupom ? 226 : 595), tipo: "application/pdf" };
    }
    return { json: { cliente: c, itens } };
  });

  // The payment. The titles and the settlement are checked against what the server
  // computes for the day; a paid amount over a title's amount due is refused.
  r.post("/finance/cashier/checkout/:caixa/credit/pay", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Obj>();
    const uuid = texto(b.pdv_uuid);
    if (!uuid) throw new ErroHttp(400, "Informe o pdv_uuid do recebimento.");
    const ja = db.prepare("SELECT id, datacriacao FROM receber_baixa WHERE pdv_uuid = ?").get(uuid) as { id: number; datacriacao: string } | undefined;
    if (ja) {
      if (Date.now() - Date.parse(ja.datacriacao) < 1000) throw new ErroHttp(409, "Recebimento em duplicidade.", { duplicada: true });
      return { json: { id: ja.id } };
    }
    const caixa = db.prepare("SELECT id, empresa_id, status FROM financeiro_caixa WHERE id = ?").get(Number(p.params.caixa)) as Obj | undefined;
    if (!caixa || caixa.empresa_id !== u.empresa_id) throw new ErroHttp(404, "Caixa não encontrado.");
    if (texto(caixa.status) !== "A") throw new ErroHttp(422, `O caixa #${caixa.id} está fechado.`);
    const pessoaId = Number(b.cliente?.id);
    cliente(pessoaId);
    const hoje = dataDoPedido(p);
    const itens = Array.isArray(b.itens) ? (b.itens as Obj[]) : [];
    if (itens.length === 0) throw new ErroHttp(400, "Nenhum valor de baixa informado.");
    const doDia = new Map(abertos(pessoaId, hoje).map((t) => [t.financeiro_id, t]));
    let somaTitulos = 0;
    for (const it of itens) {
      const t = doDia.get(Number(it.financeiro_id));
      if (!t) throw new ErroHttp(422, `O título ${texto(it.documento) || it.financeiro_id} não está em aberto.`);
      const pago = centavos(it.valor_pago);
      const base = centavos(t.valor) + centavos(t.valor_correcao) + (it.dispensa_juros ? 0 : centavos(t.valor_multa) + centavos(t.valor_juros));
      const aPagar = base - centavos(it.valor_desconto);
      if (!Number.isFinite(pago) || pago <= 0) throw new ErroHttp(400, "Informe um valor válido.");
      if (pago > aPagar) throw new ErroHttp(422, `O valor pago do título ${texto(t.documento) || t.financeiro_id} é maior que o valor a pagar.`);
      somaTitulos += pago;
    }
    const liquidacoes = Array.isArray(b.liquidacoes) ? (b.liquidacoes as Obj[]) : [];
    const somaLiq = liquidacoes.reduce((s, l) => s + centavos(l.valor), 0);
    if (somaLiq !== somaTitulos) throw new ErroHttp(422, `As formas de pagamento somam ${reais(somaLiq)}, mas os títulos somam ${reais(somaTitulos)}.`);
    const agora = new Date().toISOString();
    const id = db.transaction(() => {
      for (const it of itens) {
        const t = doDia.get(Number(it.financeiro_id))!;
        const pendente = centavos(it.valor_pendente ?? "0");
        if (pendente <= 0) db.prepare("UPDATE receber_titulo SET status = 'pago' WHERE id = ?").run(t.financeiro_id);
        else db.prepare("UPDATE receber_titulo SET valor = ?, valor_desconto = '0.00', juros_desde = ? WHERE id = ?").run(reais(pendente), hoje, t.financeiro_id);
      }
      const res = db
        .prepare("INSERT INTO receber_baixa (pdv_uuid, empresa_id, caixa_id, usuario_id, pessoa_id, data_pagamento, corpo, datacriacao) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .run(uuid, u.empresa_id, caixa.id, u.usuario_id, pessoaId, hoje, JSON.stringify({ ...b, itens: itens.map((it) => ({ ...it, valor_original: doDia.get(Number(it.financeiro_id))!.valor })) }), agora);
      return Number(res.lastInsertRowid);
    })();
    erp.log(`recebimento #${id}: cliente ${pessoaId}, ${itens.length} título(s), ${reais(somaTitulos)}`);
    return { status: 201, json: { id } };
  });

  function registro(id: number, empresaId: number): Obj {
    const l = db.prepare("SELECT * FROM receber_baixa WHERE id = ?").get(id) as Obj | undefined;
    if (!l || l.empresa_id !== empresaId) throw new ErroHttp(404, "Recebimento não encontrado.");
    const corpo = JSON.parse(l.corpo) as Obj;
    const op = db.prepare("SELECT coalesce(apelido, nome_completo, usuario) FROM usuarios WHERE id = ?").pluck().get(l.usuario_id) as string | undefined;
    return {
      id: l.id,
      data_pagamento: l.data_pagamento,
      data_compensacao: l.data_pagamento,
      conta: null,
      unidade: unidade(l.empresa_id),
      operador: op ?? null,
      caixa_id: l.caixa_id,
      pessoa: cliente(l.pessoa_id),
      titulos: (corpo.itens as Obj[]).map((t) => ({
        financeiro_id: t.financeiro_id,
        documento: t.documento ?? null,
        parcela: t.parcela ?? null,
        parcela_de: t.parcela_de ?? null,
        vencimento: t.vencimento ?? null,
        valor_original: t.valor_original ?? t.valor,
        valor: t.valor,
        valor_juros: t.valor_juros ?? "0.00",
        valor_multa: t.valor_multa ?? "0.00",
        valor_correcao: t.valor_correcao ?? "0.00",
        valor_desconto: t.valor_desconto ?? "0.00",
        valor_pago: t.valor_pago,
        valor_pendente: t.valor_pendente ?? "0.00",
      })),
      liquidacoes: (corpo.liquidacoes as Obj[]).map((x) => ({ tipo_liquidacao: x.tipo_liquidacao, complemento: x.complemento ?? null, valor: x.valor })),
    };
  }

  function pdfDoRegistro(reg: Obj, modelo: string): Buffer {
    const linhas = [`COMPROVANTE DE PAGAMENTO - PROTOCOLO #${reg.id}`, `DATA: ${reg.data_pagamento}  UNIDADE: ${reg.unidade}`, `PESSOA: ${reg.pessoa.nome}`, ""];
    for (const t of reg.titulos) linhas.push(`${texto(t.documento).padEnd(12)} VENC ${t.vencimento ?? "-"} ORIGINAL ${t.valor_original} PAGO ${t.valor_pago}`);
    linhas.push("");
    for (const l of reg.liquidacoes) linhas.push(`${texto(l.complemento) || l.tipo_liquidacao}: ${l.valor}`);
    linhas.push("", `TOTAL PAGO: ${reais(reg.liquidacoes.reduce((s: number, l: Obj) => s + centavos(l.valor), 0))}`);
    return pdfDeTexto(linhas, modelo === "a4" ? 595 : 226);
  }

  const responderRegistro = (p: Pedido, id: number, empresaId: number) => {
    const reg = registro(id, empresaId);
    if (texto(p.cabecalho("kind-report")).toLowerCase() === "pdf") return { corpo: pdfDoRegistro(reg, texto(p.cabecalho("modelo-impressao")).toLowerCase()), tipo: "application/pdf" };
    return { json: reg };
  };
  r.get("/finance/cashier/checkout/:caixa/credit/:id/paid", (p) => responderRegistro(p, Number(p.params.id), erp.exigirUsuario(p).empresa_id));

  // What the tests and the demo page read: every payment taken, newest first.
  r.get("/admin/recebimentos", () => ({
    json: (db.prepare("SELECT id, pdv_uuid, caixa_id, usuario_id, pessoa_id, data_pagamento, corpo FROM receber_baixa ORDER BY id DESC").all() as Obj[]).map((l) => ({ ...l, corpo: JSON.parse(l.corpo) })),
  }));

  // The printable service order of a title that came from one (A4 only).
  r.get("/sales/order-of-service/:id/pdf", (p) => {
    const u = erp.exigirUsuario(p);
    const id = Number(p.params.id);
    const t = db.prepare("SELECT * FROM receber_titulo WHERE origem = 'ordem_servico' AND origem_id = ? AND empresa_id IN (SELECT id FROM empresa)").get(id) as Obj | undefined;
    if (!t) throw new ErroHttp(404, "Ordem de serviço não encontrada.");
    const c = cliente(t.pessoa_id);
    const linhas = [`ORDEM DE SERVICO #${id}`, `UNIDADE: ${unidade(t.empresa_id)}`, `CLIENTE: ${c.id} - ${c.nome}`, "", `VALOR: ${t.valor}`, `EMITIDA POR USUARIO ${u.usuario_id}`];
    return { corpo: pdfDeTexto(linhas, 595), tipo: "application/pdf" };
  });

  // The exchange table of a currency: each rate must be a number ≥ 0 of a known currency.
  r.put("/general/coin/:id/cambio", (p) => {
    const u = erp.exigirUsuario(p);
    const m = db.prepare("SELECT id, transacoes FROM moeda WHERE id = ?").get(Number(p.params.id)) as Obj | undefined;
    if (!m) throw new ErroHttp(404, "Moeda não encontrada.");
    const b = p.json<Obj>();
    if (!Array.isArray(b.transacoes)) throw new ErroHttp(400, "Informe as transações de câmbio.");
    let atuais: Obj[] = [];
    try {
      atuais = JSON.parse(m.transacoes ?? "[]");
    } catch {
      atuais = [];
    }
    const novas = (b.transacoes as Obj[]).map((x) => {
      const moedaId = Number(x.moeda_id);
      const cambio = Number(x.cambio);
      if (!Number.isInteger(moedaId) || !db.prepare("SELECT 1 FROM moeda WHERE id = ?").get(moedaId)) throw new ErroHttp(422, `Moeda ${x.moeda_id} não encontrada.`);
      if (!Number.isFinite(cambio) || cambio < 0) throw new ErroHttp(422, "Câmbio inválido.");
      const antes = atuais.find((a) => Number(a.moeda_id) === moedaId);
      return { moeda_id: moedaId, operacao: antes?.operacao ?? "/", cambio: cambio.toFixed(4) };
    });
    db.prepare("UPDATE moeda SET transacoes = ?, dataatualizacao = ? WHERE id = ?").run(JSON.stringify(novas), agoraLocal(), m.id);
    setImmediate(() => erp.emitirSync(u.empresa_id, { dados: true, tabela: "moeda" }));
    return { json: { id: m.id, transacoes: novas } };
  });
}
