// The customer registry behind the customer form: detail, create and update with the
// duplicate-document check, document and CEP look-ups, notes, the credit limit, the
// profile and the history lists (conditionals, titles, returns). The shared tables
// (pessoas, pessoas_fone, pessoas_endereco, pessoas_email, crediario_cliente) stay the
// source the terminals download; what only the form knows lives in pessoas_ficha.
import { ErroHttp } from "../autenticacao.ts";
import { agoraIso, agoraLocal, type Banco } from "../banco.ts";
import type { Erp, Usuario } from "../erp.ts";
import { cnpjOk, cpfOk } from "../gerador.ts";

type Obj = Record<string, any>;

const TABELAS = `
CREATE TABLE IF NOT EXISTS pessoas_ficha (pessoa_id INTEGER PRIMARY KEY, dados TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS pessoas_notas (id INTEGER PRIMARY KEY, pessoa_id INTEGER NOT NULL, texto TEXT NOT NULL, n_usuario TEXT, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS pessoas_titulos (
  id INTEGER PRIMARY KEY, pessoa_id INTEGER NOT NULL, documento TEXT, parcela INTEGER, parcela_de INTEGER, valor TEXT,
  vencimento TEXT, status TEXT, data_quitacao TEXT, valor_pago TEXT);
CREATE TABLE IF NOT EXISTS pessoas_condicionais (
  id INTEGER PRIMARY KEY, pessoa_id INTEGER NOT NULL, data TEXT, status TEXT, itens INTEGER, total TEXT, n_vendedor TEXT);
`;

export const OPCOES = {
  departamentos: [
    { id: 1, descricao: "PESSOAL" },
    { id: 2, descricao: "FINANCEIRO" },
    { id: 3, descricao: "COMPRAS" },
    { id: 4, descricao: "FISCAL" },
  ],
  cargos: [
    { id: 1, descricao: "SÓCIO" },
    { id: 2, descricao: "GERENTE" },
    { id: 3, descricao: "COMPRADOR" },
    { id: 4, descricao: "RESPONSÁVEL LEGAL" },
  ],
  midias: [
    { id: 1, descricao: "Instagram" },
    { id: 2, descricao: "Facebook" },
    { id: 3, descricao: "TikTok" },
    { id: 4, descricao: "LinkedIn" },
  ],
  paises: [
    { id: 1058, nome: "BRASIL", ddi: "55" },
    { id: 5860, nome: "PARAGUAI", ddi: "595" },
    { id: 639, nome: "ARGENTINA", ddi: "54" },
  ],
};

// Addresses the CEP look-up knows (a stand-in has no postal service).
const CEPS: Record<string, Obj> = {
  "80010000": { endereco: "RUA XV DE NOVEMBRO", bairro: "CENTRO", cidade: "CURITIBA", uf: "PR", ibge: "4106902" },
  "01001000": { endereco: "PRAÇA DA SÉ", bairro: "SÉ", cidade: "SÃO PAULO", uf: "SP", ibge: "3550308" },
  "88010400": { endereco: "RUA FELIPE SCHMIDT", bairro: "CENTRO", cidade: "FLORIANÓPOLIS", uf: "SC", ibge: "4205407" },
  "90010150": { endereco: "RUA DOS ANDRADAS", bairro: "CENTRO HISTÓRICO", cidade: "PORTO ALEGRE", uf: "RS", ibge: "4314902" },
};

// Companies the document look-up knows by CNPJ (the tax authority's answer, stood in).
const EMPRESAS: Record<string, Obj> = {
  "11222333000181": { nome: "MODAS ARAUCÁRIA LTDA", fantasia: "ARAUCÁRIA MODAS", cep: "80010000", numero: "1200" },
};

const texto = (v: unknown) => (typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "");
const digitos = (v: unknown) => texto(v).replace(/\D/g, "");
const bool = (v: unknown, padrao = false) => (v === undefined || v === null ? padrao : v === true || v === 1 || v === "1" || v === "true" || v === "S");
const lista = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter((x) => x && typeof x === "object") : []);

function idValido(v: unknown): number {
  const n = Number(v);
  if (!Number.isInteger(n) || n <= 0) throw new ErroHttp(400, "Identificador inválido.");
  return n;
}

function nomeDoUsuario(db: Banco, u: Usuario): string | null {
  return (db.prepare("SELECT coalesce(apelido, nome_completo, usuario) FROM usuarios WHERE id = ?").pluck().get(u.usuario_id) as string | undefined) ?? null;
}

function auditar(db: Banco, u: Usuario, id: number, acao: string, itens: Obj[] | null, motivo: string | null = null) {
  db.prepare(
    `INSERT INTO auditoria (tabela, registro_id, acao, usuario_id, n_usuario, motivo, data_request, itens, obs)
     VALUES ('pessoas', ?, ?, ?, ?, ?, ?, ?, NULL)`,
  ).run(id, acao, u.usuario_id, nomeDoUsuario(db, u), motivo, agoraIso(), itens ? JSON.stringify(itens) : null);
}

/** Other registrations holding the document (inactive ones included). */
function comDocumento(db: Banco, doc: string, fora: number | null): Obj[] {
  if (!doc) return [];
  return (
    db.prepare("SELECT id, nome, fantasia, cpf_cnpj, ativo FROM pessoas WHERE cpf_cnpj = ? AND id <> ? ORDER BY id").all(doc, fora ?? 0) as Obj[]
  ).map((l) => ({ ...l, ativo: l.ativo !== 0 }));
}

/** The whole record as the form reads it. */
export function lerPessoa(db: Banco, id: number): Obj {
  const p = db.prepare("SELECT * FROM pessoas WHERE id = ?").get(id) as Obj | undefined;
  if (!p) throw new ErroHttp(404, "Cliente não encontrado.");
  const ficha = JSON.parse((db.prepare("SELECT dados FROM pessoas_ficha WHERE pessoa_id = ?").pluck().get(id) as string | undefined) ?? "{}") as Obj;
  const fones = (db.prepare("SELECT * FROM pessoas_fone WHERE pessoa_id = ? ORDER BY principal DESC, id").all(id) as Obj[]).map((f) => ({
    id: f.id,
    fone: f.numero,
    codigo_pais: f.codigo_pais ?? "55",
    principal: f.principal === 1,
    ativo: f.ativo !== 0,
  }));
  const enderecos = (db.prepare("SELECT * FROM pessoas_endereco WHERE pessoa_id = ? ORDER BY principal DESC, id").all(id) as Obj[]).map((e) => ({
    id: e.id,
    cep: e.cep ?? "",
    endereco: e.endereco ?? "",
    numero: e.numero ?? "",
    complemento: e.complemento ?? "",
    bairro: e.bairro ?? "",
    cidade: e.cidade ?? "",
    uf: e.uf ?? "",
    ibge: e.codigo_municipio ?? "",
    principal: e.principal === 1,
    ativo: e.ativo !== 0,
  }));
  const departamentos = new Map<number, number | null>(lista(ficha.emails).map((e) => [Number(e.id), e.departamento_id ?? null]));
  const emails = (db.prepare("SELECT * FROM pessoas_email WHERE pessoa_id = ? ORDER BY principal DESC, id").all(id) as Obj[]).map((e) => ({
    id: e.id,
    email: e.email ?? "",
    departamento_id: departamentos.get(Number(e.id)) ?? 1,
    principal: e.principal === 1,
    ativo: e.ativo !== 0,
  }));
  const cred = db.prepare("SELECT limite FROM crediario_cliente WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id DESC LIMIT 1").get(id) as Obj | undefined;
  return {
    id: p.id,
    tipo_pessoa: p.tipo_pessoa ?? "F",
    cpf_cnpj: p.cpf_cnpj ?? "",
    nome: p.nome ?? "",
    fantasia: p.fantasia ?? "",
    rg_ie: p.rg_ie ?? "",
    nascimento_fundacao: p.nascimento_fundacao ? String(p.nascimento_fundacao).slice(0, 10) : "",
    sexo: p.sexo === "M" || p.sexo === "F" ? p.sexo : null,
    cliente: p.cliente === 1,
    fornecedor: p.fornecedor === 1,
    ativo: p.ativo !== 0,
    segmentos: p.segmentos ? JSON.parse(p.segmentos) : [],
    classificacoes: p.classificacoes ? JSON.parse(p.classificacoes) : [],
    programa_cashback: p.programa_cashback === 1,
    clube_ativacao: p.clube_ativacao === 1,
    apelido: ficha.apelido ?? "",
    produtor_rural: ficha.produtor_rural ?? "N",
    cnh: ficha.cnh ?? "",
    pais_id: ficha.pais_id ?? 1058,
    nome_mae: ficha.nome_mae ?? "",
    lead: ficha.lead === true,
    dados: ficha.dados ?? {},
    responsaveis: lista(ficha.responsaveis),
    redes: lista(ficha.redes),
    anexos: lista(ficha.anexos),
    fones,
    emails,
    enderecos,
    limite: cred?.limite ?? null,
    datacriacao: p.datacriacao,
    dataatualizacao: p.dataatualizacao,
  };
}

const CAMPOS_AUDITADOS = ["nome", "fantasia", "cpf_cnpj", "tipo_pessoa", "rg_ie", "nascimento_fundacao", "sexo", "cliente", "fornecedor"];

/** Checks what the server itself insists on; the form checks the rest before sending. */
function conferir(b: Obj): void {
  const nome = texto(b.nome);
  if (nome.length < 3) throw new ErroHttp(400, "Razão social é obrigatória (mínimo 3 caracteres)");
  if (nome.length > 255) throw new ErroHttp(400, "O nome deve ter no máximo 255 caracteres.");
  if (b.tipo_pessoa !== "F" && b.tipo_pessoa !== "J") throw new ErroHttp(400, "Informe o Tipo da pessoa: Física ou Jurídica");
  const doc = digitos(b.cpf_cnpj);
  const paraguai = Number(b.pais_id) === 5860;
  if (doc && !paraguai && !(doc.length === 11 ? cpfOk(doc) : doc.length === 14 ? cnpjOk(doc) : false))
    throw new ErroHttp(400, doc.length === 14 ? "CNPJ inválido — confira os números." : "CPF inválido — confira os números.");
  if (!bool(b.cliente) && !bool(b.fornecedor)) throw new ErroHttp(400, "Marque Cliente, Fornecedor ou ambos");
  const fones = lista(b.fones).filter((f) => bool(f.ativo, true));
  if (!fones.length && !bool(b.lead)) throw new ErroHttp(400, "Informe ao menos um telefone ativo — é obrigatório.");
  for (const f of lista(b.fones)) if (digitos(f.fone).length < 6 || digitos(f.fone).length > 15) throw new ErroHttp(400, "Telefone inválido.");
}

function gravarPessoa(db: Banco, id: number | null, b: Obj): number {
  const doc = digitos(b.cpf_cnpj) || null;
  const agora = agoraLocal();
  const campos = {
    nome: texto(b.nome).toUpperCase(),
    fantasia: texto(b.fantasia) || null,
    cpf_cnpj: doc,
    rg_ie: texto(b.rg_ie) || null,
    tipo_pessoa: b.tipo_pessoa,
    sexo: b.sexo === "M" || b.sexo === "F" ? b.sexo : null,
    nascimento_fundacao: /^\d{4}-\d{2}-\d{2}$/.test(texto(b.nascimento_fundacao)) ? texto(b.nascimento_fundacao) : null,
    cliente: bool(b.cliente) ? 1 : 0,
    fornecedor: bool(b.fornecedor) ? 1 : 0,
    email: null as string | null,
  };
  const emails = lista(b.emails).filter((e) => texto(e.email));
  campos.email = texto((emails.find((e) => bool(e.principal)) ?? emails[0])?.email) || null;
  if (id === null) {
    const r = db
      .prepare(
        `INSERT INTO pessoas (nome, fantasia, cpf_cnpj, rg_ie, tipo_pessoa, sexo, nascimento_fundacao, cliente, fornecedor, email,
           colaborador, segmentos, classificacoes, clube_ativacao, programa_cashback, saldo_cashback, ativo, datacriacao, dataatualizacao)
         VALUES (@nome, @fantasia, @cpf_cnpj, @rg_ie, @tipo_pessoa, @sexo, @nascimento_fundacao, @cliente, @fornecedor, @email,
           0, '[1]', '[]', 0, 0, '0.00', 1, @agora, @agora)`,
      )
      .run({ ...campos, agora });
    id = Number(r.lastInsertRowid);
  } else {
    db.prepare(
      `UPDATE pessoas SET nome = @nome, fantasia = @fantasia, cpf_cnpj = @cpf_cnpj, rg_ie = @rg_ie, tipo_pessoa = @tipo_pessoa, sexo = @sexo,
         nascimento_fundacao = @nascimento_fundacao, cliente = @cliente, fornecedor = @fornecedor, email = @email, dataatualizacao = @agora
       WHERE id = @id`,
    ).run({ ...campos, agora, id });
  }
  // Child lists: rows with an id of this person are updated, the others are new; rows
  // the form no longer sends are kept inactive.
  const filhos = (tabela: string, linhas: Obj[], mapear: (x: Obj) => Obj) => {
    const existentes = new Set((db.prepare(`SELECT id FROM ${tabela} WHERE pessoa_id = ?`).pluck().all(id) as number[]).map(Number));
    const vistos = new Set<number>();
    const ids: number[] = [];
    for (const x of linhas) {
      const v = { ...mapear(x), pessoa_id: id, dataatualizacao: agora };
      const nomes = Object.keys(v);
      if (existentes.has(Number(x.id))) {
        vistos.add(Number(x.id));
        db.prepare(`UPDATE ${tabela} SET ${nomes.map((n) => `${n} = @${n}`).join(", ")} WHERE id = @id_`).run({ ...v, id_: Number(x.id) });
        ids.push(Number(x.id));
      } else {
        const r = db.prepare(`INSERT INTO ${tabela} (${nomes.join(", ")}, datacriacao) VALUES (${nomes.map((n) => `@${n}`).join(", ")}, @dataatualizacao)`).run(v);
        ids.push(Number(r.lastInsertRowid));
      }
    }
    for (const e of existentes) if (!vistos.has(e)) db.prepare(`UPDATE ${tabela} SET ativo = 0, principal = 0, dataatualizacao = ? WHERE id = ?`).run(agora, e);
    return ids;
  };
  filhos("pessoas_fone", lista(b.fones), (f) => ({
    numero: digitos(f.fone),
    codigo_pais: digitos(f.codigo_pais) || "55",
    whatsapp: 1,
    principal: bool(f.principal) ? 1 : 0,
    ativo: bool(f.ativo, true) ? 1 : 0,
  }));
  filhos("pessoas_endereco", lista(b.enderecos), (e) => ({
    cep: digitos(e.cep) || null,
    endereco: texto(e.endereco).toUpperCase() || null,
    numero: texto(e.numero) || null,
    complemento: texto(e.complemento) || null,
    bairro: texto(e.bairro).toUpperCase() || null,
    cidade: texto(e.cidade).toUpperCase() || null,
    uf: texto(e.uf).toUpperCase().slice(0, 2) || null,
    codigo_municipio: texto(e.ibge) || null,
    principal: bool(e.principal) ? 1 : 0,
    ativo: bool(e.ativo, true) ? 1 : 0,
  }));
  const idsEmail = filhos("pessoas_email", emails, (e) => ({ email: texto(e.email).toLowerCase(), principal: bool(e.principal) ? 1 : 0, ativo: bool(e.ativo, true) ? 1 : 0 }));
  const ficha = {
    apelido: texto(b.apelido),
    produtor_rural: b.produtor_rural === "S" ? "S" : "N",
    cnh: texto(b.cnh),
    pais_id: Number(b.pais_id) || 1058,
    nome_mae: texto(b.nome_mae),
    lead: bool(b.lead),
    dados: b.dados && typeof b.dados === "object" ? b.dados : {},
    responsaveis: lista(b.responsaveis).map((r) => ({ nome: texto(r.nome), cargo_id: Number(r.cargo_id) || null })),
    redes: lista(b.redes).map((r) => ({ midia_id: Number(r.midia_id) || null, link: texto(r.link) })),
    anexos: lista(b.anexos).map((a) => ({ id: a.id ?? null, nome: texto(a.nome), url: texto(a.url) })),
    emails: emails.map((e, i) => ({ id: idsEmail[i], departamento_id: Number(e.departamento_id) || null })),
  };
  db.prepare("INSERT INTO pessoas_ficha (pessoa_id, dados) VALUES (?, ?) ON CONFLICT(pessoa_id) DO UPDATE SET dados = excluded.dados").run(id, JSON.stringify(ficha));
  return id;
}

/** The stand-in's credit score of a customer (0–999), the same in SQL and here. */
export const scoreDe = (id: number) => (id * 137) % 1000;
const SQL_SCORE = "((p.id * 137) % 1000)";
const SQL_CREDIARIO = "(SELECT c.status FROM crediario_cliente c WHERE c.pessoa_id = p.id AND coalesce(c.ativo, 1) = 1 ORDER BY c.id DESC LIMIT 1)";

/** The customer list's credit filter: crediário permission, or a score class. */
export function filtroDeCredito(valor: string): string | null {
  const faixas: Record<string, [number, number]> = {
    bloqueado: [0, 100],
    inseguro: [101, 200],
    observacao: [201, 400],
    regular: [401, 500],
    confiavel: [501, 700],
    vip: [701, 900],
    premium: [901, 1_000_000],
  };
  if (valor === "sem_permissao") return `${SQL_CREDIARIO} = 'bloqueado'`;
  if (valor === "com_permissao") return `${SQL_CREDIARIO} <> 'bloqueado'`;
  const f = faixas[valor];
  return f ? `${SQL_SCORE} BETWEEN ${f[0]} AND ${f[1]}` : null;
}

/** Seeds the history lists once (titles and conditionals of the first customers). */
export function garantirHistorico(db: Banco): void {
  if ((db.prepare("SELECT count(*) FROM pessoas_titulos").pluck().get() as number) > 0) return;
  const clientes = db.prepare("SELECT id FROM pessoas WHERE cliente = 1 AND colaborador = 0 AND id > 1 ORDER BY id LIMIT 8").pluck().all() as number[];
  const hoje = new Date();
  const dia = (d: number) => new Date(hoje.getTime() + d * 86_400_000).toISOString().slice(0, 10);
  let t = 1;
  db.transaction(() => {
    clientes.forEach((c, k) => {
      for (let n = 1; n <= 3; n++) {
        const pago = n === 1;
        db.prepare(
          "INSERT INTO pessoas_titulos (id, pessoa_id, documento, parcela, parcela_de, valor, vencimento, status, data_quitacao, valor_pago) VALUES (?, ?, ?, ?, 3, ?, ?, ?, ?, ?)",
        ).run(t++, c, `DAV ${100 + k}`, n, (60 + k * 5).toFixed(2), dia(30 * (n - 1) - 20), pago ? "liquidado" : "aberto", pago ? dia(-21) : null, pago ? (60 + k * 5).toFixed(2) : "0.00");
      }
      db.prepare("INSERT INTO pessoas_condicionais (pessoa_id, data, status, itens, total, n_vendedor) VALUES (?, ?, ?, ?, ?, 'MARCOS')").run(
        c,
        dia(-3 - k),
        k % 2 ? "devolvido" : "aberto",
        2 + k,
        (120 + k * 10).toFixed(2),
      );
    });
  })();
}

export function registrarRotasPessoas(erp: Erp): void {
  const r = erp.rotas;
  const db = erp.db;
  db.exec(TABELAS);
  const historico = () => garantirHistorico(db);

  r.get("/relationship/person/options", (p) => {
    erp.exigirUsuario(p);
    return { json: OPCOES };
  });

  r.get("/relationship/person/cep/:cep", (p) => {
    erp.exigirUsuario(p);
    const cep = digitos(p.params.cep);
    if (cep.length !== 8) throw new ErroHttp(400, "CEP inválido.");
    const e = CEPS[cep];
    if (!e) throw new ErroHttp(404, "CEP não encontrado.");
    return { json: { cep, ...e } };
  });

  r.get("/relationship/person/:document/document", (p) => {
    erp.exigirUsuario(p);
    const doc = digitos(p.params.document);
    if (doc.length !== 11 && doc.length !== 14) throw new ErroHttp(400, "Documento inválido.");
    const fora = Number(p.query.get("id")) || null;
    const e = doc.length === 14 ? EMPRESAS[doc] : undefined;
    const dados = e ? { ...e, ...(CEPS[e.cep] ?? {}), cep: e.cep } : null;
    return { json: { cadastros: comDocumento(db, doc, fora), dados } };
  });

  r.get("/relationship/person/:id", (p) => {
    erp.exigirUsuario(p);
    return { json: lerPessoa(db, idValido(p.params.id)) };
  });

  // A document already held by other registrations is refused with them listed, unless
  // the operator chose to save anyway (another unit of the same customer).
  const salvar = (p: Parameters<Parameters<typeof r.post>[1]>[0], id: number | null) => {
    const u = erp.exigirUsuario(p);
    if (id === 1) throw new ErroHttp(403, "CONSUMIDOR (id 1) é o cliente padrão do sistema e não pode ser alterado — só consultado.");
    const b = p.json<Obj>();
    if (!b || typeof b !== "object") throw new ErroHttp(400, "Corpo inválido.");
    conferir(b);
    const antes = id !== null ? lerPessoa(db, id) : null;
    const dup = comDocumento(db, digitos(b.cpf_cnpj), id);
    if (dup.length && !bool(b.permitir_duplicado) && digitos(b.cpf_cnpj) !== digitos(antes?.cpf_cnpj))
      throw new ErroHttp(409, "Documento já cadastrado", { duplicados: dup });
    const novoId = db.transaction(() => {
      const n = gravarPessoa(db, id, b);
      const itens = antes
        ? CAMPOS_AUDITADOS.filter((c) => String(antes[c] ?? "") !== String(lerPessoa(db, n)[c] ?? "")).map((c) => ({ campo: c, de: antes[c], para: lerPessoa(db, n)[c] }))
        : null;
      auditar(db, u, n, antes ? "editou cliente" : "inseriu cliente", itens);
      return n;
    })();
    return { status: id === null ? 201 : 200, json: lerPessoa(db, novoId) };
  };
  r.post("/relationship/person", (p) => salvar(p, null));
  r.put("/relationship/person/:id", (p) => salvar(p, idValido(p.params.id)));

  r.get("/relationship/person/:id/notes", (p) => {
    erp.exigirUsuario(p);
    return { json: db.prepare("SELECT * FROM pessoas_notas WHERE pessoa_id = ? ORDER BY id DESC").all(idValido(p.params.id)) };
  });
  r.post("/relationship/person/:id/notes", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idValido(p.params.id);
    const t = texto(p.json<Obj>()?.texto);
    if (!t) throw new ErroHttp(400, "Escreva a observação.");
    if (t.length > 4000) throw new ErroHttp(400, "Observação longa demais (máximo 4000 caracteres).");
    if (!db.prepare("SELECT 1 FROM pessoas WHERE id = ?").get(id)) throw new ErroHttp(404, "Cliente não encontrado.");
    const n = db.prepare("INSERT INTO pessoas_notas (pessoa_id, texto, n_usuario, data) VALUES (?, ?, ?, ?)").run(id, t, nomeDoUsuario(db, u), agoraIso());
    return { status: 201, json: db.prepare("SELECT * FROM pessoas_notas WHERE id = ?").get(n.lastInsertRowid) };
  });

  r.get("/relationship/person/:id/limit", (p) => {
    erp.exigirUsuario(p);
    const id = idValido(p.params.id);
    const c = db.prepare("SELECT limite, limite_disponivel, status FROM crediario_cliente WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id DESC LIMIT 1").get(id) as Obj | undefined;
    return { json: { limite: c?.limite ?? "0.00", limite_disponivel: c?.limite_disponivel ?? "0.00", status: c?.status ?? null } };
  });

  // The reason travels in the "motivo" header and lands in the audit trail.
  r.put("/relationship/person/:id/limit", (p) => {
    const u = erp.exigirUsuario(p);
    const id = idValido(p.params.id);
    if (id === 1) throw new ErroHttp(403, "CONSUMIDOR (id 1) é o cliente padrão do sistema e não pode ser alterado — só consultado.");
    const motivo = decodeURIComponent(texto(p.cabecalho("motivo")));
    if (motivo.length < 15 || motivo.split(/\s+/).length < 3) throw new ErroHttp(400, "Mínimo de 15 caracteres e 3 palavras");
    const valor = Number(p.json<Obj>()?.limite);
    if (!Number.isFinite(valor) || valor < 0 || valor > 1e9) throw new ErroHttp(400, "Informe um valor válido.");
    if (!db.prepare("SELECT 1 FROM pessoas WHERE id = ?").get(id)) throw new ErroHttp(404, "Cliente não encontrado.");
    const c = db.prepare("SELECT id, limite, limite_disponivel FROM crediario_cliente WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id DESC LIMIT 1").get(id) as Obj | undefined;
    const antes = Number(c?.limite ?? 0);
    if (Math.round(antes * 100) === Math.round(valor * 100)) throw new ErroHttp(400, "O valor é o mesmo que já está gravado — informe outro para alterar.");
    const agora = agoraLocal();
    db.transaction(() => {
      if (c) {
        const disponivel = Math.max(0, Number(c.limite_disponivel ?? 0) + valor - antes);
        db.prepare("UPDATE crediario_cliente SET limite = ?, limite_disponivel = ?, dataatualizacao = ? WHERE id = ?").run(valor.toFixed(2), disponivel.toFixed(2), agora, c.id);
      } else
        db.prepare(
          `INSERT INTO crediario_cliente (pessoa_id, status, limite, limite_disponivel, dia_vencimento, valor_vencido, dias_vencido, dados, ativo, datacriacao, dataatualizacao)
           VALUES (?, 'liberado', ?, ?, 10, '0.00', 0, '{}', 1, ?, ?)`,
        ).run(id, valor.toFixed(2), valor.toFixed(2), agora, agora);
      auditar(db, u, id, "editou limite de crédito", [{ campo: "limite", de: antes.toFixed(2), para: valor.toFixed(2) }], motivo);
    })();
    return { json: { limite: valor.toFixed(2) } };
  });

  r.get("/relationship/person/:id/perfil", (p) => {
    erp.exigirUsuario(p);
    const id = idValido(p.params.id);
    historico();
    const abertos = db.prepare("SELECT count(*) AS n, coalesce(sum(CAST(valor AS REAL)), 0) AS total FROM pessoas_titulos WHERE pessoa_id = ? AND status = 'aberto'").get(id) as Obj;
    const c = db.prepare("SELECT status, limite, limite_disponivel FROM crediario_cliente WHERE pessoa_id = ? AND coalesce(ativo, 1) = 1 ORDER BY id DESC LIMIT 1").get(id) as Obj | undefined;
    return {
      json: {
        titulos_abertos: abertos.n,
        valor_em_aberto: Number(abertos.total).toFixed(2),
        crediario: c ?? null,
        score: scoreDe(id),
      },
    };
  });

  r.get("/relationship/person/:id/consigned", (p) => {
    erp.exigirUsuario(p);
    historico();
    return { json: db.prepare("SELECT * FROM pessoas_condicionais WHERE pessoa_id = ? ORDER BY data DESC, id DESC").all(idValido(p.params.id)) };
  });
  r.get("/relationship/person/:id/bills", (p) => {
    erp.exigirUsuario(p);
    historico();
    return { json: db.prepare("SELECT * FROM pessoas_titulos WHERE pessoa_id = ? AND status = 'aberto' ORDER BY vencimento, id").all(idValido(p.params.id)) };
  });
  r.get("/relationship/person/:id/paid", (p) => {
    erp.exigirUsuario(p);
    historico();
    return { json: db.prepare("SELECT * FROM pessoas_titulos WHERE pessoa_id = ? AND status = 'liquidado' ORDER BY data_quitacao DESC, id").all(idValido(p.params.id)) };
  });
}
