// A small server description with the tables the data layer itself touches.
import type { TabelaDdl } from '../estruturaDdl';

const cols = (s: string) =>
  s.split(/\s+/).map((p) => {
    const [column_name, t] = p.split(':');
    return { column_name, data_type: t === 'i' ? 'integer' : t === 'bo' ? 'boolean' : t === 'n' ? 'numeric(14,2)' : 'character varying' };
  });

export const DESCRICAO_MINIMA: TabelaDdl[] = [
  { item: 'pdv', ddl: cols('id:i empresa_id:i token status first_sinc:bo apelido'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'empresa', ddl: cols('id:i nomeresumido logo_arquivo_id:i'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'produtos', ddl: cols('id:i descricao'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'produtos_imagem', ddl: cols('id:i produto_id:i arquivo_id:i filename sequencia:i url grade_item_id:i ativo:bo'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'vendas', ddl: cols('hibrido_id:i id:i pdv_uuid pdv_id:i caixa_id:i total:n status'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'venda_itens', ddl: cols('hibrido_id:i id:i pdv_uuid hibrido_venda_id:i venda_id:i produto_id:i'), chaves: { pk: { colunas: ['id'] } } },
  { item: 'financeiro_caixa', ddl: cols('hibrido_id:i id:i pdv_uuid pdv_id:i status saldo_fechamento:n'), chaves: { pk: { colunas: ['id'] } } },
];
