// The thermal payment receipt of a settlement: who paid, the titles it settled with what
// each got, the payment forms, the total paid and what stays pending.
import { dec, type Dec } from '../../domain/decimais';
import { centro, espaco, par, separador, texto, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { formatarTotal } from '../../domain/numeros';
import { encargosDe } from '../../domain/titulos';
import { t } from '../../i18n';
import { dataBr, formatarCpfCnpj } from '../../selling/recibos/formatos';
import { assinatura, blocoTitulo, cabecalhoEmpresa, parPessoa, rodape, type EmpresaRecibo } from '../../selling/recibos/pecas';
import { listaDe, type Obj } from './servidor';

const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());
const num = (v: unknown): Dec => {
  try {
    return txt(v) ? dec(txt(v)) : dec(0);
  } catch {
    return dec(0);
  }
};
const dinheiro = (d: Dec) => formatarTotal(d.toFixed(2));

/** A payment form's name: its text, else its kind, else "Pagamento". */
export function nomeDaForma(l: Obj): string {
  return txt(l.complemento) || txt(l.tipo_liquidacao) || t('titulo.comprovante.pagamento');
}

export function comprovanteDePagamento(b: Obj, c: { empresa: EmpresaRecibo | null; colunas: number }): DocumentoImpresso {
  const k = (x: string, o?: Record<string, unknown>) => t(`titulo.comprovante.${x}`, o);
  const titulos = listaDe(b.titulos);
  const formas = listaDe(b.liquidacoes);
  const blocos: Bloco[] = [...cabecalhoEmpresa(c.empresa, c.colunas), ...blocoTitulo(k('titulo')), centro(k('protocolo', { id: txt(b.id) }), true), separador('─')];
  const dados: Array<[string, string]> = [
    [k('dataPagamento'), dataBr(txt(b.data_quitacao) || null)],
    [k('compensacao'), dataBr(txt(b.data_compensacao) || null)],
    [k('conta'), txt(b.n_conta_corrente)],
    [k('unidade'), txt(b.n_unidade)],
    [k('operador'), txt(b.n_usuario)],
    [k('sessaoCaixa'), txt(b.caixa_id) ? `#${txt(b.caixa_id)}` : ''],
  ];
  for (const [rotulo, valor] of dados) if (valor) blocos.push(par(rotulo, valor));
  blocos.push(separador('─'), parPessoa(k('pessoa'), { nome: txt(b.n_pessoa) || '—' }, c.colunas, true));
  if (txt(b.cpf_cnpj)) blocos.push(par(k('cpfCnpj'), formatarCpfCnpj(txt(b.cpf_cnpj)), true));
  blocos.push(separador('─'));

  let encargos = dec(0);
  let original = dec(0);
  let pendente = dec(0);
  if (titulos.length > 0) {
    blocos.push(centro(k('titulosLiquidados')), espaco(1));
    // A title's line names the payment form when the settlement had only one.
    const formaUnica = formas.filter((l) => num(l.valor).gt(0)).length === 1 ? nomeDaForma(formas.find((l) => num(l.valor).gt(0))!) : '';
    for (const ti of titulos) {
      const valor = num(txt(ti.valor_original) ? ti.valor_original : ti.valor);
      original = original.plus(valor);
      encargos = encargos.plus(encargosDe(ti)).minus(num(ti.valor_desconto));
      pendente = pendente.plus(num(ti.valor_pendente));
      const parcela = txt(ti.parcela) && txt(ti.parcela_de) ? ` — ${txt(ti.parcela)}/${txt(ti.parcela_de)}` : '';
      blocos.push(
        texto(`${txt(ti.documento) || '—'}${parcela}`, 'esquerda', true),
        par(k('vencimento', { data: dataBr(txt(ti.vencimento) || null) }), txt(ti.n_forma_pagamento) || formaUnica),
        par(k('original', { valor: dinheiro(valor) }), k('pago', { valor: dinheiro(num(ti.valor_pago)) })),
        separador('─'),
      );
    }
  }
  if (!encargos.isZero()) blocos.push(par(k('jurosMulta'), dinheiro(encargos), true));
  blocos.push(par(k('totalAPagar'), dinheiro(original.plus(encargos)), true), separador('─'), centro(k('formas')));
  let pago = dec(0);
  for (const l of formas) {
    pago = pago.plus(num(l.valor));
    blocos.push(par(nomeDaForma(l), dinheiro(num(l.valor))));
  }
  blocos.push(separador('═'), par(k('totalPago'), dinheiro(pago), true));
  if (pendente.gt(0)) blocos.push(par(k('saldoPendente'), dinheiro(pendente), true));
  blocos.push(...assinatura(k('assinatura'), c.colunas), separador('─'), ...rodape());
  return { titulo: `comprovante pagamento ${txt(b.id)}`, blocos };
}
