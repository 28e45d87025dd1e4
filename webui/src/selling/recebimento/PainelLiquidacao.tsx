// "Liquidação — {customer}": the means that pay the chosen amount. Six kinds in two
// columns; choosing one opens a pending entry for what is still missing; the entries
// may exceed the total (the change closes the list). "Concluir" (F6) posts the payment.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Alert, Button, Divider, Group, Kbd, Modal, Radio, Select, SimpleGrid, Stack, Switch, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { erpApi, rotasApi } from '../../api';
import { estadoDoVale } from '../../domain/pagamentos';
import { formatarNumero, formatarTotal } from '../../domain/numeros';
import { FORMAS, paraAMoeda, paraAMoedaDaEmpresa, problemaDaEntrada, saldoDaLiquidacao, type EntradaDeLiquidacao, type FormaDeLiquidacao } from '../../domain/recebimento';
import { aviso } from '../../shell/avisos';
import { CampoData, CampoTotal } from '../../shell/campos';
import { useConfigMoeda } from '../../shell/campos/configMoeda';
import { logUi } from '../../shell/log';
import { conferirClienteParaCredito } from '../fechamento/servico';
import { lerBancos, lerBandeiras, lerContasPix, type BancoCheque, type Bandeira, type ContaPix } from '../fechamento/consultas';
import { lerTabelaDeCambio, type TabelaDeCambio } from '../venda/cambio';
import { hojeIso } from './servico';

export interface ResultadoDaLiquidacao {
  entradas: EntradaDeLiquidacao[];
  trocoContraVale: boolean;
  moedaEmpresaId: number | null;
}

type Apoio = { contas: ContaPix[]; bandeiras: Bandeira[]; bancos: BancoCheque[]; cambio: TabelaDeCambio };
const APOIO_VAZIO: Apoio = { contas: [], bandeiras: [], bancos: [], cambio: { base: null, moedas: [] } };

async function lerApoio(empresaId: number): Promise<Apoio> {
  const [contas, bandeiras, bancos, cambio] = await Promise.all([
    lerContasPix(empresaId).catch(() => []),
    lerBandeiras().catch(() => []),
    lerBancos().catch(() => []),
    // without the exchange table only the company currency is offered
    lerTabelaDeCambio().catch((): TabelaDeCambio => ({ base: null, moedas: [] })),
  ]);
  return { contas, bandeiras, bancos, cambio };
}

export function PainelLiquidacao(p: {
  cliente: { id: number; nome: string };
  total: string;
  empresaId: number;
  concluir: (r: ResultadoDaLiquidacao) => Promise<string | null>;
  onFechar: () => void;
}) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const [apoio, setApoio] = useState<Apoio>(APOIO_VAZIO);
  const [entradas, setEntradas] = useState<EntradaDeLiquidacao[]>([]);
  const [pendente, setPendente] = useState<EntradaDeLiquidacao | null>(null);
  const [valePessoa, setValePessoa] = useState<string | null>(null);
  const [contraVale, setContraVale] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const pendenteRef = useRef(pendente);
  pendenteRef.current = pendente;
  const botoes = useRef<Array<HTMLButtonElement | null>>([]);
  const campoValor = useRef<HTMLInputElement | null>(null);
  const formularioRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    void lerApoio(p.empresaId).then(setApoio);
  }, [p.empresaId]);

  const saldo = saldoDaLiquidacao(p.total, entradas);
  const falta = Math.max(0, Number(saldo.restante)).toFixed(2);
  const moedas = apoio.cambio.moedas;
  const estrangeira = pendente?.forma === 'efetivo' && pendente.moeda_id ? (moedas.find((m) => m.moeda_id === pendente.moeda_id) ?? null) : null;

  const atualizar = (m: Partial<EntradaDeLiquidacao>) => {
    const novo = { ...(pendenteRef.current as EntradaDeLiquidacao), ...m };
    pendenteRef.current = novo;
    setPendente(novo);
    setErro(null);
  };

  const escolher = async (forma: FormaDeLiquidacao) => {
    setErro(null);
    if (forma === 'cheque') {
      const problema = await conferirClienteParaCredito('cheque', p.cliente.id);
      if (problema) {
        aviso.erro(t(problema.chave, { defaultValue: problema.mensagem }));
        return;
      }
    }
    const base: EntradaDeLiquidacao = { forma, valor: forma === 'vale' ? '0' : falta };
    if (forma === 'efetivo') Object.assign(base, { moeda_id: apoio.cambio.base?.id ?? null, cambio_rate: '1', moeda_operacao: '/' });
    if (forma === 'pix' && apoio.contas.length === 1) Object.assign(base, { pix_id: apoio.contas[0].id, pix_descricao: apoio.contas[0].descricao });
    if (forma === 'credito') base.parcelas = 1;
    if (forma === 'cheque') Object.assign(base, { cheque_vencimento: hojeIso(), cheque_emitente: p.cliente.nome });
    setValePessoa(null);
    pendenteRef.current = base;
    setPendente(base);
    // the first thing to fill: the PIX key when none is chosen yet, else the amount; the keys
    // are drawn a moment later on a busy machine, so they are waited for a little
    const querChave = forma === 'pix' && !base.pix_id;
    const focar = (tentativas: number) => {
      const radio = querChave ? formularioRef.current?.querySelector<HTMLInputElement>('input[type=radio]') : null;
      if (querChave && !radio && tentativas > 0) return void setTimeout(() => focar(tentativas - 1), 50);
      (radio ?? campoValor.current)?.focus();
    };
    setTimeout(() => focar(20), 50);
  };

  const buscarVale = async () => {
    const e = pendenteRef.current;
    const codigo = (e?.vale_codigo ?? '').trim();
    if (!e || !codigo) return setErro(t('recebimento.liquidacao.erros.valeNaoEncontrado'));
    const r = await erpApi.get<Record<string, unknown>>(rotasApi.FINANCE.VOUCHER_CREDIT_BY_CODE(codigo));
    if (r.error) return setErro(r.statusCode === 404 ? t('recebimento.liquidacao.erros.valeNaoEncontrado') : r.msg || t('recebimento.erros.generico'));
    const d = r.data ?? {};
    const id = Number(d.id);
    if (!Number.isInteger(id) || id <= 0) return setErro(t('recebimento.liquidacao.erros.valeNaoEncontrado'));
    const estado = estadoDoVale(d);
    const recusa =
      estado === 'U' ? 'valeUtilizado' : estado === 'C' ? 'valeCancelado' : estado === 'B' ? 'valeBloqueado' : estado !== 'P' || entradas.some((x) => x.vale_id === id) ? 'valeNestaLiquidacao' : null;
    if (recusa) return setErro(t(`recebimento.liquidacao.erros.${recusa}`));
    const pessoa = String(d.n_pessoa ?? '').trim();
    setValePessoa(pessoa);
    atualizar({ vale_id: id, valor: String(d.valor ?? '0'), vale_origem: d.origem ?? null, vale_pessoa: pessoa || null });
  };

  const adicionar = () => {
    const e = pendenteRef.current;
    if (!e) return;
    if (e.forma === 'vale' && !e.vale_id && e.vale_codigo?.trim()) return void buscarVale();
    const problema = problemaDaEntrada(e);
    if (problema) return setErro(t(problema.chave, { defaultValue: problema.mensagem }));
    let final = e;
    if (e.forma === 'efetivo' && estrangeira) {
      const simboloEmpresa = moeda.simbolo;
      final = {
        ...e,
        texto: t('recebimento.liquidacao.textoEstrangeiro', {
          moeda: estrangeira.descricao,
          valor: `${estrangeira.simbolo} ${formatarNumero(e.valor_efetivo ?? '0', 2)}`,
          taxa: `${simboloEmpresa} ${formatarNumero(estrangeira.cambio, 2, 7)}`,
        }),
      };
    }
    setEntradas((l) => [...l, final]);
    setPendente(null);
    pendenteRef.current = null;
    setValePessoa(null);
    // at once: the form that held the focus is about to go
    botoes.current[0]?.focus();
  };

  const concluir = async () => {
    if (!saldo.podeConcluir || ocupado) return;
    setOcupado(true);
    setErro(null);
    try {
      const falha = await p.concluir({ entradas, trocoContraVale: !!saldo.troco && contraVale, moedaEmpresaId: apoio.cambio.base?.id ?? null });
      if (falha) setErro(falha);
    } catch (e) {
      void logUi.general('recebimento.concluir', e);
      setErro(t('recebimento.erros.generico'));
    } finally {
      setOcupado(false);
    }
  };

  const teclaDoPainel = (e: KeyboardEvent) => {
    if (e.key === 'F6') {
      e.preventDefault();
      e.stopPropagation();
      void concluir();
    }
  };
  const teclaDoFormulario = (e: KeyboardEvent) => {
    const alvo = e.target as HTMLElement;
    if (e.key !== 'Enter' || alvo.getAttribute('role') === 'combobox' || alvo.tagName === 'BUTTON') return;
    e.preventDefault();
    e.stopPropagation();
    setTimeout(adicionar, 0);
  };
  const teclaDoBotao = (i: number) => (e: KeyboardEvent) => {
    const passo = { ArrowDown: 2, ArrowUp: -2, ArrowRight: 1, ArrowLeft: -1 }[e.key];
    if (!passo) return;
    e.preventDefault();
    botoes.current[Math.max(0, Math.min(FORMAS.length - 1, i + passo))]?.focus();
  };

  const tabelaCambio = useMemo(
    () =>
      moedas.map((m) => ({
        m,
        total: paraAMoeda(p.total, m.operacao, m.cambio),
        falta: paraAMoeda(falta, m.operacao, m.cambio),
      })),
    [moedas, p.total, falta],
  );

  const campoDoValor = (extra: Record<string, unknown> = {}) => (
    <CampoTotal ref={campoValor} label={t('recebimento.liquidacao.valor')} value={pendente?.valor ?? null} onChange={(v) => atualizar({ valor: v ?? '0' })} data-testid="liquidacao-valor" {...extra} />
  );

  const formulario = () => {
    if (!pendente) return null;
    const texto = (k: keyof EntradaDeLiquidacao, rotulo: string, testid?: string) => (
      <TextInput label={rotulo} value={String(pendente[k] ?? '')} onChange={(e) => atualizar({ [k]: e.currentTarget.value })} data-testid={testid} />
    );
    switch (pendente.forma) {
      case 'efetivo':
        return (
          <>
            {moedas.length > 0 && (
              <Select
                label={t('recebimento.liquidacao.moeda')}
                value={String(pendente.moeda_id ?? apoio.cambio.base?.id ?? '')}
                allowDeselect={false}
                data={[
                  { value: String(apoio.cambio.base?.id ?? ''), label: apoio.cambio.base?.descricao ?? moeda.simbolo },
                  ...moedas.map((m) => ({ value: String(m.moeda_id), label: `${m.descricao} (${m.simbolo})` })),
                ]}
                onChange={(v) => {
                  const m = moedas.find((x) => String(x.moeda_id) === v);
                  if (!m) return atualizar({ moeda_id: apoio.cambio.base?.id ?? null, cambio_rate: '1', moeda_operacao: '/', valor_efetivo: null, moeda_simbolo: null, moeda_descricao: null });
                  const efetivo = paraAMoeda(falta, m.operacao, m.cambio);
                  atualizar({ moeda_id: m.moeda_id, cambio_rate: m.cambio, moeda_operacao: m.operacao, moeda_simbolo: m.simbolo, moeda_descricao: m.descricao, valor_efetivo: efetivo, valor: paraAMoedaDaEmpresa(efetivo, m.operacao, m.cambio) ?? '0' });
                }}
                data-testid="liquidacao-moeda"
              />
            )}
            {estrangeira ? (
              <>
                <CampoTotal
                  ref={campoValor}
                  label={t('recebimento.liquidacao.valorNaMoeda', { simbolo: estrangeira.simbolo })}
                  simbolo={estrangeira.simbolo}
                  value={pendente.valor_efetivo ?? null}
                  onChange={(v) => atualizar({ valor_efetivo: v, valor: paraAMoedaDaEmpresa(v, estrangeira.operacao, estrangeira.cambio) ?? '0' })}
                  data-testid="liquidacao-valor-efetivo"
                />
                <Text size="sm">{formatarTotal(pendente.valor)}</Text>
              </>
            ) : (
              campoDoValor()
            )}
            {moedas.length > 0 && (
              <Table data-testid="liquidacao-cambio">
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>{t('recebimento.liquidacao.moeda')}</Table.Th>
                    <Table.Th>{t('recebimento.liquidacao.cambioTotal')}</Table.Th>
                    <Table.Th>{t('recebimento.liquidacao.cambioFalta')}</Table.Th>
                    <Table.Th>{t('recebimento.liquidacao.cambio')}</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {tabelaCambio.map(({ m, total, falta: f }) => (
                    <Table.Tr key={m.moeda_id}>
                      <Table.Td>{`${m.descricao} (${m.simbolo})`}</Table.Td>
                      <Table.Td>{formatarNumero(total ?? '0', 2)}</Table.Td>
                      <Table.Td>{formatarNumero(f ?? '0', 2)}</Table.Td>
                      <Table.Td>{`${m.operacao === '/' ? '×' : '÷'} ${formatarNumero(m.cambio, 2, 7)}`}</Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            )}
          </>
        );
      case 'pix':
        return (
          <>
            {apoio.contas.length === 0 && <Alert color="yellow">{t('recebimento.liquidacao.semChavePix')}</Alert>}
            <Radio.Group
              label={t('recebimento.liquidacao.chavePix')}
              value={pendente.pix_id ? String(pendente.pix_id) : null}
              onChange={(v) => {
                const c = apoio.contas.find((x) => String(x.id) === v);
                atualizar({ pix_id: c?.id ?? null, pix_descricao: c?.descricao ?? null });
              }}
              data-testid="liquidacao-pix"
            >
              <Stack gap={4} mt={4}>
                {apoio.contas.map((c) => (
                  <Radio key={c.id} value={String(c.id)} label={c.descricao} />
                ))}
              </Stack>
            </Radio.Group>
            {campoDoValor()}
          </>
        );
      case 'credito':
      case 'debito': {
        const bandeiras = apoio.bandeiras.filter((b) => (pendente.forma === 'credito' ? b.credito : b.debito));
        return (
          <>
            <Select
              label={t('recebimento.liquidacao.bandeira')}
              value={pendente.cartao_bandeira_id ? String(pendente.cartao_bandeira_id) : null}
              data={bandeiras.map((b) => ({ value: String(b.id), label: b.descricao }))}
              onChange={(v) => {
                const b = bandeiras.find((x) => String(x.id) === v);
                atualizar({ cartao_bandeira_id: b?.id ?? null, n_cartao_bandeira: b?.descricao ?? null });
              }}
              data-testid="liquidacao-bandeira"
            />
            <Group grow>
              {pendente.forma === 'credito' && (
                <TextInput
                  label={t('recebimento.liquidacao.parcelas')}
                  inputMode="numeric"
                  value={String(pendente.parcelas ?? '')}
                  onChange={(e) => atualizar({ parcelas: Number(e.currentTarget.value.replace(/\D/g, '')) || null })}
                  data-testid="liquidacao-parcelas"
                />
              )}
              {texto('nsu', t('recebimento.liquidacao.nsu'), 'liquidacao-nsu')}
            </Group>
            {campoDoValor()}
          </>
        );
      }
      case 'vale':
        return (
          <>
            <Group align="flex-end">
              <TextInput
                ref={campoValor}
                style={{ flex: 1 }}
                label={t('recebimento.liquidacao.codigoVale')}
                value={pendente.vale_codigo ?? ''}
                onChange={(e) => {
                  setValePessoa(null);
                  atualizar({ vale_codigo: e.currentTarget.value, vale_id: null, valor: '0', vale_origem: null, vale_pessoa: null });
                }}
                data-testid="liquidacao-vale"
              />
              <Button variant="light" onClick={() => void buscarVale()}>
                {t('recebimento.liquidacao.buscarVale')}
              </Button>
            </Group>
            {pendente.vale_id ? (
              <Text size="sm" c="teal" data-testid="liquidacao-vale-encontrado">
                {t('recebimento.liquidacao.valeEncontrado', { pessoa: valePessoa ?? '' })} · {formatarTotal(pendente.valor)}
              </Text>
            ) : null}
          </>
        );
      case 'cheque':
        return (
          <>
            <Select
              label={t('recebimento.liquidacao.banco')}
              searchable
              value={pendente.chequebanco || null}
              data={apoio.bancos.map((b) => ({ value: b.codigo, label: `${b.codigo} - ${b.descricao}` }))}
              onChange={(v) => atualizar({ chequebanco: v ?? '' })}
              data-testid="liquidacao-banco"
            />
            <Group grow>
              {texto('cheque_agencia', t('recebimento.liquidacao.agencia'))}
              {texto('cheque_agencia_digito', t('recebimento.liquidacao.digito'))}
              {texto('cheque_conta', t('recebimento.liquidacao.conta'))}
              {texto('cheque_conta_digito', t('recebimento.liquidacao.digito'))}
            </Group>
            <Group grow>
              {texto('cheque_numero', t('recebimento.liquidacao.numeroCheque'), 'liquidacao-cheque-numero')}
              <CampoData label={t('recebimento.liquidacao.vencimento')} value={pendente.cheque_vencimento ?? ''} onChange={(v) => atualizar({ cheque_vencimento: v })} somentePassado={false} />
            </Group>
            <Group grow>
              {texto('cheque_emitente', t('recebimento.liquidacao.emitente'))}
              {texto('cheque_cpf_cnpj', t('recebimento.liquidacao.cpfEmitente'))}
            </Group>
            {campoDoValor()}
          </>
        );
    }
  };

  return (
    <Modal opened onClose={p.onFechar} centered size="xl" title={<Text fw={700}>{t('recebimento.liquidacao.titulo', { cliente: p.cliente.nome })}</Text>}>
      <Stack onKeyDown={teclaDoPainel} data-testid="painel-liquidacao">
        <SimpleGrid cols={4}>
          <Resumo rotulo={t('recebimento.liquidacao.totalAPagar')} valor={formatarTotal(p.total)} />
          <Resumo rotulo={t('recebimento.liquidacao.totalInformado')} valor={formatarTotal(saldo.informado)} />
          {saldo.falta && <Resumo rotulo={t('recebimento.liquidacao.faltaPagar')} valor={formatarTotal(saldo.falta)} cor="red" testid="liquidacao-falta" />}
          {saldo.troco && <Resumo rotulo={t('recebimento.liquidacao.troco')} valor={formatarTotal(saldo.troco)} cor="teal" testid="liquidacao-troco" />}
        </SimpleGrid>
        <Group align="flex-start" grow wrap="nowrap">
          <SimpleGrid cols={2} spacing="xs" style={{ maxWidth: 320 }}>
            {FORMAS.map((f, i) => (
              <Button
                key={f}
                ref={(el) => {
                  botoes.current[i] = el;
                }}
                variant={pendente?.forma === f ? 'filled' : 'light'}
                onClick={() => void escolher(f)}
                onKeyDown={teclaDoBotao(i)}
                data-autofocus={i === 0 || undefined}
                data-testid={`liquidacao-forma-${f}`}
              >
                {t(`recebimento.liquidacao.formas.${f}`)}
              </Button>
            ))}
          </SimpleGrid>
          <Stack gap="xs" onKeyDown={teclaDoFormulario} ref={formularioRef}>
            {formulario()}
            {pendente && (
              <Button onClick={adicionar} data-testid="liquidacao-adicionar">
                {t('recebimento.liquidacao.adicionar')}
              </Button>
            )}
          </Stack>
        </Group>
        {erro && (
          <Alert color="red" data-testid="liquidacao-erro">
            {erro}
          </Alert>
        )}
        <Divider label={t('recebimento.liquidacao.pagamentos')} labelPosition="left" />
        {entradas.length === 0 ? (
          <Text size="sm" c="dimmed">
            {t('recebimento.liquidacao.nenhumPagamento')}
          </Text>
        ) : (
          <Stack gap={4} data-testid="liquidacao-entradas">
            {entradas.map((e, i) => (
              <Group key={i} justify="space-between" data-testid="liquidacao-entrada">
                <Text size="sm">{e.texto || rotuloDaEntrada(e, t)}</Text>
                <Group gap="xs">
                  <Text size="sm" fw={600}>
                    {formatarTotal(e.valor)}
                  </Text>
                  <Button size="compact-xs" variant="subtle" color="red" onClick={() => setEntradas((l) => l.filter((_, k) => k !== i))}>
                    {t('recebimento.liquidacao.remover')}
                  </Button>
                </Group>
              </Group>
            ))}
          </Stack>
        )}
        {saldo.troco && <Switch label={t('recebimento.liquidacao.trocoEmVale')} checked={contraVale} onChange={(e) => setContraVale(e.currentTarget.checked)} />}
        <Group justify="flex-end">
          <Button variant="default" onClick={p.onFechar}>
            {t('recebimento.liquidacao.voltar')}
          </Button>
          <Button onClick={() => void concluir()} disabled={!saldo.podeConcluir} loading={ocupado} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="liquidacao-concluir">
            {t('recebimento.liquidacao.concluir')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function rotuloDaEntrada(e: EntradaDeLiquidacao, t: (k: string, o?: Record<string, unknown>) => string): string {
  const forma = t(`recebimento.liquidacao.formas.${e.forma}`);
  if (e.forma === 'pix' && e.pix_descricao) return `${forma} · ${e.pix_descricao}`;
  if ((e.forma === 'credito' || e.forma === 'debito') && e.n_cartao_bandeira) return `${forma} · ${e.n_cartao_bandeira}${e.forma === 'credito' ? ` (${e.parcelas ?? 1}x)` : ''}`;
  if (e.forma === 'vale' && e.vale_id) return `${forma} (${e.vale_id})`;
  if (e.forma === 'cheque' && e.cheque_numero) return `${forma} (${e.cheque_numero})`;
  return forma;
}

function Resumo({ rotulo, valor, cor, testid }: { rotulo: string; valor: string; cor?: string; testid?: string }) {
  return (
    <Stack gap={0}>
      <Text size="xs" c="dimmed">
        {rotulo}
      </Text>
      <Text fw={700} size="lg" c={cor} data-testid={testid}>
        {valor}
      </Text>
    </Stack>
  );
}
