// Builds and extends the local schema from the server's table description
// (PostgreSQL names and index definitions translated to SQLite).
import { ambiente, textoDoErro } from './ambiente';
import { aspas, bancoLocal, colunasDe, tabelaExiste, type Executor } from './banco';
import { criarIndicesDeProdutos, largarIndiceDeTextoDeBaseVazia } from '../selling/produtos/indices';

export interface ColunaDdl {
  column_name: string;
  data_type: string;
}
export interface IndiceDdl {
  nome?: string;
  colunas?: string[];
  definicao?: string;
}
export interface TabelaDdl {
  item: string;
  ddl?: ColunaDdl[];
  chaves?: { pk?: { colunas?: string[] } | null; unique?: IndiceDdl[] | null; indices?: IndiceDdl[] | null } | null;
}

export interface EstatisticasDdl {
  tabelas: number;
  criadas: number;
  colunasAdd: number;
  indicesCriados: number;
  indicesRecriados: number;
  indicesPulados: number;
  indicesPuladosDetalhe: string[];
  indicesFalharam: number;
  travasId: number;
  protecoes: number;
  semPk: string[];
  semColuna: string[];
  pkDivergente: string[];
}

export type AvisoDdl = 'ddlDownload' | 'ddlCriando' | 'ddlIndices';

export type TipoSqlite = 'INTEGER' | 'BLOB' | 'TEXT';

export function tipoSqlite(tipoServidor: string): TipoSqlite {
  const t = tipoServidor.trim().toLowerCase();
  if (t === 'integer' || t === 'bigint' || t === 'smallint' || t === 'boolean') return 'INTEGER';
  if (t === 'bytea') return 'BLOB';
  return 'TEXT';
}

function colunasUnicas(t: TabelaDdl): ColunaDdl[] {
  const vistas = new Set<string>();
  const saida: ColunaDdl[] = [];
  for (const c of t.ddl ?? []) {
    if (!c || typeof c.column_name !== 'string' || !c.column_name) continue;
    const k = c.column_name.toLowerCase();
    if (vistas.has(k)) continue;
    vistas.add(k);
    saida.push(c);
  }
  return saida;
}

export const ehHibrida = (t: TabelaDdl) => colunasUnicas(t).some((c) => c.column_name === 'hibrido_id');

/** The local key: hibrido_id, else the server's key, else id, else none. */
export function chaveDe(t: TabelaDdl): string[] | null {
  const nomes = colunasUnicas(t).map((c) => c.column_name);
  if (nomes.includes('hibrido_id')) return ['hibrido_id'];
  const pk = (t.chaves?.pk?.colunas ?? []).filter((c) => typeof c === 'string' && c);
  if (pk.length > 0) return pk;
  if (nomes.includes('id')) return ['id'];
  return null;
}

export function sqlCriarTabela(t: TabelaDdl): string {
  const colunas = colunasUnicas(t);
  if (colunas.length === 0) throw new Error(`tabela "${t.item}" veio do servidor sem nenhuma coluna — não é criável`);
  const chave = chaveDe(t);
  const hibrida = ehHibrida(t);
  const inline = chave && chave.length === 1 && colunas.some((c) => c.column_name === chave[0]) ? chave[0] : null;
  const linhas = colunas.map((c) => {
    const tipo = tipoSqlite(c.data_type ?? '');
    if (c.column_name !== inline) return `${aspas(c.column_name)} ${tipo}`;
    if (hibrida) return `${aspas(c.column_name)} INTEGER PRIMARY KEY AUTOINCREMENT`;
    return `${aspas(c.column_name)} ${tipo} PRIMARY KEY${tipo === 'INTEGER' ? '' : ' NOT NULL'}`;
  });
  if (chave && !inline) linhas.push(`PRIMARY KEY (${chave.map(aspas).join(', ')})`);
  return `CREATE TABLE IF NOT EXISTS ${aspas(t.item)} (\n  ${linhas.join(',\n  ')}\n)`;
}

// --- outbox -----------------------------------------------------------------

export const COLUNAS_SINCRONIZACAO: Array<[string, string]> = [
  ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
  ['tipo', 'TEXT NOT NULL'],
  ['referencia', 'INTEGER'],
  ['json', 'TEXT NOT NULL'],
  ['usuario_id', 'INTEGER NOT NULL DEFAULT 0'],
  ['status', "TEXT NOT NULL DEFAULT 'pendente'"],
  ['tentativas', 'INTEGER NOT NULL DEFAULT 0'],
  ['ultimo_erro', 'TEXT'],
  ['datacriacao', 'TEXT NOT NULL'],
  ['dataatualizacao', 'TEXT'],
  ['enviado_em', 'TEXT'],
  ['resposta', 'TEXT'],
];

/** An added column cannot be NOT NULL without a default. */
export function declaracaoAdicionada(declaracao: string): string {
  if (/\bNOT NULL\b/i.test(declaracao) && !/\bDEFAULT\b/i.test(declaracao))
    return declaracao.replace(/\s*\bNOT NULL\b/i, '');
  return declaracao;
}

async function garantirSincronizacao(ex: Executor): Promise<void> {
  if (!(await tabelaExiste('sincronizacao', ex))) {
    await ex.execute(
      `CREATE TABLE IF NOT EXISTS "sincronizacao" (\n  ${COLUNAS_SINCRONIZACAO.map(([c, d]) => `${aspas(c)} ${d}`).join(',\n  ')}\n)`,
    );
  } else {
    const locais = new Set((await colunasDe('sincronizacao', ex)).map((c) => c.toLowerCase()));
    for (const [c, d] of COLUNAS_SINCRONIZACAO) {
      if (locais.has(c) || c === 'id') continue;
      await ex.execute(`ALTER TABLE "sincronizacao" ADD COLUMN ${aspas(c)} ${declaracaoAdicionada(d)}`);
    }
  }
  await ex.execute('CREATE INDEX IF NOT EXISTS "idx_local_sincronizacao_status" ON "sincronizacao" ("status")');
}

// --- register protection ----------------------------------------------------

const colapsar = (s: string) => s.replace(/\s+/g, ' ').trim().toLowerCase();

export function gatilhosDoCaixa(colunas: string[], vendasTemCaixa: boolean): Array<[string, string]> {
  const tem = (c: string) => colunas.includes(c);
  const saida: Array<[string, string]> = [];
  if (!tem('status') || !tem('saldo_fechamento')) return saida;
  saida.push([
    'financeiro_caixa_protege_fechado',
    `CREATE TRIGGER "financeiro_caixa_protege_fechado"
BEFORE UPDATE ON "financeiro_caixa"
FOR EACH ROW
WHEN trim(OLD."status") = 'F'
  AND (trim(coalesce(NEW."status", '')) <> 'F'
    OR (OLD."saldo_fechamento" IS NOT NULL AND NEW."saldo_fechamento" IS NULL))
BEGIN
  SELECT RAISE(IGNORE);
END`,
  ]);
  if (tem('hibrido_id') && tem('pdv_id') && tem('id')) {
    const fechado = `trim(coalesce(NEW."status", '')) = 'F'`;
    const mesma = `"pdv_id" = NEW."pdv_id" AND "hibrido_id" = NEW."hibrido_id"`;
    const copiar = colunas
      .filter((c) => c !== 'hibrido_id' && c !== 'pdv_id')
      .map((c) => `${aspas(c)} = NEW.${aspas(c)}`)
      .join(', ');
    const desvincular = vendasTemCaixa
      ? `  UPDATE "vendas" SET "caixa_id" = NULL WHERE ${fechado} AND "pdv_id" = NEW."pdv_id" AND "caixa_id" = NEW."hibrido_id";\n`
      : '';
    saida.push([
      'financeiro_caixa_casa_hibrido',
      `CREATE TRIGGER "financeiro_caixa_casa_hibrido"
BEFORE INSERT ON "financeiro_caixa"
FOR EACH ROW
WHEN ${fechado}
  OR EXISTS (SELECT 1 FROM "financeiro_caixa" x WHERE x."pdv_id" = NEW."pdv_id" AND x."hibrido_id" = NEW."hibrido_id")
BEGIN
${desvincular}  DELETE FROM "financeiro_caixa" WHERE ${fechado} AND ${mesma};
  UPDATE "financeiro_caixa" SET ${copiar} WHERE NOT (${fechado}) AND ${mesma};
  SELECT RAISE(IGNORE);
END`,
    ]);
  }
  return saida;
}

async function instalarProtecoes(ex: Executor): Promise<number> {
  if (!(await tabelaExiste('financeiro_caixa', ex))) return 0;
  const colunas = await colunasDe('financeiro_caixa', ex);
  const vendas = (await tabelaExiste('vendas', ex)) ? await colunasDe('vendas', ex) : [];
  let n = 0;
  for (const [nome, sql] of gatilhosDoCaixa(colunas, vendas.includes('caixa_id') && vendas.includes('pdv_id'))) {
    const atual = await ex.select<{ sql: string | null }>(
      "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = $1",
      [nome],
    );
    if (atual.length === 0 || colapsar(atual[0].sql ?? '') !== colapsar(sql)) {
      await ex.execute(`DROP TRIGGER IF EXISTS ${aspas(nome)}`);
      await ex.execute(sql);
    }
    n++;
  }
  return n;
}

// --- index translation --------------------------------------------------------

export const MOTIVO_EXPRESSAO = 'por expressão ou condição que o tradutor não aceita';

export interface IndiceTraduzido {
  nome: string;
  unico: boolean;
  colunas: string[];
  onde?: string;
}

export type Traducao =
  | { tipo: 'criar'; indice: IndiceTraduzido }
  | { tipo: 'ignorar' }
  | { tipo: 'pular'; motivo: string; definicao?: string };

/** Index of the parenthesis closing the one at `inicio`, or -1. */
function fechamento(texto: string, inicio: number): number {
  let nivel = 0;
  let aspasSimples = false;
  for (let i = inicio; i < texto.length; i++) {
    const c = texto[i];
    if (aspasSimples) {
      if (c === "'") aspasSimples = false;
      continue;
    }
    if (c === "'") aspasSimples = true;
    else if (c === '(') nivel++;
    else if (c === ')' && --nivel === 0) return i;
  }
  return -1;
}

interface DefinicaoLida {
  unico: boolean;
  nome: string;
  colunas: string[];
  onde?: string;
}

export function lerDefinicao(definicao: string): DefinicaoLida | null {
  const t = definicao.replace(/\s+/g, ' ').trim();
  const m = /^create (unique )?index (\S+) on (\S+) using btree \(/i.exec(t);
  if (!m) return null;
  const abre = m[0].length - 1;
  const fecha = fechamento(t, abre);
  if (fecha < 0) return null;
  const lista = t.slice(abre + 1, fecha);
  const resto = t.slice(fecha + 1).trim();
  let onde: string | undefined;
  if (resto) {
    const w = /^where (.+)$/i.exec(resto);
    if (!w) return null;
    onde = w[1].trim();
  }
  const colunas = lista.split(',').map((c) => c.trim().replace(/"/g, '').toLowerCase());
  return { unico: !!m[1], nome: m[2].replace(/"/g, ''), colunas, onde };
}

const CASTS =
  /::\s*(?:character varying|double precision|timestamp with time zone|timestamp without time zone|[a-z_]+)(?:\s*\(\s*\d+(?:\s*,\s*\d+)?\s*\))?(?:\[\])?/gi;
const TOKEN = /\s*(?:('(?:[^']|'')*')|("(?:[^"]|"")+")|(\d+(?:\.\d+)?)|(<>|!=|<=|>=|=|<|>|\(|\))|([a-z_][a-z0-9_]*)|(\S))/giy;
const PALAVRAS = new Set(['is', 'not', 'null', 'and', 'or']);

/** SQLite text of a server index condition, or null when it uses anything else. */
export function traduzirCondicao(condicao: string, colunas: string[]): string | null {
  const semCasts = condicao.replace(CASTS, '');
  const daTabela = new Set(colunas.map((c) => c.toLowerCase()));
  const saida: string[] = [];
  TOKEN.lastIndex = 0;
  let m: RegExpExecArray | null;
  while (TOKEN.lastIndex < semCasts.length && (m = TOKEN.exec(semCasts))) {
    const [, texto, citado, numero, operador, palavra, outro] = m;
    if (outro !== undefined) {
      if (outro.trim() === '') continue;
      return null;
    }
    if (texto !== undefined || numero !== undefined || operador !== undefined) saida.push((texto ?? numero ?? operador)!);
    else if (citado !== undefined) {
      if (!daTabela.has(citado.slice(1, -1).replace(/""/g, '"').toLowerCase())) return null;
      saida.push(citado);
    } else if (palavra !== undefined) {
      const p = palavra.toLowerCase();
      if (p === 'true') saida.push('1');
      else if (p === 'false') saida.push('0');
      else if (PALAVRAS.has(p) || daTabela.has(p)) saida.push(palavra);
      else return null;
    }
  }
  if (saida.length === 0) return null;
  return saida.join(' ').replace(/\( /g, '(').replace(/ \)/g, ')');
}

const mesmaLista = (a: string[], b: string[]) =>
  a.length === b.length && a.every((x, i) => x.toLowerCase() === b[i].toLowerCase());

/** Decides what to do with one server index entry of a non-hybrid table. */
export function traduzirIndice(
  tabela: string,
  entrada: IndiceDdl,
  unico: boolean,
  colunasLocais: string[],
  chave: string[] | null,
): Traducao {
  const colunas = (entrada.colunas ?? []).filter((c) => typeof c === 'string');
  let onde: string | undefined;
  let nome = entrada.nome;
  if (entrada.definicao) {
    const d = lerDefinicao(entrada.definicao);
    if (!d || !mesmaLista(d.colunas, colunas)) return { tipo: 'pular', motivo: MOTIVO_EXPRESSAO, definicao: entrada.definicao };
    if (d.onde !== undefined) {
      const traduzida = traduzirCondicao(d.onde, colunasLocais);
      if (traduzida === null) return { tipo: 'pular', motivo: MOTIVO_EXPRESSAO, definicao: entrada.definicao };
      onde = traduzida;
    }
    nome ??= d.nome;
  }
  if (colunas.length === 0) return { tipo: 'pular', motivo: 'sem colunas' };
  const locais = new Set(colunasLocais.map((c) => c.toLowerCase()));
  if (!colunas.every((c) => locais.has(c.toLowerCase()))) return { tipo: 'pular', motivo: 'coluna que a tabela local não tem' };
  if (onde === undefined && chave && mesmaLista(colunas, chave)) return { tipo: 'ignorar' };
  if (unico && mesmaLista(colunas, ['id'])) return { tipo: 'ignorar' };
  return { tipo: 'criar', indice: { nome: nome ?? `idx_${tabela}_${colunas.join('_')}`, unico, colunas, onde } };
}

export function sqlCriarIndice(tabela: string, i: IndiceTraduzido, nome = i.nome): string {
  return `CREATE ${i.unico ? 'UNIQUE ' : ''}INDEX IF NOT EXISTS ${aspas(nome)} ON ${aspas(tabela)} (${i.colunas
    .map(aspas)
    .join(', ')})${i.onde ? ` WHERE ${i.onde}` : ''}`;
}

/** The WHERE clause of a stored CREATE INDEX text (collapsed, lower case), or "". */
export function ondeArmazenado(sql: string): string {
  const t = colapsar(sql);
  const on = /\son\s+("(?:[^"]|"")+"|\S+?)\s*\(/.exec(t);
  if (!on) return '';
  const fecha = fechamento(t, on.index + on[0].length - 1);
  if (fecha < 0) return '';
  const w = /^\s*where\s+(.+)$/.exec(t.slice(fecha + 1));
  return w ? w[1].trim() : '';
}

type Resultado = 'criado' | 'recriado' | 'igual' | 'deixado';

async function aplicarIndice(ex: Executor, tabela: string, i: IndiceTraduzido): Promise<Resultado> {
  const existente = await ex.select<{ sql: string | null }>(
    "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = $1",
    [i.nome],
  );
  if (existente.length === 0) {
    await ex.execute(sqlCriarIndice(tabela, i));
    return 'criado';
  }
  const sql = existente[0].sql;
  // Indexes behind a primary key or UNIQUE constraint have no SQL of their own.
  if (sql === null || sql === undefined) return 'deixado';
  const unicoAtual = /^\s*create\s+unique\s/i.test(sql);
  const info = await ex.select<{ name: string }>(`PRAGMA index_info(${aspas(i.nome)})`);
  const colunasAtuais = info.map((c) => String(c.name ?? ''));
  if (
    unicoAtual === i.unico &&
    mesmaLista(colunasAtuais, i.colunas) &&
    ondeArmazenado(sql) === colapsar(i.onde ?? '')
  )
    return 'igual';
  // Try the new definition under a spare name first: the old index stays when it fails.
  const novo = `${i.nome}__novo`;
  await ex.execute(`DROP INDEX IF EXISTS ${aspas(novo)}`);
  await ex.execute(sqlCriarIndice(tabela, i, novo));
  await ex.execute(`DROP INDEX IF EXISTS ${aspas(novo)}`);
  await ex.execute(`DROP INDEX IF EXISTS ${aspas(i.nome)}`);
  await ex.execute(sqlCriarIndice(tabela, i));
  return 'recriado';
}

async function fasesDeIndices(ex: Executor, tabelas: TabelaDdl[], est: EstatisticasDdl): Promise<void> {
  const log = ambiente().log;
  for (const t of tabelas) {
    const entradas: Array<[IndiceDdl, boolean]> = [
      ...(t.chaves?.unique ?? []).map((e): [IndiceDdl, boolean] => [e, true]),
      ...(t.chaves?.indices ?? []).map((e): [IndiceDdl, boolean] => [e, false]),
    ];
    if (entradas.length === 0) continue;
    if (ehHibrida(t)) {
      est.indicesPulados += entradas.length;
      continue;
    }
    const colunasLocais = await colunasDe(t.item, ex);
    const chave = chaveDe(t);
    const sobras = await ex.select<{ name: string }>(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = $1 AND name LIKE '%\\_\\_novo' ESCAPE '\\'",
      [t.item],
    );
    for (const s of sobras) await ex.execute(`DROP INDEX IF EXISTS ${aspas(s.name)}`);
    for (const [entrada, unico] of entradas) {
      const tr = traduzirIndice(t.item, entrada, unico, colunasLocais, chave);
      if (tr.tipo === 'ignorar') continue;
      if (tr.tipo === 'pular') {
        est.indicesPulados++;
        est.indicesPuladosDetalhe.push(
          `${t.item}.${entrada.nome ?? '?'} (${tr.motivo}${tr.definicao ? `: ${tr.definicao}` : ''})`,
        );
        continue;
      }
      try {
        const r = await aplicarIndice(ex, t.item, tr.indice);
        if (r === 'criado') est.indicesCriados++;
        else if (r === 'recriado') est.indicesRecriados++;
      } catch (e) {
        est.indicesFalharam++;
        log.boot(`ddl/indice/${t.item}/${tr.indice.nome}`, textoDoErro(e));
      }
    }
  }
}

// --- the product lookup's indexes ------------------------------------------------

/**
 * The product lookup's own indexes and its text index (kept in step by triggers, built
 * again when a download has changed the store's size a lot). Answers false on failure.
 */
export async function manterIndicesDeProdutos(ex: Executor = bancoLocal): Promise<boolean> {
  try {
    await criarIndicesDeProdutos((sql, v) => ex.select(sql, v), (sql, v) => ex.execute(sql, v));
    return true;
  } catch (e) {
    ambiente().log.boot('ddl/indicesBusca', textoDoErro(e));
    return false;
  }
}

/**
 * Before a download: into a store without products the text index is dropped, to be built
 * once from the products afterwards (`manterIndicesDeProdutos`). Answers whether it was.
 */
export async function largarIndiceDeTextoAntesDoDownload(ex: Executor = bancoLocal): Promise<boolean> {
  try {
    return await largarIndiceDeTextoDeBaseVazia((sql, v) => ex.select(sql, v), (sql, v) => ex.execute(sql, v));
  } catch (e) {
    ambiente().log.boot('ddl/indicesBusca', textoDoErro(e));
    return false;
  }
}

// --- application ----------------------------------------------------------------

function falhaDeEsquema(log: ReturnType<typeof ambiente>['log'], oque: string, tabela: string, sql: string, e: unknown): Error {
  const texto = `${oque} de "${tabela}" falhou: ${textoDoErro(e)}\nSQL: ${sql}`;
  log.boot('ddl/sqlInvalido', texto);
  return new Error(texto);
}

function novasEstatisticas(): EstatisticasDdl {
  return {
    tabelas: 0,
    criadas: 0,
    colunasAdd: 0,
    indicesCriados: 0,
    indicesRecriados: 0,
    indicesPulados: 0,
    indicesPuladosDetalhe: [],
    indicesFalharam: 0,
    travasId: 0,
    protecoes: 0,
    semPk: [],
    semColuna: [],
    pkDivergente: [],
  };
}

export async function aplicar(
  descricao: TabelaDdl[],
  aviso: (a: AvisoDdl) => void = () => {},
  ex: Executor = bancoLocal,
): Promise<EstatisticasDdl> {
  const log = ambiente().log;
  const est = novasEstatisticas();
  const validas: TabelaDdl[] = [];
  for (const t of descricao) {
    if (!t || typeof t.item !== 'string' || !t.item) continue;
    est.tabelas++;
    const colunas = colunasUnicas(t);
    if (colunas.length === 0) {
      est.semColuna.push(t.item);
      continue;
    }
    validas.push(t);
    const chave = chaveDe(t);
    if (!chave) est.semPk.push(t.item);
    if (!(await tabelaExiste(t.item, ex))) {
      const sql = sqlCriarTabela(t);
      try {
        await ex.execute(sql);
      } catch (e) {
        throw falhaDeEsquema(log, 'CREATE TABLE', t.item, sql, e);
      }
      est.criadas++;
      continue;
    }
    const info = await ex.select<{ name: string; pk: number }>(`PRAGMA table_info(${aspas(t.item)})`);
    const locais = new Set(info.map((c) => String(c.name).toLowerCase()));
    for (const c of colunas) {
      if (locais.has(c.column_name.toLowerCase())) continue;
      const sql = `ALTER TABLE ${aspas(t.item)} ADD COLUMN ${aspas(c.column_name)} ${tipoSqlite(c.data_type ?? '')}`;
      try {
        await ex.execute(sql);
      } catch (e) {
        throw falhaDeEsquema(log, 'ADD COLUMN', t.item, sql, e);
      }
      est.colunasAdd++;
    }
    const pkLocal = info
      .filter((c) => Number(c.pk) > 0)
      .sort((a, b) => Number(a.pk) - Number(b.pk))
      .map((c) => String(c.name));
    if (!mesmaLista(pkLocal, chave ?? [])) est.pkDivergente.push(t.item);
  }

  for (const t of validas) {
    const chave = chaveDe(t);
    const temId = colunasUnicas(t).some((c) => c.column_name === 'id');
    if (!temId || (chave && mesmaLista(chave, ['id']))) continue;
    const sql = `CREATE UNIQUE INDEX IF NOT EXISTS ${aspas(`idx_local_${t.item}_id`)} ON ${aspas(t.item)} ("id")`;
    try {
      await ex.execute(sql);
    } catch (e) {
      throw falhaDeEsquema(log, 'CREATE UNIQUE INDEX', t.item, sql, e);
    }
    est.travasId++;
  }

  est.protecoes = await instalarProtecoes(ex);
  await garantirSincronizacao(ex);

  aviso('ddlIndices');
  try {
    await fasesDeIndices(ex, validas, est);
  } catch (e) {
    est.indicesFalharam++;
    log.boot('ddl/indices', textoDoErro(e));
  }
  if (!(await manterIndicesDeProdutos(ex))) est.indicesFalharam++;

  if (est.indicesPuladosDetalhe.length)
    log.boot('ddl/indicesPulados', `índices do servidor NÃO criados no PDV: ${est.indicesPuladosDetalhe.join('; ')}`);
  if (est.semColuna.length)
    log.boot('ddl/semColuna', `tabelas que o servidor mandou SEM COLUNA (não criadas): ${est.semColuna.join(', ')}`);
  if (est.semPk.length) log.boot('ddl/semPk', `tabelas sem PK: ${est.semPk.join(', ')}`);
  if (est.pkDivergente.length)
    log.boot('ddl/pkDivergente', `PK local difere do servidor (exige recriar a tabela): ${est.pkDivergente.join(', ')}`);
  return est;
}

export async function baixarFullDdl(): Promise<TabelaDdl[]> {
  const r = await ambiente().http.fetch<TabelaDdl[]>('/general/pdv/table/full-ddl', { auth: { tipo: 'sha256' } });
  if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
  if (!Array.isArray(r.data)) throw new Error('descrição das tabelas veio em formato inesperado');
  return r.data;
}

let sincronizadaNestaExecucao = false;

export const estruturaDdl = {
  baixarFullDdl,
  aplicar,
  async sincronizarEstrutura(aviso: (a: AvisoDdl) => void = () => {}): Promise<EstatisticasDdl> {
    aviso('ddlDownload');
    const descricao = await baixarFullDdl();
    aviso('ddlCriando');
    const est = await aplicar(descricao, aviso);
    sincronizadaNestaExecucao = true;
    return est;
  },
  /** Whether the schema was synchronised in this run of the page. */
  get sincronizada(): boolean {
    return sincronizadaNestaExecucao;
  },
  marcarSincronizada(v: boolean): void {
    sincronizadaNestaExecucao = v;
  },
};
