// The register's thermal documents: the movement receipt (withdrawal or deposit) and
// the closing receipt built from the server's summary.
import { conferir, tempoAberto } from '../../domain/caixa';
import { centro, faixa, par, separador, type Bloco, type DocumentoImpresso } from '../../domain/escpos';
import { formatarNumero, formatarTotal } from '../../domain/numeros';
import { t } from '../../i18n';
import { dataHoraBr } from '../recibos/formatos';
import { assinatura, blocoTitulo, cabecalhoEmpresa, observacao, parPessoa, rodape, type EmpresaRecibo } from '../recibos/pecas';
import type { Movimento, ResumoDoCaixa } from './servidor';

const real = (v: string) => formatarTotal(v);

export interface DadosMovimentoRecibo {
  movimento: Movimento;
  empresa: EmpresaRecibo | null;
  /** The related person's code and name as the operator chose it. */
  pessoa: { codigo: number | null; nome: string };
  /** Defaults to the logged-in user. */
  operador?: string | null;
  colunas: number;
}

export function reciboMovimento(d: DadosMovimentoRecibo): DocumentoImpresso {
  const m = d.movimento;
  const sangria = m.tipo === 'sangria';
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(d.empresa, d.colunas),
    ...blocoTitulo(t(sangria ? 'cashierMov.recibo.tituloSangria' : 'cashierMov.recibo.tituloSuprimento')),
    par(t('cashierMov.recibo.documento'), t('cashierMov.recibo.numero', { id: m.id })),
    par(t('cashierMov.recibo.dataHora'), dataHoraBr(m.data || new Date())),
    par(t('cashierMov.recibo.caixa'), `#${m.caixaId}`),
  ];
  const operador = (d.operador ?? m.operador ?? '').trim();
  if (operador) blocos.push(par(t('cashierMov.recibo.operador'), operador));
  blocos.push(parPessoa(t('cashierMov.recibo.responsavel'), { codigo: d.pessoa.codigo, nome: d.pessoa.nome || m.pessoaNome }, d.colunas, true));
  blocos.push(separador('─'), par(t('cashierMov.recibo.valor'), real(m.valor), true));
  blocos.push(...observacao(m.obs));
  blocos.push(...assinatura(t('cashierMov.recibo.assinaturaResponsavel'), d.colunas), ...assinatura(t('cashierMov.recibo.assinaturaOperador'), d.colunas));
  blocos.push(separador('─'), ...rodape());
  return { titulo: `${sangria ? 'sangria' : 'suprimento'} ${m.id}`, blocos };
}

/** The difference line: "CONFERE" with an empty label, or FALTA/SOBRA in large print. */
function diferenca(esperado: string, informado: string): Bloco {
  const c = conferir(esperado, informado);
  if (c.situacao === 'confere') return par('', t('fechamento.recibo.confere'), true);
  return par(t(c.situacao === 'falta' ? 'fechamento.recibo.falta' : 'fechamento.recibo.sobra'), real(c.diferenca), 'grande');
}

const ehZero = (v: string) => Number(v) === 0;

export function reciboFechamento(r: ResumoDoCaixa, empresa: EmpresaRecibo | null, colunas: number): DocumentoImpresso {
  const situacao = r.status === 'F' ? (r.conferido ? 'conferido' : 'fechadoNaoConferido') : 'emAberto';
  const blocos: Bloco[] = [
    ...cabecalhoEmpresa(empresa, colunas),
    ...blocoTitulo(t('fechamento.recibo.titulo'), {
      subtitulo: t('fechamento.recibo.subtitulo', { id: r.id }) + t(`fechamento.recibo.situacao.${situacao}`),
      semAviso: true,
    }),
  ];
  if (r.origem.nome) blocos.push(par(t(r.origem.tipo === 'pdv' ? 'fechamento.recibo.pdv' : 'fechamento.recibo.caixa'), r.origem.nome));
  if (r.operador) blocos.push(par(t('fechamento.recibo.operador'), r.operador));
  if (r.loja) blocos.push(par(t('fechamento.recibo.loja'), r.loja));
  if (r.dataAbertura) blocos.push(par(t('fechamento.recibo.abertura'), dataHoraBr(r.dataAbertura)));
  if (r.dataFechamento) blocos.push(par(t('fechamento.recibo.fechamento'), dataHoraBr(r.dataFechamento)));
  const tempo = tempoAberto(r.dataAbertura, r.dataFechamento);
  if (tempo) blocos.push(par(t('fechamento.recibo.tempoAberto'), tempo));

  const d = r.dinheiro;
  blocos.push(
    faixa(t('fechamento.recibo.dinheiro')),
    par(t('fechamento.recibo.saldoAbertura'), real(d.abertura)),
    par(t('fechamento.recibo.vendasVista'), real(d.vendas)),
    par(t('fechamento.recibo.recebimentosVista'), real(d.recebimentos)),
    par(t('fechamento.recibo.suprimentos'), real(d.suprimentos)),
    par(t('fechamento.recibo.sangrias'), `- ${real(d.sangrias)}`),
    separador('─'),
    par(t('fechamento.recibo.esperado'), real(d.esperado)),
    par(t('fechamento.recibo.informado'), real(d.informado)),
    diferenca(d.esperado, d.informado),
  );

  if (r.moedas.length > 1) {
    blocos.push(faixa(t('fechamento.recibo.porMoeda')));
    for (const m of r.moedas) {
      blocos.push({ tipo: 'texto', texto: m.padrao ? `${m.descricao}${t('fechamento.recibo.padrao')}` : m.descricao, destaque: false });
      if (!m.padrao && m.valorMoeda !== null)
        blocos.push(centro(t('fechamento.recibo.cambioMoeda', { simbolo: m.simbolo, valor: formatarNumero(m.valorMoeda, 2), cambio: formatarNumero(m.cambio, 0, 7) })));
      blocos.push(par(t('fechamento.recibo.esperado'), real(m.esperado)), par(t('fechamento.recibo.informado'), real(m.informado)), diferenca(m.esperado, m.informado));
    }
  }

  if (!ehZero(r.tef.total)) {
    blocos.push(
      faixa(t('fechamento.recibo.tef')),
      par(t('fechamento.recibo.tefCredito'), real(r.tef.credito)),
      par(t('fechamento.recibo.tefDebito'), real(r.tef.debito)),
      par(t('fechamento.recibo.tefPix'), real(r.tef.pix)),
    );
    if (!ehZero(r.tef.outros)) blocos.push(par(t('fechamento.recibo.tefOutros'), real(r.tef.outros)));
    blocos.push(par(t('fechamento.recibo.tefTotal'), real(r.tef.total), true), centro(t('fechamento.recibo.tefNota')));
  }

  if (r.formas.length > 0) {
    blocos.push(faixa(t('fechamento.recibo.outrasFormas')));
    for (const f of r.formas) {
      if (ehZero(f.esperado) && ehZero(f.informado)) {
        blocos.push(par(f.rotulo, t('fechamento.recibo.semMovimento')));
        continue;
      }
      const rotulo = ehZero(f.tef) ? f.rotulo : `${f.rotulo}${t('fechamento.recibo.comTef', { valor: real(f.tef) })}`;
      const pos = f.pos ? t('fechamento.recibo.pos') : '';
      blocos.push(
        par(rotulo, '', true),
        par(`${t('fechamento.recibo.esperado')}${pos}`, real(f.esperado)),
        par(`${t('fechamento.recibo.informado')}${pos}`, real(f.informado)),
        diferenca(f.esperado, f.informado),
      );
    }
  }

  const secao = (titulo: string, texto: string) => {
    const linhas = texto.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
    if (linhas.length === 0) return;
    blocos.push(separador('─'), centro(titulo), ...linhas.map((l): Bloco => ({ tipo: 'texto', texto: l })));
  };
  secao(t('fechamento.recibo.obsCaixa'), r.infCaixa);
  secao(t('fechamento.recibo.obsConferencia'), r.infConferencia);
  blocos.push(separador('─'), ...rodape());
  return { titulo: `fechamento caixa ${r.id}`, blocos };
}
