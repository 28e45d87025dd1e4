// The crediário panel (instalments by the customer's credit file, the booklet's dates and
// amounts) and the intention panel of a quote or an agreed payment.
import { useEffect, useMemo, useState } from 'react';
import { Alert, Group, NumberInput, Radio, SegmentedControl, Select, Stack, Table, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { CampoData, CampoTotal } from '../../shell/campos';
import { dec } from '../../domain/decimais';
import { formatarTotal } from '../../domain/numeros';
import {
  limiteDeVezes,
  percentualDescontoOperador,
  valorDoLancamento,
  MEIOS_BOLETO,
  type FormaIntencao,
  type ParcelaCrediario,
  type Problema,
} from '../../domain/pagamentos';
import {
  avaliarOpcoes,
  diaDeVencimento,
  editarValorDaParcela,
  editarVencimentoDaParcela,
  maiorOpcao,
  montarParcelas,
  problemaDasParcelas,
  vencimentos,
} from '../../domain/parcelas';
import type { FichaDoCliente } from './consultas';
import { Mensagem, problemaDe, Rodape, useEnterLanca, type PropsPainel } from './Paineis';

// --- intention ----------------------------------------------------------------------

const FORMAS: FormaIntencao[] = ['dinheiro', 'pix', 'credito', 'debito', 'cheque', 'vale', 'crediario'];

export function PainelIntencao(p: PropsPainel & { ficha: FichaDoCliente | null }) {
  const { t } = useTranslation();
  const [forma, setForma] = useState<FormaIntencao>('dinheiro');
  const [valor, setValor] = useState<string | null>(p.saldo.falta);
  const [vezes, setVezes] = useState<number | string>(1);
  const [erro, setErro] = useState<string | null>(null);
  const limite = limiteDeVezes(forma, { maiorOpcaoCartao: maiorOpcao(p.preparo.opcoesCartao), maxParcelasCliente: p.ficha?.maxParcelas ?? null, maiorOpcaoPrazo900: p.preparo.maiorOpcao900 });
  const comVezes = forma === 'credito' || forma === 'cheque';
  const lancar = () => {
    const v = valorDoLancamento(valor);
    if (!v) return p.voltar();
    const n = comVezes ? Number(vezes) : 1;
    if (!Number.isInteger(n) || n < 1 || (limite !== null && n > limite)) return setErro(t('fechamento.intencao.vezesInvalidas', { maximo: limite ?? '∞' }));
    p.adicionar({ tipo: 'intencao', valor: v, forma, parcelas: n });
  };
  const ref = useEnterLanca(lancar);
  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if ((e.target as HTMLElement).tagName === 'INPUT') return;
      const n = Number(e.key);
      if (n >= 1 && n <= FORMAS.length) setForma(FORMAS[n - 1]);
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, []);
  return (
    <Stack ref={ref} data-testid="painel-intencao">
      <Radio.Group label={t('fechamento.intencao.forma')} value={forma} onChange={(v) => setForma(v as FormaIntencao)}>
        <Group gap="xs" mt={4}>
          {FORMAS.map((f, i) => (
            <Radio key={f} value={f} label={`${i + 1} ${t(`fechamento.intencao.formas.${f}`)}`} data-testid={`forma-${f}`} />
          ))}
        </Group>
      </Radio.Group>
      <CampoTotal label={t('fechamento.painel.valor')} value={valor} onChange={setValor} data-testid="campo-valor" />
      {comVezes && <NumberInput label={t('fechamento.intencao.vezes')} min={1} max={limite ?? undefined} value={vezes} onChange={setVezes} allowDecimal={false} />}
      <Mensagem p={erro} />
      <Rodape lancar={lancar} voltar={p.voltar} />
    </Stack>
  );
}

// --- crediário ----------------------------------------------------------------------

export function PainelCrediario(p: PropsPainel & { ficha: FichaDoCliente | null; descontoFechamento: string }) {
  const { t } = useTranslation();
  const { preparo } = p;
  const moeda = preparo.moeda;
  const [prazoId, setPrazoId] = useState<string | null>(preparo.prazos[0] ? String(preparo.prazos[0].id) : null);
  const prazo = preparo.prazos.find((x) => String(x.id) === prazoId) ?? null;
  const [financiado, setFinanciado] = useState<string | null>(p.saldo.falta);
  const pct = percentualDescontoOperador(preparo.linhas, p.descontoFechamento);
  const opcoes = useMemo(() => (prazo ? avaliarOpcoes(prazo, financiado ?? '0', { maxParcelasCliente: p.ficha?.maxParcelas ?? null, percentualDesconto: pct, moeda }) : []), [prazo, financiado, p.ficha, pct, moeda]);
  const [n, setN] = useState<number | null>(null);
  const meios = prazo ? (p.ficha && p.ficha.meios.length ? prazo.meios.filter((m) => p.ficha!.meios.includes(m)) : prazo.meios) : [];
  const [meio, setMeio] = useState<number | null>(null);
  const meioEfetivo = meio !== null && meios.includes(meio) ? meio : (meios[0] ?? null);
  const contasBoleto = meioEfetivo === 2 ? preparo.boletos.filter((b) => !b.digital) : meioEfetivo === 18 ? preparo.boletos.filter((b) => b.digital) : [];
  const [boleto, setBoleto] = useState<string | null>(null);
  const boletoEfetivo = contasBoleto.length === 1 ? String(contasBoleto[0].id) : boleto;
  const sugestao = prazo && prazo.tipoVencimento === 'dias' ? diaDeVencimento(prazo, p.ficha?.diaVencimento ?? null) : null;
  const [dia, setDia] = useState<number | null>(null);
  const diaEfetivo = dia ?? sugestao?.dia ?? null;
  const [parcelas, setParcelas] = useState<ParcelaCrediario[]>([]);
  const [erro, setErro] = useState<Problema | string | null>(null);
  const opcao = opcoes.find((o) => o.parcela === n) ?? null;
  const minima = prazo?.opcoes.find((o) => o.parcela === n)?.parcelaMinima ?? '0';

  useEffect(() => {
    if (!prazo || !opcao || !financiado) return setParcelas([]);
    const datas = vencimentos(prazo, p.hoje, opcao.parcela, diaEfetivo);
    setParcelas(datas.length === opcao.parcela ? montarParcelas(financiado, datas) : []);
  }, [prazoId, n, financiado, diaEfetivo]);

  const probParcelas = parcelas.length ? problemaDasParcelas(parcelas, financiado ?? '0', minima, moeda) : null;
  const lancar = () => {
    if (!prazo) return;
    if (!opcao) return setErro(t('fechamento.crediario.escolhaOpcao'));
    if (opcao.impedimento) return setErro(opcao.impedimento);
    if (meioEfetivo === null) return setErro(t('fechamento.crediario.escolhaMeio'));
    if ((MEIOS_BOLETO as readonly number[]).includes(meioEfetivo) && !boletoEfetivo) return setErro(t('fechamento.erros.boletoSemConta'));
    if (parcelas.length === 0) return setErro(t('fechamento.crediario.escolhaDia'));
    if (probParcelas) return setErro(probParcelas);
    const v = valorDoLancamento(financiado);
    if (!v) return p.voltar();
    p.adicionar({
      tipo: 'crediario',
      valor: v,
      prazoId: prazo.id,
      condicao: prazo.descricao,
      parcelas,
      meioPagamentoId: meioEfetivo,
      boletoConfiguracaoId: boletoEfetivo ? Number(boletoEfetivo) : null,
      entradaMinima: opcao.entradaMinima,
      tetoDesconto: opcao.tetoDesconto,
    });
  };
  if (preparo.prazos.length === 0) return <Mensagem p={t('fechamento.crediario.semCondicao')} />;
  return (
    <Stack gap="xs" data-testid="painel-crediario">
      <Select label={t('fechamento.crediario.condicao')} value={prazoId} onChange={(v) => { setPrazoId(v); setN(null); }} data={preparo.prazos.map((x) => ({ value: String(x.id), label: x.descricao }))} data-testid="campo-prazo" />
      <CampoTotal label={t('fechamento.crediario.financiado')} value={financiado} onChange={setFinanciado} data-testid="campo-valor" />
      <Radio.Group label={t('fechamento.crediario.opcoes')} value={n === null ? null : String(n)} onChange={(v) => setN(Number(v))}>
        <Stack gap={2} mt={4}>
          {opcoes.map((o) => (
            <Radio
              key={o.parcela}
              value={String(o.parcela)}
              data-testid={`opcao-${o.parcela}`}
              label={
                <span>
                  {o.parcela}x {formatarTotal(o.valorParcela, moeda)}
                  {dec(o.entradaMinima).gt(0) && ` · ${t('fechamento.crediario.entrada', { valor: formatarTotal(o.entradaMinima, moeda) })}`}
                  {o.impedimento && <Text span c="red" size="xs"> — {t(o.impedimento.chave, { defaultValue: o.impedimento.mensagem, ...(o.impedimento.valores ?? {}) })}</Text>}
                </span>
              }
            />
          ))}
        </Stack>
      </Radio.Group>
      {opcao && dec(opcao.entradaMinima).gt(0) && <Alert color="yellow">{t('fechamento.crediario.entradaMinima', { valor: formatarTotal(opcao.entradaMinima, moeda) })}</Alert>}
      {meios.length > 1 && (
        <Select label={t('fechamento.crediario.meio')} value={meioEfetivo === null ? null : String(meioEfetivo)} onChange={(v) => setMeio(v ? Number(v) : null)} data={meios.map((m) => ({ value: String(m), label: t(`fechamento.crediario.meios.${m}`, { defaultValue: String(m) }) }))} />
      )}
      {contasBoleto.length > 1 && (
        <Select label={meioEfetivo === 18 ? t('fechamento.crediario.contaBoletoDigital') : t('fechamento.crediario.contaBoleto')} value={boletoEfetivo} onChange={setBoleto} data={contasBoleto.map((b) => ({ value: String(b.id), label: b.descricao }))} />
      )}
      {prazo?.tipoVencimento === 'dias' && (
        <>
          <Text size="sm" c="dimmed">
            {sugestao?.origem === 'ficha' ? t('fechamento.crediario.diaDaFicha', { dia: sugestao.dia }) : sugestao?.origem === 'escolher' ? t('fechamento.crediario.semDiaNaFicha') : ''}
          </Text>
          {prazo.dias.length > 1 && (
            <SegmentedControl value={diaEfetivo === null ? '' : String(diaEfetivo)} onChange={(v) => setDia(Number(v))} data={prazo.dias.map((d) => ({ value: String(d), label: String(d) }))} />
          )}
        </>
      )}
      {parcelas.length > 0 && (
        <Table data-testid="tabela-parcelas">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>#</Table.Th>
              <Table.Th>{t('fechamento.crediario.vencimento')}</Table.Th>
              <Table.Th>{preparo.podeEditarValorParcela ? t('fechamento.crediario.editarValores') : t('fechamento.painel.valor')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {parcelas.map((x, i) => (
              <Table.Tr key={x.parcela}>
                <Table.Td>{x.parcela}</Table.Td>
                <Table.Td>
                  {prazo?.tipoVencimento === 'intervalos' && preparo.podeEditarVencimento ? (
                    <CampoData
                      value={x.vencimento}
                      somentePassado={false}
                      onChange={(d) => {
                        try {
                          setParcelas(editarVencimentoDaParcela(parcelas, i, d, p.hoje));
                        } catch (e) {
                          setErro(problemaDe(e));
                        }
                      }}
                    />
                  ) : (
                    <Text size="sm" title={prazo?.tipoVencimento === 'dias' ? t('fechamento.crediario.diaFixo', { dia: diaEfetivo ?? '' }) : undefined}>
                      {x.vencimento.split('-').reverse().join('/')}
                    </Text>
                  )}
                </Table.Td>
                <Table.Td>
                  {preparo.podeEditarValorParcela ? (
                    <CampoTotal
                      value={x.valor}
                      onChange={(v) => {
                        if (v === null) return;
                        try {
                          setParcelas(editarValorDaParcela(parcelas, i, v, financiado ?? '0'));
                          setErro(null);
                        } catch (e) {
                          setErro(problemaDe(e));
                        }
                      }}
                    />
                  ) : (
                    formatarTotal(x.valor, moeda)
                  )}
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
      {parcelas.length > 0 && (
        <Text size="sm" c={probParcelas ? 'red' : 'green'}>
          {probParcelas ? t(probParcelas.chave, { defaultValue: probParcelas.mensagem, ...(probParcelas.valores ?? {}) }) : t('fechamento.crediario.fecham', { total: formatarTotal(financiado ?? '0', moeda) })}
        </Text>
      )}
      <Mensagem p={erro} />
      <Rodape lancar={lancar} voltar={p.voltar} />
    </Stack>
  );
}
