// A local database shaped like the stand-in ERP's catalogue, with one terminal, an
// open register and open sales to close. Shared by the service tests and the bench.
import { bancoLocal } from '../../../data';
import { aplicar } from '../../../data/estruturaDdl';
import type { TabelaDdl } from '../../../data/estruturaDdl';
import { fullDdl } from '../../../../../standins/erp/src/schema';

export async function criarEsquema(): Promise<void> {
  await aplicar(fullDdl() as TabelaDdl[]);
}

const j = JSON.stringify;

export async function semearLoja(o: { operaCaixa?: boolean } = {}): Promise<void> {
  const x = (sql: string, v: unknown[] = []) => bancoLocal.execute(sql, v);
  await x(
    `INSERT INTO pdv (id, empresa_id, token, status, layout, conta_corrente_id, active_checkout, gaveta_automatica, participa_sorteio, perguntar_presente, coid_saida_id, tef_id, tef)
     VALUES (3, 1, 'TOK', 'A', 'pdv', 1, $1, 0, 0, 0, 1, NULL, NULL)`,
    [o.operaCaixa === false ? 0 : 1],
  );
  await x(`INSERT INTO empresa (id, empresa, pais, moeda_padrao_id, regime_id, parametros_fiscal_id) VALUES (1, 'LOJA', 1058, 1, 1, 1)`);
  await x(`INSERT INTO moeda (id, descricao, simbolo, transacoes, ativo) VALUES (1, 'REAL', 'R$', '[]', 1)`);
  await x(`INSERT INTO parametros_venda (id, empresa_id, bloquear_vencidos_apos) VALUES (1, 1, 5)`);
  await x(`INSERT INTO serie_fiscal (id, empresa_id, pdv_id, modelo_documento_id, serie, ultimo_documento, ativo) VALUES (7, 1, 3, 3, '1', 41, 1), (8, 1, 3, 4, '2', 0, 1)`);
  await x(`INSERT INTO pix (id, empresa_id, descricao, conta_corrente_id, ativo) VALUES (2, 1, 'PIX SICOOB', 2, 1)`);
  await x(`INSERT INTO bandeira_cartao (id, descricao, tipo, ativo) VALUES (1, 'VISA', 'ambos', 1)`);
  await x(
    `INSERT INTO prazo_pagamento (id, descricao, ativo, showvendas, prioridade, desdobramento, dados) VALUES (1, 'A VISTA', 1, 1, 10, $1, '{"versao":2,"tipo_forma":"avista"}'), (2, 'CREDIARIO 30/60/90', 1, 1, 5, NULL, $2)`,
    [
      j([1, 2, 3].map((n) => ({ parcela: n, valor_minimo: 0, teto_desconto: 10 }))),
      j({ versao: 2, tipo_forma: 'crediario', tipo_vencimento: 'intervalos', intervalos: [30, 60, 90], meio_pagamentos: [{ id: 51, ativo: true }], desdobramento: [1, 2, 3].map((n) => ({ parcela: n, parcela_minima: 10 })) }),
    ],
  );
  await x(`INSERT INTO pessoas (id, nome, cpf_cnpj, programa_cashback, ativo) VALUES (25, 'MARIA SOUZA', '12345678909', 1, 1)`);
  await x(`INSERT INTO crediario_cliente (id, pessoa_id, status, limite, limite_disponivel, dia_vencimento, valor_vencido, dias_vencido, dados, ativo) VALUES (1, 25, 'liberado', '1000.00', '900.00', 10, '0', 0, $1, 1)`, [
    j({ meios_pagamento: [1, 3, 51], max_parcelas: 6 }),
  ]);
  if (o.operaCaixa !== false) await x(`INSERT INTO financeiro_caixa (hibrido_id, pdv_id, operador_id, status, saldo_abertura) VALUES (5, 3, 2, 'A', '100.00')`);
}

/** An open sale with lines of the given totals (unit = total, quantity 1). */
export async function criarVenda(totais: string[], o: { cliente?: number; serie?: number; documento?: number } = {}): Promise<number> {
  const r = await bancoLocal.execute(
    `INSERT INTO vendas (pdv_uuid, status, empresa_id, pdv_id, caixa_id, operador_id, vendedor_id, cliente_id, serie_id, documento, tabela_id, tabela_preco_id, canal_venda_id, dados)
     VALUES (NULL, 'andamento', 1, 3, 5, 2, -1, $1, $2, $3, 1, 1, 1, '{}')`,
    [o.cliente ?? 1, o.serie ?? 7, o.documento ?? 42],
  );
  const id = r.lastInsertId;
  let seq = 0;
  for (const t of totais) {
    seq++;
    await bancoLocal.execute(
      `INSERT INTO venda_itens (pdv_uuid, hibrido_venda_id, pdv_id, empresa_id, sequencia, produto_id, descricao, quantidade, valor_unitario, valor_final, vl_produtos, sub_desconto, promocional, dados, status, custo_unitario)
       VALUES (NULL, $1, 3, 1, $2, $3, $4, '1', $5, $5, $5, '0', 0, '{}', 'andamento', '1.00')`,
      [id, seq, 100 + seq, `PRODUTO ${seq}`, t],
    );
  }
  return id;
}
