// The liability and debt acknowledgement printed when a conditional is closed with
// pieces still with the customer: the pending pieces, the customer's contact and the
// return deadline go to the crediário papers, which print it when the terminal asks.
import { dec } from '../../domain/decimais';
import { daCondicional, type DesfechoCondicional } from '../../selling/recibos/papeisCrediario';
import type { ContatoDoCliente } from './recibo';
import { pendentes, textoDaGrade, type Condicional } from './regras';

export function imprimirConfissaoDaCondicional(c: Condicional, contato: ContatoDoCliente | null): Promise<DesfechoCondicional> {
  return daCondicional(
    {
      numero: c.id,
      data: c.data_emissao,
      cliente: { nome: c.n_cliente, documento: c.cpf_cnpj, telefone: contato?.fone ?? null, codigo: c.cliente_id, endereco: contato?.endereco ?? null },
      pecas: pendentes(c).map((i) => ({
        codigo: i.produto_id,
        descricao: `${i.descricao}${textoDaGrade(i)}`,
        quantidade: i.quantidade,
        valorUnitario: i.valor_final,
        total: dec(i.quantidade).mul(i.valor_final).toFixed(2),
      })),
      dataLimite: c.data_limite_conclusao,
      empresaId: c.empresa_id,
    },
    {},
  );
}
