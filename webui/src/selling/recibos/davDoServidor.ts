// A sale's printable data as the server lays it out (the sale view's JSON), turned into
// the record the terminal prints its DAV from.
import { dec, r2, r7, texto } from '../../domain/decimais';
import type { DadosVendaRecibo, PagamentoRecibo } from './cupomVenda';

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const arr = (v: unknown): Obj[] => (Array.isArray(v) ? v.map(obj) : []);
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const valor = (v: unknown) => texto(r2(dec(txt(v) || '0')));

const TIPO_DA_FORMA: Record<string, string> = {
  dinheiro: 'efetivo',
  pix: 'pix',
  'cartão crédito': 'credito',
  'cartão débito': 'debito',
  cheque: 'cheque',
  'vale-crédito': 'vale',
  'vale-presente': 'vale_presente',
  crediário: 'crediario',
};

function pagamento(p: Obj): PagamentoRecibo {
  const forma = txt(p.forma);
  return { tipo: txt(p.tipo) || TIPO_DA_FORMA[forma.toLowerCase()] || forma, complemento: txt(p.complemento) || null, valor: valor(p.valor) };
}

export function davDoServidor(bruto: unknown): DadosVendaRecibo {
  const d = obj(bruto);
  const cliente = obj(d.cliente);
  const tot = obj(d.totais);
  const troco = dec(txt(d.troco) || '0');
  const pagamentos = arr(d.pagamentos).map(pagamento);
  if (troco.gt(0) && !pagamentos.some((p) => p.tipo === 'troco')) pagamentos.push({ tipo: 'troco', complemento: null, valor: texto(r2(troco)) });
  const vendedor = typeof d.vendedor === 'object' ? txt(obj(d.vendedor).nome) : txt(d.vendedor);
  return {
    tipo: d.orcamento === true ? 'orcamento' : 'dav',
    documento: txt(d.documento),
    serie: txt(d.serie) || null,
    serieId: null,
    emissao: txt(d.data_emissao).replace(' ', 'T'),
    validade: txt(d.orcamento_validade) || null,
    vendedor: vendedor ? { nome: vendedor } : null,
    cliente: txt(cliente.nome) ? { codigo: (cliente.id as number | string | null) ?? null, nome: txt(cliente.nome), cpfCnpj: txt(cliente.cpf_cnpj) || null } : null,
    itens: arr(d.itens).map((i) => {
      const quantidade = txt(i.quantidade) || '1';
      const total = valor(i.subtotal);
      return {
        produtoId: txt(i.codigo),
        descricao: txt(i.descricao),
        quantidade,
        unidade: txt(i.unidade) || null,
        valorUnitario: texto(r7(dec(txt(i.valor_unitario) || '0'))),
        valorFinal: dec(quantidade).gt(0) ? texto(r7(dec(total).div(dec(quantidade)))) : total,
        desconto: valor(i.desconto),
        total,
      };
    }),
    totais: {
      produtos: valor(tot.total_produtos),
      desconto: valor(tot.desconto),
      frete: valor(tot.frete),
      acrescimo: valor(tot.outras_despesas),
      icmsSt: valor(tot.total_icms_st),
      total: valor(tot.total_nota),
      entrada: '0',
    },
    pagamentos: d.orcamento === true ? [] : pagamentos,
    observacao: txt(d.dados_adicionais) || null,
  };
}
