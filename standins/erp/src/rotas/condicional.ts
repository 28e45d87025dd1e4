// Conditional sales and reservations: the pre-check and creation (with the ERP's rules
// and refusals), pieces (ambiguity, resend, releases), give back, notes, history, the
// printable forms, the list, a customer's pending pieces and rule file, and the fiscal
// document issued from a conditional.
import { ErroHttp } from "../autenticacao.ts";
import { agoraLocal, type Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";
import type { Pedido } from "../http.ts";
import { centavos, pdfDeTexto, reais } from "./caixa.ts";
import {
  atualizarSituacao,
  auditar,
  avaliarCliente,
  clientesDemo,
  detalheCondicional,
  diaMais,
  diasEntre,
  dispensaLiberacao,
  emAberto,
  fichaDe,
  hoje,
  itemJson,
  lerCondicional,
  limiteDoCliente,
  milesimos,
  nomePessoa,
  nomeUsuario,
  num,
  type Obj,
  PRAZO_PADRAO,
  precoDeTabela,
  prepararTabelasCondicional,
  qtdTexto,
  REGRAS,
  type Regra,
  regrasLiberadas,
  saldoDe,
  scoreDe,
  texto,
  valorDe,
  variacoes,
} from "./condicional-dados.ts";

const idDe = (v: string) => {
  const n = Number(v);
  if (!Number.isInteger(n) || n <= 0) throw new ErroHttp(400, "Identificador inválido.");
  return n;
};
const verdade = (v: unknown) => v === true || texto(v).toLowerCase() === "true" || texto(v) === "1";

function produtoDe(db: Banco, produtoId: number): Obj {
  const p = db.prepare("SELECT p.*, u.sigla FROM produtos p LEFT JOIN produtos_unidades u ON u.id = p.unidade_id WHERE p.id = ?").get(produtoId) as Obj | undefined;
  if (!p || Number(p.ativo) !== 1) throw new ErroHttp(404, "Produto não encontrado.");
  return p;
}

/** The variations of a product to choose from, with their price and stock. */
function escolhas(db: Banco, c: Obj, p: Obj, quantidade: string): Obj {
  const preco = precoDeTabela(db, Number(p.id), Number(c.empresa_id), num(c.tabela_preco_id));
  return {
    quantidade,
    itens: variacoes(db, Number(p.id)).map((g) => ({
      produto_id: Number(p.id),
      grade_id: Number(g.grade_id),
      descricao: texto(p.descricao),
      grade_1: g.grade_1 ?? null,
      grade_2: g.grade_2 ?? null,
      gtin: texto(g.gtin_grade) || texto(g.gtin) || null,
      referencia: texto(g.referencia) || texto(p.referencia) || null,
      valor_venda: preco,
      estoque: qtdTexto(saldoDe(db, Number(p.id), Number(g.grade_id), num(c.estoque_id))),
    })),
  };
}

/** Product and variation a request names; null variation with several on offer = ambiguous. */
function alvoDoItem(db: Banco, p: Pedido): { produto: Obj; gradeId: number | null; ambiguo: boolean } {
  const produtoId = num(p.cabecalho("produto-id"));
  if (produtoId === null) throw new ErroHttp(400, "Informe o produto (cabeçalho produto-id).");
  const produto = produtoDe(db, produtoId);
  const gradeId = num(p.cabecalho("grade-id"));
  const grades = variacoes(db, produtoId);
  if (gradeId !== null) {
    if (!grades.some((g) => Number(g.grade_id) === gradeId)) throw new ErroHttp(404, "Variação não encontrada para este produto.");
    return { produto, gradeId, ambiguo: false };
  }
  if (grades.length === 1) return { produto, gradeId: Number(grades[0].grade_id), ambiguo: false };
  return { produto, gradeId: null, ambiguo: grades.length > 1 };
}

function exigirPendente(c: Obj): void {
  if (c.status !== "pendente") throw new ErroHttp(422, `Esta condicional está ${texto(c.status)} — não aceita mudanças.`);
}

function exigirPrazo(c: Obj): void {
  const limite = texto(c.data_limite_conclusao).slice(0, 10);
  if (limite && limite < hoje()) {
    const [a, m, d] = limite.split("-");
    throw new ErroHttp(422, `Prazo de devolução venceu em ${d}/${m}/${a}. Abra uma nova condicional para incluir itens.`);
  }
}

/** The printable data of a conditional ("json" with the standard model). */
function dadosImpressao(db: Banco, id: number): Obj {
  const d = detalheCondicional(db, id);
  const emp = (db.prepare("SELECT * FROM empresa WHERE id = ?").get(d.empresa_id) as Obj | undefined) ?? {};
  const fone = texto(db.prepare("SELECT numero FROM pessoas_fone WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY principal DESC, id LIMIT 1").pluck().get(d.cliente_id) ?? "");
  const end = db
    .prepare("SELECT * FROM pessoas_endereco WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id LIMIT 1")
    .get(d.cliente_id) as Obj | undefined;
  const endereco = end ? [texto(end.logradouro ?? end.endereco), texto(end.numero), texto(end.bairro), texto(end.cidade ?? end.municipio), texto(end.uf)].filter(Boolean).join(", ") : "";
  return {
    empresa: { nome: texto(emp.empresa), fantasia: texto(emp.fantasia), cnpj: texto(emp.cnpj), endereco: [texto(emp.endereco), texto(emp.numero), texto(emp.bairro), texto(emp.cidade), texto(emp.uf)].filter(Boolean).join(", "), telefone: texto(emp.telefone) },
    condicional: { id: d.id, tipo_operacao: d.tipo_operacao, data_emissao: d.data_emissao, data_limite_conclusao: d.data_limite_conclusao, status: d.status },
    vendedor: { id: d.vendedor_id, nome: d.n_vendedor },
    cliente: { id: d.cliente_id, nome: d.n_cliente, cpf_cnpj: d.cpf_cnpj, fone: fone || null, endereco: endereco || null },
    itens: d.itens,
    totais: { pendente: d.valor_pendente, devolvido: d.valor_devolvido, faturado: d.valor_faturado, total: d.valor_total },
  };
}

function pdfDaCondicional(db: Banco, id: number, cupom: boolean): Buffer {
  const d = dadosImpressao(db, id);
  const titulo = d.condicional.tipo_operacao === 2 ? "RESERVA" : "CONDICIONAL";
  const linhas = [
    d.empresa.fantasia || d.empresa.nome,
    `${titulo} No ${d.condicional.id}`,
    `EMISSAO: ${d.condicional.data_emissao}`,
    `VENDEDOR: ${d.vendedor.id ?? ""} - ${d.vendedor.nome ?? ""}`,
    ...(d.condicional.data_limite_conclusao ? [`DEVOLVER ATE: ${d.condicional.data_limite_conclusao}`] : []),
    `CLIENTE: ${d.cliente.id} - ${d.cliente.nome}`,
    `CPF/CNPJ: ${d.cliente.cpf_cnpj ?? ""}`,
    `FONE: ${d.cliente.fone ?? ""}`,
    "",
  ];
  for (const [campo, rotulo] of [["quantidade", "PENDENTES"], ["devolvido", "DEVOLVIDOS"], ["faturado", "FATURADOS"]] as const) {
    const grupo = d.itens.filter((i: Obj) => milesimos(i[campo]) > 0);
    if (grupo.length === 0) continue;
    linhas.push(rotulo);
    for (const i of grupo) linhas.push(`${i.produto_id} ${String(i.descricao).slice(0, 30)} ${i[campo]} x ${i.valor_final}`);
    linhas.push(`${grupo.length} item(ns)  TOTAL: ${reais(valorDe(grupo, campo))}`, "");
  }
  linhas.push(`VALOR TOTAL: ${d.totais.total}`);
  return pdfDeTexto(linhas, cupom ? 226 : 595);
}

function linhaDaLista(db: Banco, id: number): Obj {
  const d = detalheCondicional(db, id);
  const { itens, ...resto } = d;
  const limite = texto(d.data_limite_conclusao);
  return {
    ...resto,
    dias: diasEntre(texto(d.data_emissao).slice(0, 10), texto(d.data_conclusao).slice(0, 10) || hoje()),
    sem_prazo: !limite,
    score: scoreDe(db, d.cliente_id),
    itens_count: itens.length,
  };
}

const lista = (v: unknown) => (Array.isArray(v) ? v : v === undefined || v === null || v === "" ? [] : [v]);

function listar(db: Banco, u: Usuario, b: Obj): Obj[] {
  const cliente = num(b.cliente_id);
  const vendedor = texto(b.vendedor ?? b.n_vendedor ?? b.vendedor_nome).toUpperCase();
  const vendedorId = num(b.vendedor_id);
  const produto = texto(b.produto ?? b.produto_descricao).toUpperCase();
  const status = lista(b.status).map((s) => texto(s).toLowerCase()).filter(Boolean);
  const tipos: number[] = lista(b.tipo_operacao).map(Number).filter((n) => n === 1 || n === 2);
  const inicio = texto(b.data_inicial ?? b.data_emissao_inicial).slice(0, 10);
  const fim = texto(b.data_final ?? b.data_emissao_final).slice(0, 10);
  const empresas = lista(b.empresas).map(Number).filter(Number.isFinite);
  const ids = db.prepare("SELECT id FROM condicional ORDER BY id DESC").pluck().all() as number[];
  const linhas: Obj[] = [];
  for (const id of ids) {
    const c = lerCondicional(db, id);
    if (empresas.length ? !empresas.includes(Number(c.empresa_id)) : Number(c.empresa_id) !== u.empresa_id) continue;
    if (cliente !== null && Number(c.cliente_id) !== cliente) continue;
    if (vendedorId !== null && num(c.vendedor_id) !== vendedorId) continue;
    if (status.length && !status.includes(texto(c.status))) continue;
    if (tipos.length && !tipos.includes(Number(c.tipo_operacao))) continue;
    const dia = texto(c.data_emissao).slice(0, 10);
    if ((inicio && dia < inicio) || (fim && dia > fim)) continue;
    if (vendedor && !nomePessoa(db, num(c.vendedor_id)).toUpperCase().includes(vendedor)) continue;
    if (produto && !db.prepare("SELECT 1 FROM condicional_itens WHERE condicional_id = ? AND upper(descricao) LIKE ?").get(id, `%${produto}%`)) continue;
    linhas.push(linhaDaLista(db, id));
  }
  return linhas;
}

/** Pending pieces of a customer across the open conditionals and reservations. */
function pendentesDoCliente(db: Banco, pessoaId: number, incluir: { faturados?: boolean; devolvidos?: boolean } = {}): Obj[] {
  const conds = db.prepare("SELECT * FROM condicional WHERE cliente_id = ? AND status = 'pendente' ORDER BY id").all(pessoaId) as Obj[];
  const saida: Obj[] = [];
  for (const c of conds) {
    const itens = db.prepare("SELECT * FROM condicional_itens WHERE condicional_id = ? ORDER BY id").all(c.id) as Obj[];
    for (const i of itens) {
      const pend = milesimos(i.quantidade) > 0;
      if (!pend && !(incluir.faturados && milesimos(i.faturado) > 0) && !(incluir.devolvidos && milesimos(i.devolvido) > 0)) continue;
      const j = itemJson(db, i, Number(c.tipo_operacao));
      saida.push({
        ...j,
        vl_desconto: j.desconto_unitario,
        cliente_id: pessoaId,
        vendedor_id: num(c.vendedor_id),
        n_vendedor: nomePessoa(db, num(c.vendedor_id)) || null,
        empresa_id: Number(c.empresa_id),
        data_emissao: texto(c.data_emissao),
        data_limite_conclusao: texto(c.data_limite_conclusao) || null,
      });
    }
  }
  return saida;
}

const querPdf = (p: Pedido) => ["pdf", "a4", "cupom"].includes((p.cabecalho("kind-report") ?? "").trim().toLowerCase());

function fichaJson(db: Banco, pessoaId: number): Obj {
  const f = fichaDe(db, pessoaId);
  return {
    cliente_id: pessoaId,
    n_cliente: nomePessoa(db, pessoaId) || null,
    existe: !!f,
    permite_condicional: f ? Number(f.permite_condicional) === 1 : true,
    permite_reserva: f ? Number(f.permite_reserva) === 1 : true,
    prazo_condicional_dias: f?.prazo_condicional_dias ?? null,
    prazo_reserva_dias: f?.prazo_reserva_dias ?? null,
    limite_condicional_valor: f?.limite_condicional_valor ?? null,
    limite_reserva_valor: f?.limite_reserva_valor ?? null,
    score: scoreDe(db, pessoaId),
    motivo: f?.motivo ?? null,
    datacriacao: f?.datacriacao ?? null,
    dataatualizacao: f?.dataatualizacao ?? null,
  };
}

export function registrarRotasCondicional(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  prepararTabelasCondicional(db);

  const precheck = (u: Usuario, clienteId: number | null, tipo: number) => {
    const a = avaliarCliente(db, clienteId, tipo);
    return { recusa: a.recusa, liberacoes_necessarias: a.necessarias, limite: a.limite, dispensa_liberacao: dispensaLiberacao(u) };
  };
  const tipoDe = (v: unknown) => {
    const t = num(v) ?? 1;
    if (t !== 1 && t !== 2) throw new ErroHttp(400, "Tipo de operação inválido (1 = condicional, 2 = reserva).");
    return t;
  };

  r.post("/sales/conditional/release-check", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    return { json: precheck(u, num(b.cliente_id), tipoDe(b.tipo_operacao)) };
  });

  r.post("/sales/conditional", (p) => {
    const u = erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    const tipo = tipoDe(b.tipo_operacao);
    const clienteId = num(b.cliente_id);
    const empresaId = num(b.empresa_id) ?? u.empresa_id;
    const vendedorId = num(b.vendedor_id);
    const estoqueId = num(b.estoque_id);
    const tabelaId = num(b.tabela_preco_id);
    const canalId = num(b.canal_venda_id);
    if (vendedorId === null) throw new ErroHttp(400, "Informe o vendedor.");
    if (canalId === null) throw new ErroHttp(400, "Informe o canal de venda.");
    if (tabelaId === null) throw new ErroHttp(400, "Informe a tabela de preço.");
    if (estoqueId === null) throw new ErroHttp(400, "Informe o estoque.");
    if (empresaId !== u.empresa_id) throw new ErroHttp(403, "Empresa diferente da sessão.");
    const a = avaliarCliente(db, clienteId, tipo);
    if (a.recusa) return { status: 203, json: { recusa: a.recusa } };
    const liberadas = regrasLiberadas(db, u, p.cabecalho("liberacao"), clienteId!);
    const faltam = dispensaLiberacao(u) ? [] : a.necessarias.filter((x) => !liberadas.has(x.codigo));
    if (faltam.length) return { status: 202, json: { liberacao: { necessarias: faltam, limite: a.limite } } };
    const f = fichaDe(db, clienteId!);
    const prazo = num(tipo === 2 ? f?.prazo_reserva_dias : f?.prazo_condicional_dias) ?? PRAZO_PADRAO[tipo];
    const agora = agoraLocal();
    const id = db.transaction(() => {
      const novo = Number(
        db
          .prepare(
            `INSERT INTO condicional (tipo_operacao, empresa_id, estoque_id, cliente_id, vendedor_id, usuario_id, tabela_preco_id, canal_venda_id, data_emissao, data_limite_conclusao, status)
             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pendente')`,
          )
          .run(tipo, empresaId, estoqueId, clienteId, vendedorId, u.usuario_id, tabelaId, canalId, agora, diaMais(agora.slice(0, 10), prazo)).lastInsertRowid,
      );
      const lib = a.necessarias.map((x) => x.codigo).join(", ");
      auditar(db, u, novo, tipo === 2 ? "criou reserva" : "criou condicional", null, lib ? `Liberado: ${lib}` : null);
      return novo;
    })();
    return { status: 201, json: detalheCondicional(db, id) };
  });

  r.get("/sales/conditional/v2/:id", (p) => {
    erp.exigirUsuario(p);
    return { json: detalheCondicional(db, idDe(p.params.id)) };
  });

  r.get("/sales/conditional/:id/item", (p) => {
    erp.exigirUsuario(p);
    const c = lerCondicional(db, idDe(p.params.id));
    const alvo = alvoDoItem(db, p);
    if (alvo.ambiguo) return { status: 202, json: escolhas(db, c, alvo.produto, "1") };
    const g = alvo.gradeId !== null ? variacoes(db, Number(alvo.produto.id), alvo.gradeId)[0] : undefined;
    return {
      json: {
        produto_id: Number(alvo.produto.id),
        grade_id: alvo.gradeId,
        grade_1: g?.grade_1 ?? null,
        grade_2: g?.grade_2 ?? null,
        descricao: texto(alvo.produto.descricao),
        gtin: texto(g?.gtin_grade) || texto(g?.gtin) || texto(alvo.produto.gtin) || null,
        referencia: texto(alvo.produto.referencia) || null,
        unidade_medida: texto(alvo.produto.sigla) || "UN",
        quantidade: "1",
        valor_venda: precoDeTabela(db, Number(alvo.produto.id), Number(c.empresa_id), num(c.tabela_preco_id)),
        estoque: qtdTexto(saldoDe(db, Number(alvo.produto.id), alvo.gradeId, num(c.estoque_id))),
      },
    };
  });

  r.post("/sales/conditional/v2/:id/item", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    const c = lerCondicional(db, id);
    exigirPendente(c);
    exigirPrazo(c);
    const b = p.json<Obj>() ?? {};
    const q = b.quantidade === undefined || b.quantidade === null || b.quantidade === "" ? 1000 : milesimos(b.quantidade);
    if (!(q > 0)) throw new ErroHttp(422, "Quantidade inválida.");
    const alvo = alvoDoItem(db, p);
    if (alvo.ambiguo) return { status: 202, json: escolhas(db, c, alvo.produto, qtdTexto(q)) };
    const produtoId = Number(alvo.produto.id);
    const tabela = precoDeTabela(db, produtoId, Number(c.empresa_id), num(c.tabela_preco_id));
    if (tabela === null) throw new ErroHttp(422, "Produto sem preço na tabela desta condicional.");
    const pedido = b.preco_venda === undefined || b.preco_venda === null || b.preco_venda === "" ? centavos(tabela) : centavos(Number(b.preco_venda).toFixed(2));
    if (!Number.isFinite(pedido) || pedido <= 0) throw new ErroHttp(422, "Preço inválido.");
    const base = centavos(tabela);
    const unitario = Math.max(base, pedido);
    const desconto = unitario - pedido;
    const reenviar = verdade(p.cabecalho("reenviar"));
    const mesmoCliente = db
      .prepare(
        `SELECT i.id FROM condicional_itens i JOIN condicional c ON c.id = i.condicional_id
         WHERE c.cliente_id = ? AND c.status = 'pendente' AND i.produto_id = ? AND coalesce(i.grade_id, 0) = ? AND CAST(i.quantidade AS REAL) > 0`,
      )
      .get(c.cliente_id, produtoId, alvo.gradeId ?? 0);
    if (mesmoCliente && !reenviar) return { status: 203, json: { message: "Item já enviado para este cliente." } };
    // Releases the ERP asks for this piece: stock short of the quantity, or the customer's limit.
    const tipo = Number(c.tipo_operacao);
    const necessarias: Regra[] = [];
    if (saldoDe(db, produtoId, alvo.gradeId, num(c.estoque_id)) < q) necessarias.push(REGRAS.semEstoque);
    const teto = limiteDoCliente(db, Number(c.cliente_id), tipo);
    const uso = emAberto(db, Number(c.cliente_id), tipo);
    const novo = Math.round((pedido * q) / 1000);
    if (teto !== null && uso + novo > teto) necessarias.push(REGRAS.limite);
    const liberadas = regrasLiberadas(db, u, p.cabecalho("liberacao"), Number(c.cliente_id));
    const faltam = dispensaLiberacao(u) ? [] : necessarias.filter((x) => !liberadas.has(x.codigo));
    if (faltam.length)
      return {
        json: {
          message: "A peça precisa de liberação.",
          liberacao: { necessarias: faltam, limite: teto === null ? null : { limite: reais(teto), uso: reais(uso + novo) } },
        },
      };
    const g = alvo.gradeId !== null ? variacoes(db, produtoId, alvo.gradeId)[0] : undefined;
    db.transaction(() => {
      const igual = db
        .prepare("SELECT * FROM condicional_itens WHERE condicional_id = ? AND produto_id = ? AND coalesce(grade_id, 0) = ? AND valor_final = ? AND valor_unitario = ?")
        .get(id, produtoId, alvo.gradeId ?? 0, reais(pedido), reais(unitario)) as Obj | undefined;
      if (igual) db.prepare("UPDATE condicional_itens SET quantidade = ? WHERE id = ?").run(qtdTexto(milesimos(igual.quantidade) + q), igual.id);
      else
        db.prepare(
          `INSERT INTO condicional_itens (condicional_id, produto_id, grade_id, descricao, gtin, referencia, unidade_medida, quantidade, valor_unitario, valor_final, desconto_unitario, datacriacao)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        ).run(
          id,
          produtoId,
          alvo.gradeId,
          texto(alvo.produto.descricao),
          texto(g?.gtin_grade) || texto(g?.gtin) || texto(alvo.produto.gtin) || null,
          texto(g?.referencia) || texto(alvo.produto.referencia) || null,
          texto(alvo.produto.sigla) || "UN",
          qtdTexto(q),
          reais(unitario),
          reais(pedido),
          reais(desconto),
          agoraLocal(),
        );
      const lib = necessarias.map((x) => x.codigo).join(", ");
      auditar(db, u, id, reenviar ? "reenviou item" : "incluiu item", [{ campo: `${produtoId}${alvo.gradeId ? `/${alvo.gradeId}` : ""} ${texto(alvo.produto.descricao)}`, de: null, para: qtdTexto(q) }], lib ? `Liberado: ${lib}` : null);
    })();
    return { json: detalheCondicional(db, id) };
  });

  r.post("/sales/conditional/v2/:id/give-back", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    const c = lerCondicional(db, id);
    exigirPendente(c);
    const b = p.json<Obj>() ?? {};
    const pedidos = Array.isArray(b.itens) ? b.itens : [];
    const concluir = verdade(b.concluir);
    const mov = new Map<number, number>();
    for (const it of pedidos) {
      const item = db.prepare("SELECT * FROM condicional_itens WHERE id = ? AND condicional_id = ?").get(num(it?.id), id) as Obj | undefined;
      if (!item) throw new ErroHttp(422, `Item ${texto(it?.id)} não pertence a esta condicional.`);
      if (num(it.produto_id) !== null && num(it.produto_id) !== Number(item.produto_id)) throw new ErroHttp(422, `Item ${item.id}: produto não confere.`);
      const q = milesimos(it.quantidade);
      if (!(q > 0)) throw new ErroHttp(422, "Quantidade inválida.");
      const total = (mov.get(Number(item.id)) ?? 0) + q;
      if (total > milesimos(item.quantidade)) throw new ErroHttp(422, `Quantidade superior ao pendente (${texto(item.descricao)}: ${qtdTexto(milesimos(item.quantidade))}).`);
      mov.set(Number(item.id), total);
    }
    if (mov.size === 0 && !concluir) throw new ErroHttp(422, "Nenhum item para devolver.");
    db.transaction(() => {
      for (const [itemId, q] of mov) {
        const item = db.prepare("SELECT * FROM condicional_itens WHERE id = ?").get(itemId) as Obj;
        db.prepare("UPDATE condicional_itens SET quantidade = ?, devolvido = ? WHERE id = ?").run(qtdTexto(milesimos(item.quantidade) - q), qtdTexto(milesimos(item.devolvido) + q), itemId);
      }
      if (mov.size)
        auditar(db, u, id, "devolveu itens", [...mov].map(([itemId, q]) => ({ campo: `item ${itemId}`, de: null, para: qtdTexto(q) })));
      if (concluir) {
        const resta = (db.prepare("SELECT quantidade FROM condicional_itens WHERE condicional_id = ?").pluck().all(id) as string[]).reduce((s, x) => s + milesimos(x), 0);
        if (resta > 0) throw new ErroHttp(422, `Ainda há ${qtdTexto(resta)} peça(s) pendente(s) — devolva ou fature antes de concluir.`);
        const algum = db.prepare("SELECT 1 FROM condicional_itens WHERE condicional_id = ? AND CAST(faturado AS REAL) > 0").get(id);
        db.prepare("UPDATE condicional SET status = ?, data_conclusao = ? WHERE id = ?").run(algum ? "faturado" : "devolvido", agoraLocal(), id);
        auditar(db, u, id, "concluiu");
      } else atualizarSituacao(db, id);
    })();
    return { json: detalheCondicional(db, id) };
  });

  // --- notes and history ---
  r.get("/sales/conditional/:id/interaction", (p) => {
    erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    lerCondicional(db, id);
    return { json: db.prepare("SELECT * FROM condicional_interacao WHERE condicional_id = ? ORDER BY id DESC").all(id) };
  });
  const mensagemDe = (p: Pedido) => {
    const m = texto(p.json<Obj>()?.mensagem);
    if (!m) throw new ErroHttp(400, "Escreva a mensagem.");
    if (m.length > 2000) throw new ErroHttp(400, "Mensagem longa demais (máximo 2000 caracteres).");
    return m;
  };
  r.post("/sales/conditional/:id/interaction", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    lerCondicional(db, id);
    const m = mensagemDe(p);
    const n = db.prepare("INSERT INTO condicional_interacao (condicional_id, mensagem, usuario_id, n_usuario, datacriacao) VALUES (?, ?, ?, ?, ?)").run(id, m, u.usuario_id, nomeUsuario(db, u.usuario_id) || null, agoraLocal());
    auditar(db, u, id, "registrou contato", null, m);
    return { status: 201, json: db.prepare("SELECT * FROM condicional_interacao WHERE id = ?").get(n.lastInsertRowid) };
  });
  const notaDe = (p: Pedido) => {
    const nota = db.prepare("SELECT * FROM condicional_interacao WHERE id = ? AND condicional_id = ?").get(idDe(p.params.nota), idDe(p.params.id)) as Obj | undefined;
    if (!nota) throw new ErroHttp(404, "Anotação não encontrada.");
    return nota;
  };
  r.put("/sales/conditional/:id/interaction/:nota", (p) => {
    const u = erp.exigirUsuario(p);
    const nota = notaDe(p);
    const m = mensagemDe(p);
    db.prepare("UPDATE condicional_interacao SET mensagem = ?, dataatualizacao = ? WHERE id = ?").run(m, agoraLocal(), nota.id);
    auditar(db, u, Number(nota.condicional_id), "editou contato", [{ campo: "mensagem", de: nota.mensagem, para: m }]);
    return { json: db.prepare("SELECT * FROM condicional_interacao WHERE id = ?").get(nota.id) };
  });
  r.delete("/sales/conditional/:id/interaction/:nota", (p) => {
    const u = erp.exigirUsuario(p);
    const nota = notaDe(p);
    db.prepare("DELETE FROM condicional_interacao WHERE id = ?").run(nota.id);
    auditar(db, u, Number(nota.condicional_id), "excluiu contato", null, texto(nota.mensagem));
    return { json: { ok: true } };
  });

  // --- printable forms ---
  r.get("/sales/conditional/:id/pdf", (p) => {
    erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    const tipo = (p.cabecalho("kind-report") ?? "a4").trim().toLowerCase();
    if (tipo === "json") return { json: dadosImpressao(db, id) };
    return { corpo: pdfDaCondicional(db, id, tipo === "cupom"), tipo: "application/pdf" };
  });

  r.get("/sales/conditional/client/:id/pendencias/pdf", (p) => {
    erp.exigirUsuario(p);
    const pessoa = idDe(p.params.id);
    const faturados = verdade(p.cabecalho("incluir-faturados"));
    const devolvidos = verdade(p.cabecalho("incluir-devolvidos"));
    const itens = pendentesDoCliente(db, pessoa, { faturados, devolvidos });
    const linhas = [`PENDENCIAS DE CONDICIONAL`, `CLIENTE: ${pessoa} - ${nomePessoa(db, pessoa)}`, ""];
    for (const i of itens) {
      const partes = [`pend ${i.quantidade}`, ...(faturados ? [`fat ${i.faturado}`] : []), ...(devolvidos ? [`dev ${i.devolvido}`] : [])];
      linhas.push(`#${i.condicional_id} ${i.produto_id} ${String(i.descricao).slice(0, 26)} ${partes.join(" ")} x ${i.valor_final}`);
    }
    linhas.push("", `PECAS PENDENTES: ${qtdTexto(itens.reduce((s, i) => s + milesimos(i.quantidade), 0))}`, `VALOR PENDENTE: ${reais(valorDe(itens, "quantidade"))}`);
    return { corpo: pdfDeTexto(linhas, 595), tipo: "application/pdf" };
  });

  r.get("/sales/conditional/client/:id/give-back-items", (p) => {
    erp.exigirUsuario(p);
    return { json: pendentesDoCliente(db, idDe(p.params.id)) };
  });

  r.post("/sales/conditional/list", (p) => {
    const u = erp.exigirUsuario(p);
    const linhas = listar(db, u, p.json<Obj>() ?? {});
    if (querPdf(p)) {
      const t = ["CONDICIONAIS E RESERVAS", ""];
      for (const l of linhas)
        t.push(`${String(l.id).padStart(6)} ${l.tipo_operacao === 2 ? "RES" : "CON"} ${String(l.data_emissao).slice(0, 10)} ${String(l.n_cliente ?? "").slice(0, 24).padEnd(24)} ${String(l.status).padEnd(9)} ${String(l.valor_pendente).padStart(10)}`);
      t.push("", `PENDENTE: ${reais(linhas.reduce((s, l) => s + centavos(l.valor_pendente), 0))}`);
      return { corpo: pdfDeTexto(t, 595), tipo: "application/pdf" };
    }
    return { json: linhas };
  });

  // --- the customer's own rule file ---
  r.get("/sales/conditional/client/:id/profile", (p) => {
    erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    if (!db.prepare("SELECT 1 FROM pessoas WHERE id = ?").get(id)) throw new ErroHttp(404, "Cliente não encontrado.");
    return { json: fichaJson(db, id) };
  });

  r.put("/sales/conditional/client/:id/profile", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    if (id === 1) throw new ErroHttp(403, "O consumidor padrão não tem ficha de condicional.");
    if (!db.prepare("SELECT 1 FROM pessoas WHERE id = ?").get(id)) throw new ErroHttp(404, "Cliente não encontrado.");
    const b = p.json<Obj>() ?? {};
    const motivo = texto(b.motivo);
    if (motivo.length < 15 || motivo.split(/\s+/).length < 3) throw new ErroHttp(400, "Motivo: mínimo de 15 caracteres e 3 palavras.");
    const antes = fichaJson(db, id);
    const novo: Obj = { ...antes };
    for (const campo of ["permite_condicional", "permite_reserva"]) if (campo in b) novo[campo] = b[campo] !== false;
    for (const campo of ["prazo_condicional_dias", "prazo_reserva_dias"])
      if (campo in b) {
        const v = b[campo] === null || b[campo] === "" ? null : Number(b[campo]);
        if (v !== null && !(Number.isInteger(v) && v > 0 && v <= 3650)) throw new ErroHttp(400, "Prazo em dias inválido.");
        novo[campo] = v;
      }
    for (const campo of ["limite_condicional_valor", "limite_reserva_valor"])
      if (campo in b) {
        const v = b[campo] === null || b[campo] === "" ? null : Number(b[campo]);
        if (v !== null && !(Number.isFinite(v) && v > 0 && v < 1e9)) throw new ErroHttp(400, "Limite inválido.");
        novo[campo] = v === null ? null : v.toFixed(2);
      }
    // A blocked line keeps no deadline and no limit; an allowed one needs a limit.
    if (!novo.permite_condicional) Object.assign(novo, { prazo_condicional_dias: null, limite_condicional_valor: null });
    if (!novo.permite_reserva) Object.assign(novo, { prazo_reserva_dias: null, limite_reserva_valor: null });
    const agora = agoraLocal();
    db.prepare(
      `INSERT INTO condicional_cliente (pessoa_id, permite_condicional, permite_reserva, prazo_condicional_dias, prazo_reserva_dias, limite_condicional_valor, limite_reserva_valor, score, motivo, datacriacao, dataatualizacao)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
       ON CONFLICT(pessoa_id) DO UPDATE SET permite_condicional = excluded.permite_condicional, permite_reserva = excluded.permite_reserva,
         prazo_condicional_dias = excluded.prazo_condicional_dias, prazo_reserva_dias = excluded.prazo_reserva_dias,
         limite_condicional_valor = excluded.limite_condicional_valor, limite_reserva_valor = excluded.limite_reserva_valor,
         motivo = excluded.motivo, dataatualizacao = excluded.dataatualizacao`,
    ).run(id, novo.permite_condicional ? 1 : 0, novo.permite_reserva ? 1 : 0, novo.prazo_condicional_dias, novo.prazo_reserva_dias, novo.limite_condicional_valor, novo.limite_reserva_valor, antes.score, motivo, agora, agora);
    const mudou = Object.keys(novo).filter((k) => k !== "motivo" && k !== "existe" && JSON.stringify(novo[k]) !== JSON.stringify(antes[k]));
    db.prepare("INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, motivo, data_request, itens) VALUES ('condicional_cliente', ?, 'gravou ficha', ?, ?, ?, ?, ?)").run(
      id,
      u.usuario_id,
      nomeUsuario(db, u.usuario_id) || null,
      motivo,
      new Date().toISOString(),
      JSON.stringify(mudou.map((k) => ({ campo: k, de: antes[k], para: novo[k] }))),
    );
    return { json: fichaJson(db, id) };
  });

  r.post("/sales/conditional/client/list", (p) => {
    erp.exigirUsuario(p);
    const b = p.json<Obj>() ?? {};
    const cliente = num(b.cliente_id);
    const nome = texto(b.nome).toUpperCase();
    const scoreDe_ = num(b.score_de);
    const scoreAte = num(b.score_ate);
    const limite = Math.min(Math.max(num(b.limite) ?? 200, 1), 1000);
    const pagina = Math.max(num(b.pagina) ?? 1, 1);
    const filtro = (v: unknown) => (v === true || v === "true" ? 1 : v === false || v === "false" ? 0 : null);
    const pc = filtro(b.permite_condicional);
    const pr = filtro(b.permite_reserva);
    const todas = (db.prepare("SELECT pessoa_id FROM condicional_cliente").pluck().all() as number[])
      .map((id) => fichaJson(db, id))
      .filter((f) => (cliente === null || f.cliente_id === cliente) && (!nome || texto(f.n_cliente).toUpperCase().includes(nome)))
      .filter((f) => (pc === null || Number(f.permite_condicional) === pc) && (pr === null || Number(f.permite_reserva) === pr))
      .filter((f) => (scoreDe_ === null || f.score >= scoreDe_) && (scoreAte === null || f.score <= scoreAte))
      .sort((a, b2) => texto(a.n_cliente).localeCompare(texto(b2.n_cliente)));
    return { json: { itens: todas.slice((pagina - 1) * limite, pagina * limite), total: todas.length } };
  });

  // --- fiscal document issued on the server from the pending pieces ---
  r.post("/sales/order/:id/import-conditional", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idDe(p.params.id);
    const c = lerCondicional(db, id);
    exigirPendente(c);
    const b = p.json<Obj>() ?? {};
    const serieId = num(b.serie_id);
    const coiId = num(b.coi_id);
    if (serieId === null) throw new ErroHttp(400, "Selecione a série fiscal.");
    if (coiId === null) throw new ErroHttp(400, "Selecione a COI.");
    const serie = db.prepare("SELECT * FROM serie_fiscal WHERE id = ? AND coalesce(ativo, 1) = 1").get(serieId) as Obj | undefined;
    if (!serie) throw new ErroHttp(404, "Série fiscal não encontrada.");
    if (!db.prepare("SELECT 1 FROM coi WHERE id = ? AND coalesce(ativo, 1) = 1").get(coiId)) throw new ErroHttp(404, "COI não encontrada.");
    const itens = (db.prepare("SELECT * FROM condicional_itens WHERE condicional_id = ? ORDER BY id").all(id) as Obj[]).filter((i) => milesimos(i.quantidade) > 0);
    if (itens.length === 0) throw new ErroHttp(422, "Nenhum item pendente para faturar.");
    const agora = agoraLocal();
    const vendaId = db.transaction(() => {
      const documento = Number(serie.ultimo_documento ?? 0) + 1;
      db.prepare("UPDATE serie_fiscal SET ultimo_documento = ? WHERE id = ?").run(documento, serieId);
      const total = valorDe(itens, "quantidade");
      const tipo = Number(c.tipo_operacao);
      const venda = Number(
        db
          .prepare(
            `INSERT INTO vendas (empresa_id, vendedor_id, cliente_id, serie_id, documento, data_emissao, status, total_nota, total_produtos, canal_venda_id, modalidade_id, imp_condicional, tabela_preco_id, datacriacao)
             VALUES (?, ?, ?, ?, ?, ?, 'salva', ?, ?, 6, ?, 1, ?, ?)`,
          )
          .run(c.empresa_id, c.vendedor_id, c.cliente_id, serieId, documento, agora, reais(total), reais(total), tipo === 2 ? 4 : 3, c.tabela_preco_id, agora).lastInsertRowid,
      );
      itens.forEach((i, k) => {
        const q = milesimos(i.quantidade);
        const sub = Math.round((centavos(texto(i.valor_final)) * q) / 1000);
        db.prepare(
          `INSERT INTO venda_itens (venda_id, empresa_id, sequencia, produto_id, grade_id, descricao, gtin, medida_descricao, quantidade, valor_unitario, valor_final, vl_produtos, status, condicional_id, condicional_item_id, datacriacao)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'salva', ?, ?, ?)`,
        ).run(venda, c.empresa_id, k + 1, i.produto_id, i.grade_id, i.descricao, i.gtin, i.unidade_medida ?? "UN", qtdTexto(q), i.valor_unitario, i.valor_final, reais(sub), id, i.id, agora);
        db.prepare("UPDATE condicional_itens SET quantidade = '0', faturado = ? WHERE id = ?").run(qtdTexto(milesimos(i.faturado) + q), i.id);
      });
      db.prepare("UPDATE condicional SET venda_id = ? WHERE id = ?").run(venda, id);
      auditar(db, u, id, "gerou documento fiscal", itens.map((i) => ({ campo: `item ${i.id}`, de: null, para: texto(i.quantidade) })), `Venda #${venda} (COI ${coiId})`);
      atualizarSituacao(db, id);
      return venda;
    })();
    return { status: 201, json: { id: vendaId } };
  });

  // Test and demo support: the demo customers by role and every conditional in full.
  r.get("/admin/condicionais", () => ({
    json: {
      clientes: clientesDemo(db),
      nomes: Object.fromEntries(
        Object.values(clientesDemo(db))
          .flat()
          .filter((id) => typeof id === "number")
          .map((id) => [id, nomePessoa(db, id as number)]),
      ),
      condicionais: (db.prepare("SELECT id FROM condicional ORDER BY id").pluck().all() as number[]).map((id) => detalheCondicional(db, id)) },
  }));
}
