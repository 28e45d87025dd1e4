// The "tef" kind of the closing panel: modality, value, instalments and who pays the
// interest (Escape goes one step back), then the charge with the client's questions on
// screen and Escape asking the client to cancel. An approved charge becomes the entry.
import { useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { Alert, Button, Group, Image, Loader, Stack, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { CampoTotal } from '../../shell/campos';
import { formatarTotal } from '../../domain/numeros';
import { percentualDescontoOperador, valorDoLancamento, type Pagamento } from '../../domain/pagamentos';
import { opcoesDoCartao } from '../../domain/parcelas';
import { recusaDoTeto, type EscolhaTef, type Financiador, type ModalidadeTef, type TransacaoTef } from '../../domain/tefTransacao';
import type { PerguntaTef } from './dialogo';
import { ListaDeEscolha } from './Escolhas';
import { lancamentosTef, logRegistro } from './lancamentos';
import { situacaoDoTerminal } from './sessao';
import { tefService } from './servico';
import { randomUuid } from '../fechamento/uuid';
import type { PropsPainel } from '../fechamento/Paineis';

type Etapa = 'modalidade' | 'valor' | 'parcelas' | 'financiador' | 'cobrando';
type Pergunta = PerguntaTef & { responder: (r: string | null) => void };

/** Escape inside the closing panel: answers true when this panel used it. */
export type InterceptadorEsc = MutableRefObject<(() => boolean) | null>;

export function PainelTef(p: PropsPainel & { esc: InterceptadorEsc; aoCobrar?: (cobrando: boolean) => void }) {
  const { t } = useTranslation();
  const { preparo } = p;
  const [etapa, setEtapa] = useState<Etapa>('modalidade');
  const [modalidade, setModalidade] = useState<ModalidadeTef>('debito');
  const [valor, setValor] = useState<string | null>(p.saldo.falta);
  const [parcelas, setParcelas] = useState(1);
  const [erro, setErro] = useState<string | null>(null);
  const [texto, setTexto] = useState('');
  const [mensagem, setMensagem] = useState('');
  const [qr, setQr] = useState<{ png: string; link: string } | null>(null);
  const [pergunta, setPergunta] = useState<Pergunta | null>(null);
  const [cancelando, setCancelando] = useState(false);
  const cancelar = useRef(false);
  const campoValor = useRef<HTMLInputElement>(null);

  const pct = useMemo(() => percentualDescontoOperador(preparo.linhas, p.rascunho.ajustes.desconto), [preparo.linhas, p.rascunho.ajustes.desconto]);
  const opcoes = useMemo(() => opcoesDoCartao(preparo.opcoesCartao, valorDoLancamento(valor) ?? '0'), [preparo.opcoesCartao, valor]);

  // Escape: one step back; during the charge, the cancel request
  p.esc.current = () => {
    if (etapa === 'cobrando') {
      if (pergunta) pergunta.responder(null);
      else if (!cancelar.current) {
        cancelar.current = true;
        setCancelando(true);
      }
      return true;
    }
    setErro(null);
    if (etapa === 'modalidade') return false;
    if (etapa === 'valor') setEtapa('modalidade');
    else if (etapa === 'parcelas') setEtapa('valor');
    else if (etapa === 'financiador') setEtapa('parcelas');
    return true;
  };
  useEffect(
    () => () => {
      p.esc.current = null;
    },
    [],
  );
  useEffect(() => {
    if (etapa === 'valor') campoValor.current?.focus();
  }, [etapa]);

  const cobrar = async (escolha: EscolhaTef, tetoDesconto: number | null) => {
    const v = valorDoLancamento(valor);
    if (!v) return;
    setEtapa('cobrando');
    setErro(null);
    setMensagem('');
    setQr(null);
    setCancelando(false);
    cancelar.current = false;
    setTexto(t('tef.cobranca.conferindo'));
    p.aoCobrar?.(true);
    const pedido = randomUuid();
    let id: number | null = null;
    try {
      const s = await situacaoDoTerminal();
      id = await lancamentosTef.iniciar({
        pdvUuid: pedido,
        origem: 'venda',
        origemId: preparo.hibridoId,
        clienteId: preparo.clienteId,
        tefId: s.tipo === 'semTef' ? null : Number(s.registro.id) || null,
        pdvId: preparo.terminal.id,
      });
    } catch (e) {
      logRegistro('tef.lancamento.iniciar', e);
    }
    try {
      const tx: TransacaoTef = await tefService.cobrar(v, escolha, {
        aoMudar: (e) => e === 'processando' && setTexto(t('tef.cobranca.siga')),
        aoMensagem: setMensagem,
        aoQrCode: setQr,
        aoPerguntar: (q) => new Promise((ok) => setPergunta({ ...q, responder: (r) => (setPergunta(null), ok(r)) })),
        deveCancelar: () => cancelar.current,
      });
      if (!tx.aprovada) {
        await lancamentosTef.atualizar(id, 'negada', tx).catch((e: unknown) => logRegistro('tef.lancamento.negada', e));
        setErro(tx.mensagemOperador || t('tef.cobranca.negada'));
        setEtapa('modalidade');
        return;
      }
      await lancamentosTef.aprovada(id, tx).catch((e: unknown) => logRegistro('tef.lancamento.aprovada', e));
      const entrada: Pagamento = { tipo: 'tef', valor: tx.valor ?? v, pedido, transacao: tx as unknown as Record<string, unknown>, tetoDesconto };
      p.adicionar(entrada);
    } catch (e) {
      await lancamentosTef.atualizar(id, 'erro').catch((x: unknown) => logRegistro('tef.lancamento.erro', x));
      setErro(tefService.mensagem(e));
      setEtapa('modalidade');
    } finally {
      setPergunta(null);
      setQr(null);
      p.aoCobrar?.(false);
    }
  };

  const escolherModalidade = (m: string) => {
    setModalidade(m as ModalidadeTef);
    setErro(null);
    setEtapa('valor');
  };
  const confirmarValor = () => {
    confirmarValorAgora.current();
  };
  const confirmarValorAgora = useRef(() => undefined as void);
  confirmarValorAgora.current = () => {
    if (!valorDoLancamento(valor)) return setErro(t('tef.cobranca.valorInvalido'));
    setErro(null);
    if (modalidade === 'credito') {
      if (preparo.opcoesCartao.length === 0) return setErro(t('fechamento.cartao.definirParcelas'));
      return setEtapa('parcelas');
    }
    void cobrar({ modalidade, parcelas: 1, financiador: 'loja' }, null);
  };
  const escolherParcelas = (n: string) => {
    const op = opcoes.find((o) => String(o.parcela) === n);
    if (!op) return;
    const recusa = recusaDoTeto(op.parcela, op.tetoDesconto, pct);
    if (recusa) return setErro(t(recusa.chave, { defaultValue: recusa.mensagem, ...recusa.valores }));
    setErro(null);
    setParcelas(op.parcela);
    if (op.parcela > 1) return setEtapa('financiador');
    void cobrar({ modalidade: 'credito', parcelas: 1, financiador: 'loja' }, op.tetoDesconto);
  };
  const escolherFinanciador = (f: string) => {
    const op = opcoes.find((o) => o.parcela === parcelas);
    void cobrar({ modalidade: 'credito', parcelas, financiador: f as Financiador }, op?.tetoDesconto ?? null);
  };

  return (
    <Stack data-testid="painel-tef">
      {etapa === 'modalidade' && (
        <ListaDeEscolha
          titulo={t('tef.cobranca.modalidade')}
          opcoes={[
            { valor: 'credito', rotulo: t('tef.cobranca.credito') },
            { valor: 'debito', rotulo: t('tef.cobranca.debito') },
            { valor: 'pix', rotulo: t('tef.cobranca.pix') },
          ]}
          aoEscolher={escolherModalidade}
          dica={t('tef.cobranca.tecla')}
          testid="tef-modalidade"
        />
      )}
      {etapa === 'valor' && (
        <Stack
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            // let the number field commit its text first
            setTimeout(confirmarValor, 0);
          }}
        >
          <Text fw={600}>{t(`tef.cobranca.${modalidade}`)}</Text>
          <CampoTotal ref={campoValor} label={t('tef.cobranca.valor')} value={valor} onChange={setValor} data-autofocus data-testid="tef-valor" />
        </Stack>
      )}
      {etapa === 'parcelas' && (
        <ListaDeEscolha
          titulo={t('tef.cobranca.parcelas')}
          opcoes={opcoes.map((o) => ({ valor: String(o.parcela), rotulo: t('tef.cobranca.opcao', { n: o.parcela, valor: formatarTotal(o.valorParcela, preparo.moeda) }) }))}
          aoEscolher={escolherParcelas}
          dica={t('tef.cobranca.tecla')}
          testid="tef-parcelas"
        />
      )}
      {etapa === 'financiador' && (
        <ListaDeEscolha
          titulo={t('tef.cobranca.financiador')}
          opcoes={[
            { valor: 'loja', rotulo: t('tef.cobranca.loja') },
            { valor: 'administradora', rotulo: t('tef.cobranca.administradora') },
          ]}
          aoEscolher={escolherFinanciador}
          dica={t('tef.cobranca.tecla')}
          testid="tef-financiador"
        />
      )}
      {etapa === 'cobrando' && (
        <AndamentoTef texto={cancelando ? t('tef.cobranca.cancelando') : texto} mensagem={mensagem} qr={qr} pergunta={pergunta} aoCancelar={() => p.esc.current?.()} />
      )}
      {erro && (
        <Alert color="red" variant="light" data-testid="tef-erro">
          {erro}
        </Alert>
      )}
      {etapa !== 'cobrando' && (
        <Group justify="space-between">
          <Button variant="default" onClick={() => (p.esc.current?.() ? undefined : p.voltar())}>
            {t('tef.cobranca.voltar')}
          </Button>
          {etapa === 'valor' && (
            <Button onClick={confirmarValor} data-testid="tef-cobrar">
              {t('fechamento.painel.lancar')}
            </Button>
          )}
        </Group>
      )}
    </Stack>
  );
}

/** What the screen shows while the client works: state, its message, the QR code, its question. */
export function AndamentoTef({
  texto,
  mensagem,
  qr,
  pergunta,
  aoCancelar,
}: {
  texto: string;
  mensagem: string;
  qr: { png: string; link: string } | null;
  pergunta: Pergunta | null;
  aoCancelar: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Stack data-testid="tef-andamento">
      <Group gap="xs">
        <Loader size="sm" />
        <Text data-testid="tef-estado">{texto}</Text>
      </Group>
      {mensagem && !qr && (
        <Text fw={600} size="lg" data-testid="tef-mensagem">
          {mensagem}
        </Text>
      )}
      {qr && (
        <Stack align="center" gap={4} data-testid="tef-qrcode">
          <Text fw={600}>{t('tef.cobranca.qrCode')}</Text>
          {qr.png && <Image src={`data:image/png;base64,${qr.png}`} w={200} h={200} fit="contain" alt="QR Code" style={{ imageRendering: 'pixelated' }} />}
          {qr.link && (
            <Text size="xs" c="dimmed" data-testid="tef-qrcode-link">
              {qr.link}
            </Text>
          )}
        </Stack>
      )}
      {pergunta && <PerguntaDoCliente key={pergunta.texto + pergunta.opcoes.join('|')} pergunta={pergunta} />}
      <Group justify="flex-end">
        <Button variant="light" color="red" onClick={aoCancelar} data-testid="tef-cancelar">
          {t('tef.cobranca.cancelar')}
        </Button>
      </Group>
    </Stack>
  );
}

function PerguntaDoCliente({ pergunta }: { pergunta: Pergunta }) {
  const { t } = useTranslation();
  const campo = useRef<HTMLInputElement>(null);
  const [valor, setValor] = useState('');
  useEffect(() => {
    campo.current?.focus();
  }, []);
  if (pergunta.opcoes.length > 0)
    return <ListaDeEscolha titulo={pergunta.texto} opcoes={pergunta.opcoes.map((o) => ({ valor: o, rotulo: o }))} aoEscolher={(v) => pergunta.responder(v)} dica={t('tef.cobranca.tecla')} testid="tef-menu-cliente" />;
  return (
    <Stack gap={4}>
      <TextInput
        ref={campo}
        label={pergunta.texto}
        placeholder={pergunta.mascara || undefined}
        type={pergunta.tipo === '*' ? 'password' : 'text'}
        inputMode={pergunta.tipo === 'N' ? 'numeric' : undefined}
        value={valor}
        onChange={(e) => setValor(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          pergunta.responder(e.currentTarget.value.trim() || null);
        }}
        data-testid="tef-campo-cliente"
      />
      <Text size="xs" c="dimmed">
        {t('tef.cobranca.responder')}
      </Text>
    </Stack>
  );
}
