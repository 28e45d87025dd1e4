// Pending counter sales: sales closed on a counter terminal with a payment only agreed
// ("caixaBalcao" in the uploaded document) wait here until the cashier settles them.
// The settlement is stored once per UUID, may ask for the NFC-e of each sale (a sale the
// demo marks as failing answers its rejection) and may turn the change into a voucher.
// The DANFE of a sale with an NFC-e is served on the sale's PDF route.
import { randomUUID } from "node:crypto";
import { ErroHttp } from "../autenticacao.ts";
import { agoraLocal, type Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";
import type { Manipulador, Pedido, Resposta } from "../http.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";
import { brl, cabecalhoDaLoja, centro, dataBr, par, quebrar, separador } from "./cupom-texto.ts";
import { MODELO_DAV, MODELO_NFCE } from "./historico.ts";

const TABELAS = `
CREATE TABLE IF NOT EXISTS pendentes_balcao (
  operacao TEXT NOT NULL,
  operacao_id INTEGER NOT NULL,
  venda_id INTEGER,
  empresa_id INTEGER NOT NULL,
  cliente_id INTEGER NOT NULL,
  documento TEXT NOT NULL,
  data_emissao TEXT NOT NULL,
  vendedor_id INTEGER,
  valor TEXT NOT NULL,
  acordado TEXT NOT NULL DEFAULT '[]',
  falha_nfce TEXT,
  mensagem_fiscal TEXT,
  quitacao_id INTEGER,
  PRIMARY KEY (operacao, operacao_id)
);
CREATE TABLE IF NOT EXISTS quitacoes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pdv_uuid TEXT UNIQUE,
  caixa_id INTEGER NOT NULL,
  usuario_id INTEGER NOT NULL,
  corpo TEXT NOT NULL,
  resposta TEXT NOT NULL,
  datacriacao TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS nfce_emitidas (
  venda_id INTEGER PRIMARY KEY,
  numero INTEGER NOT NULL,
  serie TEXT NOT NULL,
  chave TEXT NOT NULL,
  protocolo TEXT NOT NULL,
  cpf TEXT,
  emitida_em TEXT NOT NULL
);
`;

type Obj = Record<string, any>;
const texto = (v: unknown) => (v === null || v === undefined ? "" : String(v).trim());
const num = (v: unknown): number | null => (v === null || v === undefined || v === "" || !Number.isFinite(Number(v)) ? null : Number(v));

/** First id of the demo pending sales (kept apart from uploaded sales and other demo rows). */
export const PRIMEIRA_PENDENTE_DEMO = 810001;
/** Demo service orders waiting at the register. */
export const PRIMEIRA_OS_DEMO = 870001;
export const REJEICAO_DEMO = "Rejeição 778: Informado NCM inexistente [nItem:1]";

const ROTULO_ACORDADO: Record<string, string> = {
  efetivo: "Dinheiro",
  pix: "PIX",
  credito: "Cartão Crédito",
  debito: "Cartão Débito",
  cheque: "Cheque",
  vale: "Vale-crédito",
  crediario: "Crediário",
};
const MEIO_ACORDADO: Record<string, string> = {
  efetivo: "Dinheiro",
  pix: "PIX",
  credito: "Cartão",
  debito: "Cartão",
  cheque: "Cheque",
  vale: "Vale",
  crediario: "Crediário",
};

function lerJson<T>(t: unknown, padrao: T): T {
  try {
    const v = JSON.parse(String(t ?? ""));
    return v ?? padrao;
  } catch {
    return padrao;
  }
}

function nomeDe(db: Banco, id: number | null): string {
  if (id === null) return "";
  const r = db.prepare("SELECT nome, fantasia FROM pessoas WHERE id = ?").get(id) as Obj | undefined;
  return texto(r?.fantasia) || texto(r?.nome);
}

function serieNfceDa(db: Banco, empresaId: number): Obj | undefined {
  return db.prepare("SELECT id, serie FROM serie_fiscal WHERE empresa_id = ? AND modelo_documento_id = ? AND ativo = 1 ORDER BY id DESC LIMIT 1").get(empresaId, MODELO_NFCE) as
    | Obj
    | undefined;
}

// --- what waits at the register ---------------------------------------------------------

/** Uploaded counter sales whose payment was only agreed join the list (once). */
function recolherEnviadas(db: Banco): void {
  const docs = db.prepare("SELECT json, registro_id FROM documentos_recebidos WHERE tipo = 'venda' AND registro_id IS NOT NULL").all() as Obj[];
  const inserir = db.prepare(
    `INSERT OR IGNORE INTO pendentes_balcao (operacao, operacao_id, venda_id, empresa_id, cliente_id, documento, data_emissao, vendedor_id, valor, acordado)
     VALUES ('venda', ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  for (const d of docs) {
    const doc = lerJson<Obj>(d.json, {});
    const cb = doc.caixaBalcao;
    if (!cb || typeof cb !== "object" || !(centavos(cb.valor) > 0)) continue;
    const v = db.prepare("SELECT * FROM vendas WHERE id = ?").get(d.registro_id) as Obj | undefined;
    if (!v) continue;
    inserir.run(
      v.id,
      v.id,
      v.empresa_id,
      num(v.cliente_id) ?? 1,
      texto(v.documento),
      texto(v.data_emissao).replace("T", " ").slice(0, 19),
      num(v.vendedor_id),
      reais(centavos(cb.valor)),
      JSON.stringify(Array.isArray(cb.dados?.acordado) ? cb.dados.acordado : []),
    );
  }
}

function linhaDaLista(db: Banco, l: Obj): Obj {
  const acordado = lerJson<Obj[]>(l.acordado, []);
  const principal = [...acordado].sort((a, b) => Number(b.valor) - Number(a.valor))[0];
  const venda = l.venda_id ? (db.prepare("SELECT status, serie_id FROM vendas WHERE id = ?").get(l.venda_id) as Obj | undefined) : undefined;
  const nfce = l.venda_id ? (db.prepare("SELECT * FROM nfce_emitidas WHERE venda_id = ?").get(l.venda_id) as Obj | undefined) : undefined;
  const modeloSerie = venda ? num(db.prepare("SELECT modelo_documento_id FROM serie_fiscal WHERE id = ?").pluck().get(venda.serie_id)) : null;
  const docfiscal = !!nfce || modeloSerie === MODELO_NFCE;
  const mensagem = nfce ? `NFC-e ${nfce.numero} série ${nfce.serie} autorizada — protocolo ${nfce.protocolo}` : texto(l.mensagem_fiscal) || null;
  return {
    operacao: l.operacao,
    operacao_id: l.operacao_id,
    venda_id: l.venda_id ?? null,
    modelo: l.operacao === "os" ? "OS" : docfiscal ? "NFC-e" : "DAV",
    data_emissao: l.data_emissao,
    cliente_id: l.cliente_id,
    n_cliente: nomeDe(db, l.cliente_id),
    n_vendedor: nomeDe(db, num(l.vendedor_id)),
    documento: l.documento,
    n_pagamento: principal ? (ROTULO_ACORDADO[texto(principal.tipo)] ?? texto(principal.tipo)) : "A combinar",
    n_meio_pagamento: principal ? (MEIO_ACORDADO[texto(principal.tipo)] ?? "") : "",
    valor: l.valor,
    docfiscal,
    data: { fiscal_modelo: docfiscal ? "NFC-e" : l.operacao === "os" ? null : "DAV", message: mensagem },
  };
}

function pendentesDe(db: Banco, empresaId: number): Obj[] {
  recolherEnviadas(db);
  const linhas = db
    .prepare(
      `SELECT b.* FROM pendentes_balcao b LEFT JOIN vendas v ON v.id = b.venda_id
       WHERE b.quitacao_id IS NULL AND b.empresa_id = ?
         AND (b.venda_id IS NULL OR coalesce(v.status, '') NOT IN ('cancelada', 'cancelado', 'inutilizada'))
       ORDER BY b.data_emissao, b.operacao_id`,
    )
    .all(empresaId) as Obj[];
  return linhas.map((l) => linhaDaLista(db, l));
}

// --- settlement ---------------------------------------------------------------------------

const TIPOS = new Set(["efetivo", "troco", "pix", "credito", "debito", "cheque", "vale"]);

function lerLiquidacoes(bruto: unknown): Obj[] {
  if (!Array.isArray(bruto) || bruto.length === 0) throw new ErroHttp(400, "Informe as liquidações.");
  return bruto.map((l, i) => {
    if (!l || typeof l !== "object") throw new ErroHttp(400, `Liquidação ${i + 1} inválida.`);
    const tipo = texto((l as Obj).tipo_liquidacao);
    if (!TIPOS.has(tipo)) throw new ErroHttp(400, `Tipo de liquidação inválido: ${tipo || "(vazio)"}.`);
    const c = centavos((l as Obj).valor);
    if (!Number.isFinite(c) || (tipo === "troco" ? c >= 0 : c <= 0)) throw new ErroHttp(400, `Valor inválido na liquidação ${i + 1}.`);
    return { ...(l as Obj), tipo_liquidacao: tipo, centavos: c };
  });
}

/** The NFC-e of one sale: a new number of the company's NFC-e series, a key and a protocol. */
function emitirNfce(db: Banco, vendaId: number, empresaId: number, cpf: string | null): void {
  if (db.prepare("SELECT 1 FROM nfce_emitidas WHERE venda_id = ?").get(vendaId)) return;
  const serie = serieNfceDa(db, empresaId);
  const ultimo = (db.prepare("SELECT max(numero) FROM nfce_emitidas").pluck().get() as number | null) ?? 1520;
  const numero = ultimo + 1;
  const agora = agoraLocal();
  const chave = `35${agora.slice(2, 4)}${agora.slice(5, 7)}12345678000199650${String(texto(serie?.serie) || "1").padStart(3, "0")}${String(numero).padStart(9, "0")}1${String(vendaId).padStart(8, "0").slice(-8)}`;
  db.prepare("INSERT INTO nfce_emitidas (venda_id, numero, serie, chave, protocolo, cpf, emitida_em) VALUES (?, ?, ?, ?, ?, ?, ?)").run(
    vendaId,
    numero,
    texto(serie?.serie) || "1",
    chave.slice(0, 44).padEnd(44, "0"),
    `135${String(Date.now()).slice(-12)}`,
    cpf,
    agora,
  );
  if (cpf) db.prepare("UPDATE vendas SET cpf = ? WHERE id = ?").run(cpf, vendaId);
}

function quitar(db: Banco, u: Usuario, corpo: Obj): Obj {
  const uuid = texto(corpo.pdv_uuid) || null;
  if (uuid) {
    const ja = db.prepare("SELECT resposta FROM quitacoes WHERE pdv_uuid = ?").pluck().get(uuid) as string | undefined;
    if (ja) return lerJson<Obj>(ja, {});
  }
  const caixaId = num(corpo.caixa_id);
  const caixa = caixaId === null ? undefined : (db.prepare("SELECT id, empresa_id, status FROM financeiro_caixa WHERE id = ?").get(caixaId) as Obj | undefined);
  if (!caixa || caixa.empresa_id !== u.empresa_id) throw new ErroHttp(404, "Caixa não encontrado.");
  if (texto(caixa.status) !== "A") throw new ErroHttp(422, `O caixa #${caixa.id} não está aberto.`);
  const ids: unknown[] = Array.isArray(corpo.vendas) ? corpo.vendas : [];
  if (ids.length === 0) throw new ErroHttp(400, "Informe as vendas a quitar.");
  const linhas: Obj[] = [];
  for (const bruto of ids) {
    const id = num(bruto);
    const l = id === null ? undefined : (db.prepare("SELECT * FROM pendentes_balcao WHERE operacao_id = ? AND empresa_id = ?").get(id, u.empresa_id) as Obj | undefined);
    if (!l) throw new ErroHttp(404, `Registro ${texto(bruto)} não está entre os pendentes.`);
    if (l.quitacao_id !== null) throw new ErroHttp(422, `A venda ${l.operacao_id} já foi quitada.`);
    if (linhas.some((x) => x.operacao_id === l.operacao_id)) throw new ErroHttp(400, `A venda ${l.operacao_id} veio repetida.`);
    linhas.push(l);
  }
  if (new Set(linhas.map((l) => l.cliente_id)).size > 1) throw new ErroHttp(422, "Todos os registros devem ser do mesmo cliente.");
  const liq = lerLiquidacoes(corpo.liquidacoes);
  const total = linhas.reduce((s, l) => s + centavos(l.valor), 0);
  const pago = liq.filter((l) => l.tipo_liquidacao !== "troco").reduce((s, l) => s + l.centavos, 0);
  const troco = -liq.filter((l) => l.tipo_liquidacao === "troco").reduce((s, l) => s + l.centavos, 0);
  if (pago < total) throw new ErroHttp(422, "Os pagamentos não cobrem o total das vendas.");
  const contraVale = corpo.troco_contra_vale === true;
  const sobra = pago - total;
  if (contraVale ? troco !== 0 || sobra <= 0 : sobra !== troco) throw new ErroHttp(422, "O troco não fecha com os pagamentos.");
  const dinheiro = liq.filter((l) => l.tipo_liquidacao === "efetivo").reduce((s, l) => s + l.centavos, 0);
  if (!contraVale && troco > dinheiro) throw new ErroHttp(422, "O troco passa do valor pago em dinheiro.");
  const cpf = texto(corpo.cpf).replace(/\D/g, "") || null;

  return db.transaction(() => {
    const agora = agoraLocal();
    const id = Number(
      db
        .prepare("INSERT INTO quitacoes (pdv_uuid, caixa_id, usuario_id, corpo, resposta, datacriacao) VALUES (?, ?, ?, ?, '{}', ?)")
        .run(uuid, caixa.id, u.usuario_id, JSON.stringify(corpo), agora).lastInsertRowid,
    );
    for (const l of linhas) db.prepare("UPDATE pendentes_balcao SET quitacao_id = ? WHERE operacao = ? AND operacao_id = ?").run(id, l.operacao, l.operacao_id);
    const nfc: Obj[] = [];
    if (corpo.gerar_nfc === true)
      for (const l of linhas) {
        if (l.venda_id === null) continue;
        if (l.falha_nfce) {
          db.prepare("UPDATE pendentes_balcao SET mensagem_fiscal = ? WHERE operacao = ? AND operacao_id = ?").run(l.falha_nfce, l.operacao, l.operacao_id);
          nfc.push({ venda_id: l.venda_id, erro: l.falha_nfce });
          continue;
        }
        emitirNfce(db, l.venda_id, u.empresa_id, cpf);
        const e = db.prepare("SELECT numero, serie, chave FROM nfce_emitidas WHERE venda_id = ?").get(l.venda_id) as Obj;
        nfc.push({ venda_id: l.venda_id, numero: e.numero, serie: e.serie, chave: e.chave });
      }
    let valeCreditoID: number | null = null;
    if (contraVale) {
      const primeira = linhas.find((l) => l.venda_id !== null)?.venda_id ?? linhas[0].operacao_id;
      valeCreditoID = Number(
        db
          .prepare(
            `INSERT INTO vale_credito (empresa_id, pessoa_id, valor, status, referente, origem, origem_id, pdv_uuid, dataemissao, datacriacao)
             VALUES (?, ?, ?, 'P', ?, 'venda', ?, ?, ?, ?)`,
          )
          .run(u.empresa_id, linhas[0].cliente_id, reais(sobra), `Troco da quitação N. ${id}`, primeira, randomUUID(), agora, agora).lastInsertRowid,
      );
    }
    const resposta = { id, nfc, valeCreditoID };
    db.prepare("UPDATE quitacoes SET resposta = ? WHERE id = ?").run(JSON.stringify(resposta), id);
    return resposta;
  })();
}

// --- DANFE ----------------------------------------------------------------------------------

function linhasDoDanfe(db: Banco, vendaId: number, e: Obj): string[] {
  const v = db.prepare("SELECT * FROM vendas WHERE id = ?").get(vendaId) as Obj;
  const emp = db.prepare("SELECT empresa, fantasia, cnpj, endereco, numero, cidade, uf, telefone FROM empresa WHERE id = ?").get(v.empresa_id) as Obj | undefined;
  const itens = db.prepare("SELECT * FROM venda_itens WHERE venda_id = ? AND coalesce(status, '') NOT LIKE 'cancel%' ORDER BY sequencia, id").all(vendaId) as Obj[];
  const total = itens.reduce((s, i) => s + centavos(i.vl_produtos), 0);
  const linhas = [
    ...cabecalhoDaLoja({
      nome: texto(emp?.fantasia) || texto(emp?.empresa) || `Loja #${v.empresa_id}`,
      cnpj: texto(emp?.cnpj) || null,
      endereco: [texto(emp?.endereco), texto(emp?.numero), texto(emp?.cidade)].filter(Boolean).join(", ") || null,
      telefone: texto(emp?.telefone) || null,
    }),
    separador("="),
    ...centro("DANFE NFC-e - Documento Auxiliar"),
    ...centro("da Nota Fiscal de Consumidor Eletrônica"),
    separador("="),
  ];
  for (const i of itens) {
    linhas.push(...quebrar(`${i.produto_id} ${texto(i.descricao)}`));
    linhas.push(par(`  ${brl(i.quantidade).replace(/,00$/, "")} x ${brl(i.valor_final)}`, brl(i.vl_produtos)));
  }
  linhas.push(separador("-"), par(`Qtde. total de itens`, String(itens.length)), par("Valor a pagar R$", brl(reais(total))), separador("-"));
  linhas.push(...centro(`NFC-e nº ${e.numero} Série ${e.serie} ${dataBr(e.emitida_em)}`), ...centro("Chave de acesso"), ...quebrar(String(e.chave).replace(/(\d{4})/g, "$1 ").trim()));
  linhas.push(...centro(e.cpf ? `CONSUMIDOR CPF/CNPJ: ${e.cpf}` : "CONSUMIDOR NÃO IDENTIFICADO"), ...centro(`Protocolo de autorização: ${e.protocolo}`));
  return linhas;
}

/**
 * The sale PDF route belongs to the purchase history; a DANFE asked for a sale whose
 * NFC-e was issued here is answered here, everything else goes on to that route.
 */
function servirDanfe(erp: Erp): void {
  const db = erp.db;
  const achado = erp.rotas.achar("GET", "/sales/order/1/pdf");
  if (!achado || achado === "metodo") return;
  const original = achado.rota.fn;
  const danfe: Manipulador = (p: Pedido) => {
    const modelo = texto(p.cabecalho("modelo")).toLowerCase();
    const tipo = texto(p.cabecalho("kind-report")).toLowerCase();
    const id = num(p.params.id);
    const e = id === null ? undefined : (db.prepare("SELECT * FROM nfce_emitidas WHERE venda_id = ?").get(id) as Obj | undefined);
    if (!e || modelo !== "danfe" || (tipo !== "pdf" && tipo !== "cupom" && tipo !== "a4")) return original(p);
    erp.exigirUsuario(p);
    const resposta: Resposta = { corpo: pdfDeTexto(linhasDoDanfe(db, id!, e), tipo === "cupom" ? 226 : 595), tipo: "application/pdf" };
    return resposta;
  };
  achado.rota.fn = danfe;
}

// --- demo ------------------------------------------------------------------------------------

const dataDe = (horasAtras: number) => new Date(Date.now() - horasAtras * 3600_000).toISOString().slice(0, 19).replace("T", " ");

/**
 * Counter sales closed as agreed payment for two customers: the first has two sales,
 * the second of which the fiscal authority rejects; the second customer has a sale
 * whose NFC-e was already issued and a service order.
 */
export function semearPendentes(db: Banco): void {
  db.exec(TABELAS);
  const ja = db.prepare("SELECT count(*) FROM pendentes_balcao WHERE operacao_id >= ?").pluck().get(PRIMEIRA_PENDENTE_DEMO) as number;
  if (ja > 0) return;
  const clientes = db
    .prepare("SELECT id FROM pessoas WHERE cliente = 1 AND ativo = 1 AND id > 1 AND colaborador = 0 ORDER BY id LIMIT 2 OFFSET 4")
    .pluck()
    .all() as number[];
  const produtos = db
    .prepare(
      `SELECT p.id, p.descricao, p.gtin, pv.valor FROM produtos p
       JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1
       JOIN produtos_preco_venda pv ON pv.produtos_empresa_id = pe.id AND pv.tabela_id = 1
       WHERE p.ativo = 1 AND p.tipo_produto = 'P' AND p.balanca = 0 AND p.gtin IS NOT NULL AND CAST(pv.valor AS REAL) > 0
         AND NOT EXISTS (SELECT 1 FROM produtos_gradeamento g WHERE g.produto_id = p.id AND g.ativo = 1)
       ORDER BY p.id LIMIT 3 OFFSET 3`,
    )
    .all() as Obj[];
  const serieDav = db.prepare("SELECT id FROM serie_fiscal WHERE empresa_id = 1 AND pdv_id = 2 AND modelo_documento_id = ? ORDER BY id LIMIT 1").pluck().get(MODELO_DAV) as number | undefined;
  if (clientes.length < 2 || produtos.length < 2) return;
  const vendedor = db.prepare("SELECT p.id FROM pessoas_rh r JOIN pessoas p ON p.id = r.pessoa_id WHERE r.vendedor = 1 ORDER BY r.id LIMIT 1").pluck().get() as number | undefined;
  const venda = db.prepare(
    `INSERT INTO vendas (id, empresa_id, pdv_id, vendedor_id, cliente_id, serie_id, documento, data_emissao, status, total_nota, total_produtos, datacriacao)
     VALUES (?, 1, 2, ?, ?, ?, ?, ?, 'salva', ?, ?, ?)`,
  );
  const item = db.prepare(
    `INSERT INTO venda_itens (id, venda_id, empresa_id, sequencia, produto_id, descricao, gtin, medida_descricao, quantidade, valor_unitario, valor_final, vl_produtos, status, datacriacao)
     VALUES (?, ?, 1, ?, ?, ?, ?, 'UN', ?, ?, ?, ?, 'salva', ?)`,
  );
  const pendente = db.prepare(
    `INSERT INTO pendentes_balcao (operacao, operacao_id, venda_id, empresa_id, cliente_id, documento, data_emissao, vendedor_id, valor, acordado, falha_nfce)
     VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const criar = (id: number, documento: number, horas: number, cliente: number, linhas: Array<[Obj, number]>, forma: string, falha: string | null = null) => {
    const data = dataDe(horas);
    const total = linhas.reduce((s, [p, q]) => s + centavos(Number(p.valor).toFixed(2)) * q, 0);
    venda.run(id, vendedor ?? null, cliente, serieDav ?? null, documento, data, reais(total), reais(total), data);
    linhas.forEach(([p, q], k) => {
      const unit = Number(p.valor).toFixed(2);
      item.run(id * 10 + k, id, k + 1, p.id, p.descricao, p.gtin, String(q), unit, unit, reais(centavos(unit) * q), data);
    });
    pendente.run("venda", id, id, cliente, String(documento), data, vendedor ?? null, reais(total), JSON.stringify([{ tipo: forma, valor: total / 100 }]), falha);
  };
  const [a, b] = clientes;
  const [p1, p2, p3] = produtos;
  db.transaction(() => {
    criar(PRIMEIRA_PENDENTE_DEMO, 6301, 3, a, [[p1, 2], [p2, 1]], "efetivo");
    criar(PRIMEIRA_PENDENTE_DEMO + 1, 6302, 2, a, [[p3 ?? p1, 1]], "efetivo", REJEICAO_DEMO);
    criar(PRIMEIRA_PENDENTE_DEMO + 2, 6303, 1, b, [[p2, 2]], "pix");
    emitirNfce(db, PRIMEIRA_PENDENTE_DEMO + 2, 1, null);
    pendente.run("os", PRIMEIRA_OS_DEMO, null, b, "OS 55", dataDe(26), vendedor ?? null, "80.00", JSON.stringify([{ tipo: "efetivo", valor: 80 }]), null);
  })();
}

export function registrarRotasPendentes(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);

  r.get("/finance/cashier/checkout/list-pending-itens", (p) => {
    const u = erp.exigirUsuario(p);
    return { json: pendentesDe(db, u.empresa_id) };
  });

  r.post("/finance/cashier/liquidate-sales", (p) => {
    const u = erp.exigirUsuario(p);
    const corpo = p.json<Obj>();
    if (!corpo || typeof corpo !== "object" || Array.isArray(corpo)) throw new ErroHttp(400, "Corpo inválido.");
    return { json: quitar(db, u, corpo) };
  });

  // for tests and the demo: every settlement with what it was sent and what it answered
  r.get("/admin/quitacoes", () => ({
    json: (db.prepare("SELECT * FROM quitacoes ORDER BY id").all() as Obj[]).map((q) => ({ ...q, corpo: lerJson(q.corpo, {}), resposta: lerJson(q.resposta, {}) })),
  }));

  servirDanfe(erp);
}
