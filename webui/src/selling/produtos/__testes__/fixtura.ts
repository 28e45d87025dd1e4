// A small local database shaped like the terminal's copy of the ERP tables: the
// stand-in ERP's catalogue gives the tables and columns (types translated as the
// terminal translates them), rows are a handful of products made for the cases.
import Database from 'better-sqlite3';
import { TABELAS, tipoSqlite } from '../../../../../standins/erp/src/schema';
import { digitoGtin } from '../leituraCodigo';
import type { Selecionar } from '../busca';

export type Banco = Database.Database;

const q = (n: string) => `"${n.replace(/"/g, '""')}"`;

/** Creates the named tables (all catalogue tables when none are named). */
export function criarTabelas(db: Banco, nomes?: string[]): void {
  for (const t of TABELAS) {
    if (nomes && !nomes.includes(t.nome)) continue;
    const hibrida = t.colunas.some(([c]) => c === 'hibrido_id');
    const chave = hibrida ? 'hibrido_id' : 'id';
    const cols = t.colunas.map(([c, tipo]) => {
      const tp = tipoSqlite(tipo);
      if (c !== chave) return `  ${q(c)} ${tp}`;
      return hibrida ? `  ${q(c)} INTEGER PRIMARY KEY AUTOINCREMENT` : `  ${q(c)} ${tp} PRIMARY KEY`;
    });
    db.exec(`CREATE TABLE IF NOT EXISTS ${q(t.nome)} (\n${cols.join(',\n')}\n)`);
  }
}

/** `select(sql, valores)` with `$1…` parameters, as the SQL plugin offers it. */
export function selecionarDe(db: Banco): Selecionar & { consultas: string[] } {
  const consultas: string[] = [];
  const f = async (sql: string, valores: unknown[] = []) => {
    consultas.push(sql);
    const usados = new Set([...sql.matchAll(/\$(\d+)/g)].map((m) => Number(m[1])));
    const params: Record<string, unknown> = {};
    for (const n of usados) {
      const v = valores[n - 1];
      params[String(n)] = typeof v === 'boolean' ? (v ? 1 : 0) : (v ?? null);
    }
    return db.prepare(sql).all(params) as Record<string, unknown>[];
  };
  return Object.assign(f, { consultas });
}

export function executarDe(db: Banco) {
  return async (sql: string, valores: unknown[] = []) => {
    const params: Record<string, unknown> = {};
    valores.forEach((v, i) => (params[String(i + 1)] = v));
    return db.prepare(sql).run(params);
  };
}

export function inserir(db: Banco, tabela: string, linha: Record<string, unknown>): void {
  const nomes = Object.keys(linha);
  const valores = nomes.map((n) => {
    const v = linha[n];
    if (typeof v === 'boolean') return v ? 1 : 0;
    if (v !== null && typeof v === 'object') return JSON.stringify(v);
    return v ?? null;
  });
  db.prepare(`INSERT INTO ${q(tabela)} (${nomes.map(q).join(', ')}) VALUES (${nomes.map(() => '?').join(', ')})`).run(...valores);
}

export const ean13 = (corpo12: string) => corpo12 + digitoGtin(corpo12);

export const GTIN_ARROZ = ean13('789459900001');
export const GTIN_CAMISA = ean13('789459900003'); // shared by every variation of the shirt
export const GTIN_CAMISA_M = ean13('789460000002');
export const GTIN_INATIVO = ean13('789459900004');
export const GTIN_FORA = ean13('789459900005');
export const EMPRESA = 1;
export const VAREJO = 1;
export const ATACADO = 2;
export const LOJA = 1;

/** The products of the lookup cases. */
export function popular(db: Banco, hoje: string): void {
  const ins = (t: string, l: Record<string, unknown>) => inserir(db, t, l);
  ins('empresa', { id: EMPRESA, fantasia: 'LOJA', regime_id: 3, parametros_fiscal_id: 1, ativo: 1 });
  ins('parametros_fiscal', { id: 1, empresa_id: EMPRESA, regime_id: 3, csosn: '102', cst_icms: '000', aliq_icms: '18', cst_pis: '01', aliq_pis: '1.65', cst_cofins: '01', aliq_cofins: '7.6', cst_ipi: '53', aliq_ipi: '0', cfop_estadual: '5102', cfop_interestadual: '6102' });
  ins('parametros_venda', { id: 1, empresa_id: EMPRESA, codigo_balanca: ' 2ccccCPPPPPPD ', cashback_ativo: 1, cashback_aliquota: '2.00' });
  ins('coi', { id: 1, descricao: 'VENDA', operacao: 'venda', destino_operacao: 'interna', aplicar_coi: 0, ativo: 1 });
  ins('regra_ncm', { id: 1, ncm: '22030000', regra: { icms_cst: '060', csosn: '500', icms_aliq: '0', cfop_interno: '5405', icms_st_mva: '70', icms_st_icms_uf_destino: '25' }, unica: 1, ativo: 1 });
  ins('regra_ncm', { id: 2, ncm: '22030000', regra: { icms_cst: '010' }, unica: 0, ativo: 1 });
  ins('tabela_preco', { id: VAREJO, empresa_id: EMPRESA, descricao: 'VAREJO', ativo: 1 });
  ins('tabela_preco', { id: ATACADO, empresa_id: EMPRESA, descricao: 'ATACADO', ativo: 1 });
  ins('produtos_armazenamento', { id: LOJA, empresa_id: EMPRESA, descricao: 'LOJA CENTRO', ativo: 1 });
  ins('produtos_unidades', { id: 1, sigla: 'UN', tipovalor: 'I', ativo: 1 });
  ins('produtos_unidades', { id: 2, sigla: 'KG', tipovalor: 'F', ativo: 1 });
  ins('produtos_marcas', { id: 1, descricao: 'NATIVA', ativo: 1 });
  ins('produtos_grupos', { id: 1, descricao: 'MERCEARIA', ativo: 1 });
  ['P', 'M', 'G', '38', '42', 'AZUL'].forEach((d, i) => ins('produtos_grades_itens', { id: i + 1, descricao: d, ativo: 1 }));

  let pe = 1;
  let pv = 1;
  const produto = (p: Record<string, unknown>, precos: Record<number, string | null>, saldo: string | null = '10') => {
    ins('produtos', { ativo: 1, permitido_venda: 1, tipo_produto: 'P', unidade_id: 1, marca_id: 1, grupo_id: 1, cashback_permitido: 1, ...p });
    const peId = pe++;
    ins('produtos_empresa', { id: peId, produto_id: p.id, empresa_id: EMPRESA, preco_custo_id: Number(p.id) * 10, ativo: 1 });
    ins('produtos_preco_custo', { id: Number(p.id) * 10, produto_id: p.id, empresa_id: EMPRESA, custo_markup: '4.5' });
    for (const [tab, valor] of Object.entries(precos))
      if (valor !== null) ins('produtos_preco_venda', { id: pv++, produtos_empresa_id: peId, produto_id: p.id, tabela_id: Number(tab), valor, permitir_desconto: 1, ativo: 1 });
    if (saldo !== null) ins('produtos_estoque', { id: Number(p.id), produto_id: p.id, armazenamento_id: LOJA, saldo_gerencial: saldo, saldo_contabil: saldo });
  };
  produto({ id: 1, descricao: 'ARROZ TIPO 1 5KG NATIVA', gtin: GTIN_ARROZ, ncm_id: '10063021', origemmercadoria: 0, cashback: '0' }, { [VAREJO]: '25.9000000', [ATACADO]: '23.5' });
  produto({ id: 12345, descricao: 'BANANA CATURRA KG', unidade_id: 2, balanca: 1, ncm_id: '08039000' }, { [VAREJO]: '5.99' });
  produto({ id: 3, descricao: 'CAMISA GOLA AZUL', gtin: GTIN_CAMISA, referencia: 'REF-3', ncm_id: '61091000' }, { [VAREJO]: '79.9' }, null);
  produto({ id: 4, descricao: 'PRODUTO INATIVO', gtin: GTIN_INATIVO, ativo: 0 }, { [VAREJO]: '1' });
  produto({ id: 5, descricao: 'SO PARA E-COMMERCE', gtin: GTIN_FORA, permitido_venda: 0 }, { [VAREJO]: '1' });
  produto({ id: 6, descricao: 'QUEIJO SEM PRECO KG', unidade_id: 2 }, { [VAREJO]: null });
  produto({ id: 123, descricao: 'CAMISA AZUL LISA', codigo_anterior: 'X9' }, { [VAREJO]: '49.9' });
  produto({ id: 124, descricao: 'CERVEJA PILSEN LATA', codigo_anterior: '0123', ncm_id: '22030000', clube_desconto: 1 }, { [VAREJO]: '4.5' });
  db.prepare("UPDATE produtos_preco_venda SET clube = '3.99', cashback = '5' WHERE produto_id = 124").run();
  // The shirt's variations: G, P, M (M with its own code), 38 inactive.
  const variacoes: Array<[number, number, string | null, number]> = [
    [31, 3, null, 1],
    [32, 1, null, 1],
    [33, 2, GTIN_CAMISA_M, 1],
    [34, 4, null, 0],
  ];
  for (const [id, item1, gtin, ativo] of variacoes) {
    ins('produtos_gradeamento', { id, produto_id: 3, grade_item1_id: item1, grade_item2_id: 6, gtin, gtin_grade: gtin, ativo });
    ins('produtos_estoque_grade', { id, produto_id: 3, grade_id: id, armazenamento_id: LOJA, saldo_gerencial: id === 32 ? '0' : '4', saldo_contabil: '4' });
  }

  // Campaigns: 10 % on the rice (table 1), an inactive one, one of the wholesale table,
  // a whole-store cashback that leaves the beer out.
  const sempre = { tipo: 'sem_fim', inicio: hoje };
  const campanha = (id: number, dados: Record<string, unknown>, tabela: number, ativo = 1, itens: number[] = []) => {
    ins('promocao', { id, descricao: `CAMPANHA ${id}`, versao: 2, dados: { versao: 2, beneficio: 'preco', vigencia: sempre, ...dados }, ativo });
    ins('promocao_tabelas', { id, promocao_id: id, tabela_id: tabela, ativo: 1 });
    ins('promocao_empresas', { id, promocao_id: id, empresa_id: EMPRESA, ativo: 1 });
    itens.forEach((p, i) => ins('promocao_itens', { id: id * 100 + i, promocao_id: id, produto_id: p, grade_id: null, ativo: 1 }));
  };
  campanha(1, { regra: { tipo: 'percentual', percentual: 10 } }, VAREJO, 1, [1]);
  campanha(2, { regra: { tipo: 'percentual', percentual: 50 } }, VAREJO, 0, [1]);
  campanha(3, { regra: { tipo: 'percentual', percentual: 30 } }, ATACADO, 1, [1]);
  campanha(4, { regra: { tipo: 'percentual', percentual: 3 }, beneficio: 'cashback', abrangencia: { tipo: 'exceto' } }, VAREJO, 1, [124]);
}

export function novoBanco(hoje: string): Banco {
  const db = new Database(':memory:');
  criarTabelas(db);
  popular(db, hoje);
  return db;
}
