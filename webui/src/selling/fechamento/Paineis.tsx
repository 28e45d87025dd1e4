// The panel of each payment kind: each proposes what is missing, checks its own rules
// and hands one entry to the closing panel.
import { voucherCredit } from '../../customers/vale/servico';
import { codigoDoVale } from '../../customers/vale/regras';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Alert, Button, Group, Radio, SegmentedControl, Select, Stack, Table, Text, TextInput } from '@mantine/core';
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
  maximoDoValePresente,
  naMoeda,
  paraMoedaDaEmpresa,
  sobraDoVale,
  valorDoLancamento,
  ErroDePagamento,
  type DadosCheque,
  type Modalidade,
  type Pagamento,
  type Problema,
  type Saldo,
  type ValeConsultado,
  type ValePresenteConsultado,
} from '../../domain/pagamentos';
import { opcoesDoCartao, ErroDeParcela } from '../../domain/parcelas';
import { fichaDoCliente, type Preparo, type Rascunho } from './servico';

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

export function Mensagem({ p }: { p: Problema | string | null }) {
  const texto = useTextoDoProblema();
  if (!p) return null;
  return (
    <Alert color="red" variant="light" data-testid="fechamento-painel-erro">
      {typeof p === 'string' ? p : texto(p)}
    </Alert>
  );
}

export const problemaDe = (e: unknown): Problema =>
  e instanceof ErroDePagamento || e instanceof ErroDeParcela
    ? { chave: e.chave, mensagem: e.message, valores: e.valores }
    : { chave: 'fechamento.erros.generico', mensagem: e instanceof Error ? e.message : String(e) };

export function Rodape({ lancar, voltar, desabilitado }: { lancar: () => void; voltar: () => void; desabilitado?: boolean }) {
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
export function useEnterLanca(lancar: () => void) {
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

export { fichaDoCliente };
