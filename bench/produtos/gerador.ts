// A generated store for the product lookup benchmarks: the terminal's product tables
// (the stand-in ERP's catalogue translated as the terminal translates it, with the
// server's indexes), filled with N products, a tenth of them with four sizes.
//
// The file is kept between runs when `manter` is given: a second run with the same
// size opens it again instead of generating it anew.
import { createRequire } from 'node:module';
import { existsSync, rmSync } from 'node:fs';
import { TABELAS } from '../../standins/erp/src/schema';
import { criarTabelas } from '../../webui/src/selling/produtos/__testes__/fixtura';
import { digitoGtin } from '../../webui/src/selling/produtos/leituraCodigo';

const exigir = createRequire(new URL('../../webui/package.json', import.meta.url));
export const Database = exigir('better-sqlite3') as typeof import('better-sqlite3');
export type Banco = import('better-sqlite3').Database;

export const NOMES = ['ARROZ', 'FEIJAO', 'MACARRAO', 'OLEO', 'ACUCAR', 'CAFE', 'FARINHA', 'MOLHO', 'SARDINHA', 'BISCOITO', 'LEITE', 'REFRIGERANTE', 'SUCO', 'AGUA', 'CERVEJA', 'DETERGENTE', 'SABAO', 'AMACIANTE', 'SHAMPOO', 'SABONETE', 'CAMISETA', 'CAMISA', 'CALCA', 'BLUSA', 'BERMUDA', 'VESTIDO', 'TENIS', 'SANDALIA', 'BOTA', 'BOLSA', 'CINTO', 'BONE'];
export const ADJ = ['TIPO 1', 'INTEGRAL', 'LIGHT', 'ZERO', 'TRADICIONAL', 'GOLA V', 'SLIM', 'BASICA', 'ESTAMPADA', 'LISA', 'AZUL', 'PRETO', 'BRANCO', 'VERDE', 'CINZA', 'PREMIUM', 'FAMILIA', 'KIDS'];
export const MARCAS = ['NATIVA', 'BOM DIA', 'SUL FRESCO', 'CAMPO VERDE', 'PRIMAVERA', 'URBAN STYLE', 'PASSO FIRME', 'CASA LIMPA', 'VIDA PURA', 'ESTRELA'];
const TAMANHOS = ['P', 'M', 'G', 'GG'];

/** The terminal context of the generated store. */
export const TERMINAL = { empresaId: 1, armazenamentoId: 1, tabelaId: 1, tabelaAtacadoId: 2 };

/** A small deterministic generator, so that every run sees the same store and the same searches. */
export function sorteio(semente: number) {
  let s = semente >>> 0;
  const aleatorio = () => {
    s = (s * 1103515245 + 12345) >>> 0;
    return s / 2 ** 32;
  };
  return { aleatorio, escolher: <T>(l: readonly T[]) => l[Math.floor(aleatorio() * l.length)] };
}

const VERSAO = 2;

/** The store's size when the file holds a complete generated store of this version, else null. */
function tamanhoGerado(db: Banco): number | null {
  try {
    const r = db.prepare('SELECT produtos, versao FROM bench_loja').get() as { produtos: number; versao: number } | undefined;
    return r && r.versao === VERSAO ? r.produtos : null;
  } catch {
    return null;
  }
}

/** The server's indexes, as the terminal's schema builder creates them (expression indexes skipped). */
export function criarIndicesDoServidor(db: Banco): void {
  for (const t of TABELAS)
    for (const i of t.indices) {
      if (i.expressao || i.colunas.length === 0) continue;
      const onde = i.onde ? ` WHERE ${i.onde.replace(/::text/g, '').replace(/\btrue\b/g, '1')}` : '';
      db.exec(`CREATE ${i.unico ? 'UNIQUE ' : ''}INDEX IF NOT EXISTS "${i.nome}" ON "${t.nome}" (${i.colunas.map((c) => `"${c}"`).join(', ')})${onde}`);
    }
}

/**
 * Opens (or generates) a store of `n` products in `caminho`. Products: descriptions made of a
 * name, an adjective, a brand and the id (one in twenty in mixed case), a price in the
 * retail and wholesale tables, stock in the store's location; every tenth product has four
 * sizes with their own codes and stock; some have purchase orders, shelf lives, campaigns.
 */
export function abrirLoja(caminho: string, n: number, log: (s: string) => void = () => {}): { db: Banco; gerada: boolean } {
  if (existsSync(caminho)) {
    const db = new Database(caminho);
    if (tamanhoGerado(db) === n) return { db, gerada: false };
    db.close();
    for (const f of [caminho, `${caminho}-wal`, `${caminho}-shm`]) rmSync(f, { force: true });
  }
  const db = new Database(caminho);
  db.pragma('journal_mode = WAL');
  gerar(db, n, log);
  return { db, gerada: true };
}

function gerar(db: Banco, N: number, log: (s: string) => void): void {
  const { aleatorio, escolher } = sorteio(20260310);
  criarTabelas(db);
  criarIndicesDoServidor(db);
  const ins = (sql: string) => db.prepare(sql);
  const pInsert = ins(`INSERT INTO produtos (id, descricao, referencia, gtin, codigo_anterior, tipo_produto, grupo_id, marca_id, unidade_id, ncm_id, origemmercadoria,
    clube_desconto, cashback, cashback_permitido, ignorar_campanhas, requisitar_referencia, permitido_venda, vida_util, ativo) VALUES (?, ?, ?, ?, ?, 'P', 1, ?, 1, ?, 0, ?, '0', 1, 0, 0, 1, 0, ?)`);
  const peInsert = ins('INSERT INTO produtos_empresa (id, produto_id, empresa_id, preco_custo_id, ativo) VALUES (?, ?, 1, ?, 1)');
  const pcInsert = ins('INSERT INTO produtos_preco_custo (id, produto_id, empresa_id, custo_markup) VALUES (?, ?, 1, ?)');
  const pvInsert = ins('INSERT INTO produtos_preco_venda (id, produtos_empresa_id, produto_id, tabela_id, valor, permitir_desconto, acima_de, valor_acima, clube, ativo) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, 1)');
  const esInsert = ins('INSERT INTO produtos_estoque (id, produto_id, armazenamento_id, saldo_gerencial, saldo_contabil) VALUES (?, ?, 1, ?, ?)');
  const gInsert = ins('INSERT INTO produtos_gradeamento (id, produto_id, grade_item1_id, grade_item2_id, gtin, gtin_grade, ativo) VALUES (?, ?, ?, NULL, ?, ?, 1)');
  const egInsert = ins('INSERT INTO produtos_estoque_grade (id, produto_id, grade_id, armazenamento_id, saldo_gerencial, saldo_contabil) VALUES (?, ?, ?, 1, ?, ?)');
  const piInsert = ins('INSERT INTO promocao_itens (id, promocao_id, produto_id, grade_id, ativo) VALUES (?, ?, ?, NULL, 1)');
  const pciInsert = ins("INSERT INTO pedido_compra_itens (id, pedido_compra_id, produto_id, grade_id, quantidade, status) VALUES (?, ?, ?, NULL, '10', 'aberto')");
  const vuInsert = ins('INSERT INTO produtos_vida_util (id, produto_id, dias, ativo) VALUES (?, ?, 90, 1)');
  db.transaction(() => {
    db.exec(`INSERT INTO empresa (id, regime_id, parametros_fiscal_id, ativo) VALUES (1, 3, 1, 1);
      INSERT INTO parametros_fiscal (id, empresa_id, regime_id, csosn, cst_icms, aliq_icms, cst_pis, aliq_pis, cst_cofins, aliq_cofins, cst_ipi, aliq_ipi, cfop_estadual, cfop_interestadual)
        VALUES (1, 1, 3, '102', '00', '18', '01', '1.65', '01', '7.6', '53', '0', '5102', '6102');
      INSERT INTO parametros_venda (id, empresa_id, codigo_balanca, cashback_ativo, cashback_aliquota) VALUES (1, 1, '2CCCCCPPPPPPD', 1, '2');
      INSERT INTO coi (id, operacao, destino_operacao, aplicar_coi, ativo) VALUES (1, 'venda', 'interna', 0, 1);
      INSERT INTO tabela_preco (id, empresa_id, descricao, ativo) VALUES (1, 1, 'VAREJO', 1), (2, 1, 'ATACADO', 1);
      INSERT INTO produtos_armazenamento (id, empresa_id, descricao, ativo) VALUES (1, 1, 'LOJA', 1);
      INSERT INTO produtos_unidades (id, sigla, tipovalor, ativo) VALUES (1, 'UN', 'I', 1);
      INSERT INTO produtos_grades_itens (id, descricao, ativo) VALUES (1, 'P', 1), (2, 'M', 1), (3, 'G', 1), (4, 'GG', 1);`);
    MARCAS.forEach((m, i) => db.prepare('INSERT INTO produtos_marcas (id, descricao, ativo) VALUES (?, ?, 1)').run(i + 1, m));
    for (let r = 0; r < 200; r++)
      db.prepare('INSERT INTO regra_ncm (id, ncm, regra, unica, ativo) VALUES (?, ?, ?, 1, 1)').run(
        r + 1,
        String(22030000 + r),
        JSON.stringify({ icms_cst: '60', icms_st_mva: '70', icms_st_icms_uf_destino: '25', cfop_interno: '5405' }),
      );
    const hoje = new Date().toISOString().slice(0, 10);
    for (let c = 1; c <= 20; c++) {
      const dados = { versao: 2, beneficio: 'preco', regra: c % 2 ? { tipo: 'percentual', percentual: 10 } : { tipo: 'leve_pague', pares: [{ leve: 3, pague: 2 }] }, vigencia: { tipo: 'sem_fim', inicio: hoje }, abrangencia: { tipo: 'itens' } };
      db.prepare('INSERT INTO promocao (id, descricao, versao, dados, ativo) VALUES (?, ?, 2, ?, 1)').run(c, `CAMPANHA ${c}`, JSON.stringify(dados));
      db.prepare('INSERT INTO promocao_tabelas (id, promocao_id, tabela_id, ativo) VALUES (?, ?, 1, 1)').run(c, c);
      db.prepare('INSERT INTO promocao_empresas (id, promocao_id, empresa_id, ativo) VALUES (?, ?, 1, 1)').run(c, c);
    }
    for (let pc = 1; pc <= 500; pc++) db.prepare("INSERT INTO pedido_compra (id, empresa_id, status) VALUES (?, 1, ?)").run(pc, pc % 3 ? 'aberto' : 'recebido');
  })();
  let g = 1;
  let pv = 1;
  let pi = 1;
  let pci = 1;
  let vu = 1;
  const lote = 20_000;
  for (let inicio = 1; inicio <= N; inicio += lote) {
    db.transaction(() => {
      for (let id = inicio; id < Math.min(inicio + lote, N + 1); id++) {
        let descricao = `${escolher(NOMES)} ${escolher(ADJ)} ${escolher(MARCAS)} ${id}`;
        if (id % 20 === 7) descricao = descricao.toLowerCase().replace(/(^|\s)\S/g, (c) => c.toUpperCase());
        const variacoes = id % 10 === 0;
        const corpo = `789${String(id).padStart(9, '0')}`;
        const ncm = id % 50 === 0 ? String(22030000 + (id % 200)) : '21069090';
        pInsert.run(id, descricao, variacoes ? `REF-${id}` : null, variacoes ? null : corpo + digitoGtin(corpo), id % 7 === 0 ? `A${id}` : null, 1 + (id % MARCAS.length), ncm, id % 9 === 0 ? 1 : 0, id % 97 === 0 ? 0 : 1);
        peInsert.run(id, id, id);
        const valor = (1 + aleatorio() * 300).toFixed(2);
        pcInsert.run(id, id, (Number(valor) * 0.6).toFixed(7));
        // one product in 61 has no price in the retail table, one in 83 no stock row
        if (id % 61 !== 0)
          pvInsert.run(pv++, id, id, 1, valor, id % 23 === 0 ? '6' : null, id % 23 === 0 ? (Number(valor) * 0.92).toFixed(7) : null, id % 9 === 0 ? (Number(valor) * 0.9).toFixed(7) : null);
        pvInsert.run(pv++, id, id, 2, (Number(valor) * 0.9).toFixed(7), null, null, null);
        if (id % 83 !== 0 || variacoes) esInsert.run(id, id, String(Math.floor(aleatorio() * 100)), '10');
        if (variacoes)
          for (let t = 0; t < TAMANHOS.length; t++) {
            const gc = `780${String(g).padStart(9, '0')}`;
            const gtin = gc + digitoGtin(gc);
            gInsert.run(g, id, t + 1, gtin, gtin);
            egInsert.run(g, id, g, String(Math.floor(aleatorio() * 10)), '5');
            g++;
          }
        if (id % 20 === 0) piInsert.run(pi++, 1 + ((id / 20) % 20), id);
        if (id % 25 === 3) pciInsert.run(pci++, 1 + (id % 500), id);
        if (id % 40 === 11) vuInsert.run(vu++, id);
      }
    })();
    log(`\rgerando produtos: ${Math.min(inicio + lote - 1, N)} / ${N}`);
  }
  log('\n');
  // No ANALYZE: the terminal never runs it, so the planner works without statistics here too.
  db.exec(`CREATE TABLE bench_loja (produtos INTEGER, versao INTEGER); INSERT INTO bench_loja VALUES (${N}, ${VERSAO})`);
}
