// The panel of each payment kind: each proposes what is missing, checks its own rules
// and hands one entry to the closing panel.
import { voucherCredit } from '../../customers/vale/servico';
import { codigoDoVale } from '../../customers/vale/regras';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Alert, Button, Checkbox, Group, NumberInput, Radio, SegmentedControl, Select, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { erpApi, rotasApi } from '../../api';
import { CampoData, CampoTotal } from '../../shell/campos';
import { confirmar } from '../../shell/confirmacao';
import { dec } from '../../domain/decimais';
import { formatarTotal, formatarNumero } from '../../domain/numeros';
import {
  conferirCheque,
  conferirValePresente,
  lancamentoDeVale,
  lancamentoDeValePresente,
  limiteDeVezes,
  maximoDoValePresente,
  naMoeda,
  paraMoedaDaEmpresa,
  percentualDescontoOperador,
  sobraDoVale,
  valorDoLancamento,
  ErroDePagamento,
  MEIOS_BOLETO,
  type DadosCheque,
  type FormaIntencao,
  type Modalidade,
  type Pagamento,
  type ParcelaCrediario,
  type Problema,
  type Saldo,
  type ValeConsultado,
  type ValePresenteConsultado,
} from '../../domain/pagamentos';
import {
  avaliarOpcoes,
  diaDeVencimento,
  editarValorDaParcela,
  editarVencimentoDaParcela,
  maiorOpcao,
  montarParcelas,
  opcoesDoCartao,
  problemaDasParcelas,
  vencimentos,
  ErroDeParcela,
} from '../../domain/parcelas';
import { fichaDoCliente, type Preparo, type Rascunho } from './servico';
import type { FichaDoCliente } from './consultas';

export interface PropsPainel {
  preparo: Preparo;
  rascunho: Rascunho;
  saldo: Saldo;
  total: string;
  hoje: string;
  adicionar: (p: Pagamento) => void;
  voltar: () => void;
}

export function useTextoDoProblema() {
  const { t } = useTranslation();
  return (p: Problema | null | undefined) => (p ? t(p.chave, { defaultValue: p.mensagem, ...(p.valores ?? {}) }) : '');
}

function Mensagem({ p }: { p: Problema | string | null }) {
  const texto = useTextoDoProblema();
  if (!p) return null;
  return (
    <Alert color="red" variant="light" data-testid="fechamento-painel-erro">
      {typeof p === 'string' ? p : texto(p)}
    </Alert>
  );
}

const problemaDe = (e: unknown): Problema =>
  e instanceof ErroDePagamento || e instanceof ErroDeParcela
    ? { chave: e.chave, mensagem: e.message, valores: e.valores }
    : { chave: 'fechamento.erros.generico', mensagem: e instanceof Error ? e.message : String(e) };

function Rodape({ lancar, voltar, desabilitado }: { lancar: () => void; voltar: () => void; desabilitado?: boolean }) {
  const { t } = useTranslation();
  return (
    <Group justify="flex-end" mt="sm">
      <Button variant="default" onClick={voltar}>
        {t('fechamento.painel.voltar')}
      </Button>
      <Button onClick={lancar} disabled={desabilitado} data-testid="fechamento-lancar">
        {t('fechamento.painel.lancar')}
      </Button>
    </Group>
  );
}

/** Enter in a field of the sub-panel registers the entry. */
function useEnterLanca(lancar: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  const acao = useRef(lancar);
  acao.current = lancar;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const ouvir = (e: KeyboardEvent) => {
      const alvo = e.target as HTMLElement;
      if (e.key !== 'Enter' || alvo.tagName !== 'INPUT' || alvo.getAttribute('role') === 'combobox') return;
      e.preventDefault();
      // let the number field commit its text first
      setTimeout(() => acao.current(), 0);
    };
    el.addEventListener('keydown', ouvir);
    return () => el.removeEventListener('keydown', ouvir);
  }, []);
  return ref;
}

// --- cash ---------------------------------------------------------------------------

export function PainelDinheiro(p: PropsPainel) {
  const { t } = useTranslation();
  const { preparo } = p;
  const [moedaId, setMoedaId] = useState<string>(String(preparo.moedaEmpresa.id ?? ''));
  const estrangeira = preparo.moedas.find((m) => String(m.moedaId) === moedaId) ?? null;
  const [valor, setValor] = useState<string | null>(p.saldo.falta);
  const [efetivo, setEfetivo] = useState<string | null>(estrangeira ? naMoeda(p.saldo.falta, estrangeira) : null);
  const [erro, setErro] = useState<string | null>(null);
  const lancar = () => {
    if (estrangeira) {
      const convertido = paraMoedaDaEmpresa(efetivo, estrangeira);
      const v = valorDoLancamento(convertido);
      if (!v) return p.voltar();
      p.adicionar({ tipo: 'dinheiro', valor: v, moedaId: estrangeira.moedaId, valorEfetivo: efetivo });
      return;
    }
    const v = valorDoLancamento(valor);
    if (!v) return p.voltar();
    p.adicionar({ tipo: 'dinheiro', valor: v, moedaId: preparo.moedaEmpresa.id });
  };
  const ref = useEnterLanca(lancar);
  return (
    <Stack ref={ref} data-testid="painel-dinheiro">
      {preparo.moedas.length > 0 && (
        <>
          <Select
            label={t('currency.moeda')}
            value={moedaId}
            onChange={(v) => {
              setMoedaId(v ?? '');
              const m = preparo.moedas.find((x) => String(x.moedaId) === v);
              setEfetivo(m ? naMoeda(p.saldo.falta, m) : null);
              setErro(null);
            }}
            data={[{ value: String(preparo.moedaEmpresa.id ?? ''), label: `${preparo.moedaEmpresa.descricao} (${preparo.moedaEmpresa.simbolo})` }, ...preparo.moedas.map((m) => ({ value: String(m.moedaId), label: `${m.descricao} (${m.simbolo})` }))]}
          />
          <Table striped data-testid="tabela-moedas">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('currency.moeda')}</Table.Th>
                <Table.Th>{t('currency.cambio')}</Table.Th>
                <Table.Th>{t('currency.falta')}</Table.Th>
                <Table.Th>{t('currency.recebido')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {preparo.moedas.map((m) => {
                const recebido = p.rascunho.pagamentos
                  .filter((x): x is Extract<Pagamento, { tipo: 'dinheiro' }> => x.tipo === 'dinheiro' && x.moedaId === m.moedaId)
                  .reduce((s, x) => s.plus(dec(x.valorEfetivo ?? '0')), dec(0));
                return (
                  <Table.Tr key={m.moedaId}>
                    <Table.Td>{m.simbolo}</Table.Td>
                    <Table.Td>{formatarNumero(m.cambio, 2, 7)}</Table.Td>
                    <Table.Td>{formatarNumero(naMoeda(p.saldo.falta, m), 2)}</Table.Td>
                    <Table.Td>{formatarNumero(recebido.toFixed(2), 2)}</Table.Td>
                  </Table.Tr>
                );
              })}
            </Table.Tbody>
          </Table>
        </>
      )}
      {estrangeira ? (
        <>
          <CampoTotal label={t('currency.valorNaMoeda', { simbolo: estrangeira.simbolo })} simbolo={estrangeira.simbolo} value={efetivo} onChange={setEfetivo} data-autofocus />
          <Text size="sm">{t('currency.convertido', { valor: formatarTotal(paraMoedaDaEmpresa(efetivo, estrangeira) ?? '0', preparo.moeda) })}</Text>
        </>
      ) : (
        <CampoTotal label={t('fechamento.painel.valor')} value={valor} onChange={setValor} data-autofocus data-testid="campo-valor" />
      )}
      <Mensagem p={erro} />
      <Rodape lancar={lancar} voltar={p.voltar} />
    </Stack>
  );
}

// --- PIX ----------------------------------------------------------------------------

export function PainelPix(p: PropsPainel) {
  const { t } = useTranslation();
  const contas = p.preparo.contasPix;
  const [conta, setConta] = useState<string | null>(contas.length === 1 ? String(contas[0].id) : null);
  const [valor, setValor] = useState<string | null>(p.saldo.falta);
  const [erro, setErro] = useState<string | null>(null);
  const lancar = () => {
    const c = contas.find((x) => String(x.id) === conta);
    if (!c) return setErro(t('contasPix.escolha'));
    const v = valorDoLancamento(valor);
    if (!v) return p.voltar();
    p.adicionar({ tipo: 'pix', valor: v, pixId: c.id, conta: c.descricao });
  };
  const ref = useEnterLanca(lancar);
  if (contas.length === 0)
    return (
      <Stack>
        <Mensagem p={t('contasPix.nenhuma')} />
        <Rodape lancar={p.voltar} voltar={p.voltar} desabilitado />
      </Stack>
    );
  return (
    <Stack ref={ref} data-testid="painel-pix">
      <Radio.Group label={t('contasPix.conta')} value={conta} onChange={setConta}>
        <Stack gap={4} mt={4}>
          {contas.map((c) => (
            <Radio key={c.id} value={String(c.id)} label={c.descricao} />
          ))}
        </Stack>
      </Radio.Group>
      <CampoTotal label={t('fechamento.painel.valor')} value={valor} onChange={setValor} data-autofocus data-testid="campo-valor" />
      <Mensagem p={erro} />
      <Rodape lancar={lancar} voltar={p.voltar} />
    </Stack>
  );
}

// --- card on a POS ------------------------------------------------------------------

export function PainelCartao(p: PropsPainel) {
  const { t } = useTranslation();
  const [modalidade, setModalidade] = useState<Modalidade>('credito');
  const bandeiras = p.preparo.bandeiras.filter((b) => (modalidade === 'credito' ? b.credito : b.debito));
  const [bandeira, setBandeira] = useState<string | null>(null);
  const [valor, setValor] = useState<string | null>(p.saldo.falta);
  const opcoes = useMemo(() => opcoesDoCartao(p.preparo.opcoesCartao, valor ?? '0'), [p.preparo.opcoesCartao, valor]);
  const [parcelas, setParcelas] = useState('1');
  const [nsu, setNsu] = useState('');
  const [autorizacao, setAutorizacao] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const lancar = () => {
    const b = bandeiras.find((x) => String(x.id) === bandeira);
    if (!b) return setErro(t('fechamento.cartao.escolhaBandeira'));
    const v = valorDoLancamento(valor);
    if (!v) return p.voltar();
    const n = modalidade === 'debito' ? 1 : Number(parcelas) || 1;
    const op = opcoes.find((o) => o.parcela === n);
    if (modalidade === 'credito' && !op) return setErro(t('fechamento.cartao.semParcelas'));
    p.adicionar({ tipo: 'cartao', valor: v, modalidade, bandeiraId: b.id, bandeira: b.descricao, parcelas: n, nsu: nsu.trim() || null, autorizacao: autorizacao.trim() || null, tetoDesconto: op?.tetoDesconto ?? null });
  };
  const ref = useEnterLanca(lancar);
  return (
    <Stack ref={ref} data-testid="painel-cartao">
      <SegmentedControl
        value={modalidade}
        onChange={(v) => {
          setModalidade(v as Modalidade);
          setBandeira(null);
        }}
        data={[
          { value: 'credito', label: t('fechamento.cartao.credito') },
          { value: 'debito', label: t('fechamento.cartao.debito') },
        ]}
      />
      {bandeiras.length === 0 ? (
        <Mensagem p={t('fechamento.cartao.semBandeira')} />
      ) : (
        <Select label={t('fechamento.cartao.bandeira')} value={bandeira} onChange={setBandeira} data={bandeiras.map((b) => ({ value: String(b.id), label: b.descricao }))} data-testid="campo-bandeira" />
      )}
      <CampoTotal label={t('fechamento.painel.valor')} value={valor} onChange={setValor} data-testid="campo-valor" />
      {modalidade === 'credito' &&
        (p.preparo.opcoesCartao.length === 0 ? (
          <Mensagem p={t('fechamento.cartao.definirParcelas')} />
        ) : (
          <Select
            label={t('fechamento.cartao.parcelas')}
            value={parcelas}
            onChange={(v) => setParcelas(v ?? '1')}
            data={opcoes.map((o) => ({ value: String(o.parcela), label: `${o.parcela}x ${formatarTotal(o.valorParcela, p.preparo.moeda)}` }))}
          />
        ))}
      <Group grow>
        <TextInput label={t('fechamento.cartao.nsu')} value={nsu} onChange={(e) => setNsu(e.currentTarget.value)} />
        <TextInput label={t('fechamento.cartao.autorizacao')} value={autorizacao} onChange={(e) => setAutorizacao(e.currentTarget.value)} />
      </Group>
      <Mensagem p={erro} />
      <Rodape lancar={lancar} voltar={p.voltar} />
    </Stack>
  );
}

// --- cheque -------------------------------------------------------------------------

let ultimoCheque: Partial<DadosCheque> | null = null;

export function PainelCheque(p: PropsPainel) {
  const { t } = useTranslation();
  const vazio: DadosCheque = { banco: '', agencia: '', agencia_digito: '', conta: '', conta_digito: '', emitente: '', cpf_cnpj: '', numero: '', vencimento: p.hoje };
  const [c, setC] = useState<DadosCheque>({ ...vazio, ...(ultimoCheque ?? {}) });
  const [valor, setValor] = useState<string | null>(p.saldo.falta);
  const [erro, setErro] = useState<Problema | null>(null);
  const campo = (k: keyof DadosCheque) => ({ value: c[k], onChange: (e: { currentTarget: { value: string } }) => setC({ ...c, [k]: e.currentTarget.value }) });
  const lancar = async () => {
    const v = valorDoLancamento(valor);
    if (!v) return p.voltar();
    try {
      conferirCheque(c);
    } catch (e) {
      return setErro(problemaDe(e));
    }
    const manter = await confirmar({ titulo: t('fechamento.cheque.reaproveitar') });
    ultimoCheque = manter ? { banco: c.banco, agencia: c.agencia, agencia_digito: c.agencia_digito, conta: c.conta, conta_digito: c.conta_digito, emitente: c.emitente } : null;
    p.adicionar({ tipo: 'cheque', valor: v, cheque: { ...c } });
  };
  const ref = useEnterLanca(() => void lancar());
  return (
    <Stack ref={ref} gap="xs" data-testid="painel-cheque">
      <Select
        label={t('fechamento.cheque.banco')}
        searchable
        value={c.banco || null}
        onChange={(v) => setC({ ...c, banco: v ?? '' })}
        data={p.preparo.bancos.map((b) => ({ value: b.codigo, label: `${b.codigo} - ${b.descricao}` }))}
        data-testid="campo-banco"
      />
      <Group grow>
        <TextInput label={t('fechamento.cheque.agencia')} {...campo('agencia')} data-testid="campo-agencia" />
        <TextInput label={t('fechamento.cheque.digito')} {...campo('agencia_digito')} />
        <TextInput label={t('fechamento.cheque.conta')} {...campo('conta')} data-testid="campo-conta" />
        <TextInput label={t('fechamento.cheque.digito')} {...campo('conta_digito')} />
      </Group>
      <TextInput label={t('fechamento.cheque.emitente')} {...campo('emitente')} data-testid="campo-emitente" />
      <Group grow>
        <TextInput label={p.preparo.terminal.paraguai ? t('fechamento.cheque.documentoPy') : t('fechamento.cheque.documento')} {...campo('cpf_cnpj')} data-testid="campo-documento" />
        <TextInput label={t('fechamento.cheque.numero')} {...campo('numero')} data-testid="campo-numero" />
      </Group>
      <Group grow>
        <CampoData label={t('fechamento.cheque.vencimento')} value={c.vencimento} onChange={(v) => setC({ ...c, vencimento: v })} somentePassado={false} />
        <CampoTotal label={t('fechamento.painel.valor')} value={valor} onChange={setValor} data-testid="campo-valor" />
      </Group>
      <Mensagem p={erro} />
      <Rodape lancar={() => void lancar()} voltar={p.voltar} />
    </Stack>
  );
}

// --- store-credit voucher -----------------------------------------------------------

export function PainelVale(p: PropsPainel & { clienteId: number | null }) {
  const { t } = useTranslation();
  const [codigo, setCodigo] = useState('');
  const [erro, setErro] = useState<Problema | string | null>(null);
  const [disponiveis, setDisponiveis] = useState<ValeConsultado[]>([]);
  const [ocupado, setOcupado] = useState(false);
  useEffect(() => {
    if (p.clienteId === null) return;
    void voucherCredit.disponiveisDoCliente(p.clienteId).then((l) => setDisponiveis(l.map((v) => ({ id: v.id, codigo: codigoDoVale(v), valor: v.valor, status: v.estado, pessoa_id: v.pessoa_id }))));
  }, [p.clienteId]);
  const usar = async (vale: ValeConsultado) => {
    try {
      const lanc = lancamentoDeVale(vale, { pagamentos: p.rascunho.pagamentos, clienteId: p.clienteId, falta: p.saldo.falta });
      const sobra = sobraDoVale(lanc.valor, p.saldo.falta);
      if (sobra) {
        const ok = await confirmar({
          titulo: t('fechamento.vale.sobraTitulo'),
          descricao: t('fechamento.vale.sobra', { falta: formatarTotal(sobra.usa, p.preparo.moeda), sobra: formatarTotal(sobra.sobra, p.preparo.moeda) }),
        });
        if (!ok) return;
      }
      p.adicionar(lanc);
    } catch (e) {
      setErro(problemaDe(e));
    }
  };
  const buscar = async () => {
    const cod = codigo.trim();
    if (!cod || ocupado) return;
    setOcupado(true);
    setErro(null);
    try {
      const r = await erpApi.get<Record<string, unknown>>(rotasApi.FINANCE.VOUCHER_CREDIT_BY_CODE(cod));
      if (r.error) {
        setErro(r.statusCode === 0 ? t('voucherCredit.semConexao') : r.statusCode === 404 ? t('voucherCredit.naoEncontrado') : r.msg);
        return;
      }
      const d = r.data;
      await usar({ id: Number(d.id), codigo: String(d.codigooff ?? d.codigo ?? cod), valor: String(d.valor ?? '0'), status: d.status, situacao: d.situacao, n_situacao: d.n_situacao, pessoa_id: d.pessoa_id === null || d.pessoa_id === undefined ? null : Number(d.pessoa_id) });
    } finally {
      setOcupado(false);
    }
  };
  const ref = useEnterLanca(() => void buscar());
  const totalDisp = disponiveis.reduce((s, v) => s.plus(dec(v.valor)), dec(0)).toFixed(2);
  return (
    <Stack ref={ref} data-testid="painel-vale">
      <TextInput label={t('voucherCredit.codigo')} value={codigo} onChange={(e) => setCodigo(e.currentTarget.value)} data-autofocus data-testid="campo-codigo" />
      {disponiveis.length > 0 && (
        <Stack gap={4}>
          <Text size="sm" c="dimmed">
            {t('voucherCredit.disponiveis', { count: disponiveis.length, cliente: p.preparo.cliente?.nome ?? '', total: formatarTotal(totalDisp, p.preparo.moeda) })}
          </Text>
          {disponiveis.map((v) => (
            <Button key={v.id} variant="light" justify="space-between" onClick={() => void usar(v)} data-testid="vale-disponivel">
              {v.codigo} · {formatarTotal(v.valor, p.preparo.moeda)}
            </Button>
          ))}
        </Stack>
      )}
      <Mensagem p={erro} />
      <Rodape lancar={() => void buscar()} voltar={p.voltar} desabilitado={ocupado} />
    </Stack>
  );
}

// --- gift card ----------------------------------------------------------------------

export function PainelValePresente(p: PropsPainel) {
  const { t } = useTranslation();
  const [codigo, setCodigo] = useState('');
  const [vale, setVale] = useState<ValePresenteConsultado | null>(null);
  const [valor, setValor] = useState<string | null>(null);
  const [erro, setErro] = useState<Problema | string | null>(null);
  const buscar = async () => {
    const cod = codigo.trim();
    if (!cod) return setErro(t('valePresente.informeCodigo'));
    setErro(null);
    const r = await erpApi.get<Record<string, unknown>>(rotasApi.FINANCE.GIFT_VOUCHER(encodeURIComponent(cod)));
    if (r.error && r.statusCode !== 404) return setErro(r.statusCode === 0 ? t('valePresente.semConexao') : r.msg);
    const d = r.error ? null : r.data;
    try {
      const v = conferirValePresente(d ? { id: Number(d.id), codigo: String(d.codigo ?? ''), status: (d.status as string) ?? null, saldo: String(d.saldo ?? '0') } : null, { codigoDigitado: cod, pagamentos: p.rascunho.pagamentos });
      setVale(v);
      setValor(maximoDoValePresente(v.saldo, p.saldo.falta));
    } catch (e) {
      setErro(problemaDe(e));
    }
  };
  const lancar = () => {
    if (!vale) return void buscar();
    try {
      p.adicionar(lancamentoDeValePresente(vale, valor, p.saldo.falta, p.preparo.moeda));
    } catch (e) {
      setErro(problemaDe(e));
    }
  };
  const ref = useEnterLanca(lancar);
  const fica = vale && valor ? dec(vale.saldo).minus(dec(valor)).toFixed(2) : null;
  return (
    <Stack ref={ref} data-testid="painel-vale-presente">
      <TextInput label={t('valePresente.codigo')} value={codigo} onChange={(e) => { setCodigo(e.currentTarget.value); setVale(null); }} data-autofocus data-testid="campo-codigo" />
      {vale && (
        <>
          <CampoTotal label={t('fechamento.painel.valor')} value={valor} onChange={setValor} data-testid="campo-valor" />
          {fica !== null && <Text size="sm">{t('valePresente.ficaNoCartao', { valor: formatarTotal(fica, p.preparo.moeda) })}</Text>}
        </>
      )}
      <Mensagem p={erro} />
      <Rodape lancar={lancar} voltar={p.voltar} />
    </Stack>
  );
}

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

// --- adjustments --------------------------------------------------------------------

export function PainelAjustes(p: {
  preparo: Preparo;
  rascunho: Rascunho;
  baseDesconto: string;
  somaLinhas: string;
  aplicar: (a: Rascunho['ajustes']) => void;
  voltar: () => void;
}) {
  const { t } = useTranslation();
  const [comoPct, setComoPct] = useState<Record<string, boolean>>({ desconto: false, acrescimo: false, frete: false });
  const [v, setV] = useState<Record<string, string | null>>({ ...p.rascunho.ajustes });
  const base = (k: string) => (k === 'desconto' ? p.baseDesconto : p.somaLinhas);
  const valor = (k: string) => (comoPct[k] ? dec(base(k)).mul(dec(v[k] ?? '0')).div(100).toDecimalPlaces(2).toFixed() : (v[k] ?? '0'));
  const aplicar = () => p.aplicar({ desconto: valor('desconto'), acrescimo: valor('acrescimo'), frete: valor('frete') });
  const ref = useEnterLanca(aplicar);
  const semBase = !dec(p.baseDesconto).gt(0);
  return (
    <Stack ref={ref} data-testid="painel-ajustes">
      {(['desconto', 'acrescimo', 'frete'] as const).map((k) => (
        <Group key={k} align="end" grow>
          <CampoTotal
            label={t(`fechamento.ajustes.${k}`)}
            value={v[k]}
            onChange={(x) => setV({ ...v, [k]: x })}
            disabled={k === 'desconto' && semBase}
            simbolo={comoPct[k] ? '%' : undefined}
            data-testid={`campo-${k}`}
          />
          <Checkbox label={t('fechamento.ajustes.percentual')} checked={comoPct[k]} onChange={(e) => setComoPct({ ...comoPct, [k]: e.currentTarget.checked })} />
        </Group>
      ))}
      {semBase && <Text size="sm" c="dimmed">{t('fechamento.ajustes.semBase')}</Text>}
      <Rodape lancar={aplicar} voltar={p.voltar} />
    </Stack>
  );
}

export { fichaDoCliente };
