// "Vale Crédito #id": a voucher's value, state, customer, origin and destination (with
// links to the return and the sale), codes, dates and the server's message; prints the
// thermal voucher or opens the server's PDF. `abrirVale` opens it from any screen; the
// customer's vouchers (`abrirValesDoCliente`) list them and open each one.
import { useEffect, useState } from 'react';
import { Alert, Anchor, Badge, Button, Group, Loader, Modal, SimpleGrid, Stack, Table, Text, TextInput } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { empresaDoRecibo } from '../../selling/caixa/acoes';
import { dataHoraBr, impressao, mostrarPdf } from '../../selling/recibos';
import { historico } from '../../selling/historico';
import { aviso } from '../../shell/avisos';
import { criarLoja, useLoja } from '../../shell/loja';
import { montarNaRaiz } from '../../shell/servicos';
import { cupomDoVale, textoDaReferencia } from './recibo';
import { CHAVE_DO_ESTADO, codigoDoVale, destinoDoVale, origemDoVale, type ValeCredito } from './regras';
import { voucherCredit } from './servico';

type Estado = { vale: number | string | null; cliente: { id: number; nome: string } | null; vez: number };
const loja = criarLoja<Estado>({ vale: null, cliente: null, vez: 0 });
let montado = false;
const montar = () => {
  if (montado) return;
  montado = true;
  montarNaRaiz('vale.credito', HostVale);
};

export function abrirVale(idOuCodigo: number | string): void {
  montar();
  loja.definir((s) => ({ ...s, vale: idOuCodigo, vez: s.vez + 1 }));
}

export function abrirValesDoCliente(cliente: { id: number; nome: string }): void {
  montar();
  loja.definir((s) => ({ ...s, cliente, vez: s.vez + 1 }));
}

function HostVale() {
  const s = useLoja(loja);
  return (
    <>
      {s.cliente && <DialogoValesDoCliente key={`c${s.vez}`} cliente={s.cliente} onFechar={() => loja.definir((x) => ({ ...x, cliente: null }))} />}
      {s.vale !== null && <DialogoVale key={`v${s.vez}`} idOuCodigo={s.vale} onFechar={() => loja.definir((x) => ({ ...x, vale: null }))} />}
    </>
  );
}

const corDoEstado = { P: 'green', U: 'gray', C: 'red', B: 'orange', '?': 'gray' } as const;

export function DialogoVale({ idOuCodigo, onFechar }: { idOuCodigo: number | string; onFechar: () => void }) {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const [vale, setVale] = useState<ValeCredito | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  useEffect(() => {
    voucherCredit.detalhe(idOuCodigo).then(setVale, (e: unknown) => setErro(e instanceof Error ? e.message : t('vale.detalhe.naoCarregado')));
  }, [idOuCodigo, t]);

  const imprimir = async () => {
    if (!vale || ocupado) return;
    setOcupado(true);
    try {
      const r = await impressao.imprimir(cupomDoVale(vale, { empresa: await empresaDoRecibo(), colunas: impressao.colunas() }));
      if (r.ok) aviso.sucesso(impressao.mensagem(r));
      else aviso.erro(impressao.mensagem(r));
    } finally {
      setOcupado(false);
    }
  };
  const pdf = async () => {
    if (!vale || ocupado) return;
    setOcupado(true);
    try {
      await mostrarPdf(await voucherCredit.pdf(vale.id), t('vale.detalhe.titulo', { id: vale.id }));
    } catch (e) {
      aviso.erro(e instanceof Error ? e.message : t('vale.detalhe.pdfFalhou'));
    } finally {
      setOcupado(false);
    }
  };

  const origem = vale ? origemDoVale(vale) : null;
  const destino = vale ? destinoDoVale(vale) : null;
  const linha = (rotulo: string, valor: React.ReactNode, testid?: string) =>
    valor ? (
      <Stack gap={0}>
        <Text size="xs" c="dimmed">
          {rotulo}
        </Text>
        <Text size="sm" data-testid={testid}>
          {valor}
        </Text>
      </Stack>
    ) : null;

  return (
    <Modal opened onClose={onFechar} centered size="lg" title={<Text fw={700}>{t('vale.detalhe.titulo', { id: vale?.id ?? idOuCodigo })}</Text>} data-testid="dialogo-vale">
      {erro && <Alert color="red">{erro}</Alert>}
      {!vale && !erro && <Loader />}
      {vale && (
        <Stack>
          <Group justify="space-between">
            <Text size="xl" fw={700} data-testid="vale-valor">
              {formatarTotal(vale.valor)}
            </Text>
            <Badge color={corDoEstado[vale.estado]} style={{ textTransform: 'none' }} data-testid="vale-situacao">
              {t(CHAVE_DO_ESTADO[vale.estado])}
            </Badge>
          </Group>
          <SimpleGrid cols={2}>
            {linha(t('vale.detalhe.cliente'), vale.n_pessoa ? `${vale.pessoa_id ?? ''} — ${vale.n_pessoa}` : null)}
            {linha(t('vale.detalhe.loja'), vale.n_unidade)}
            {linha(t('vale.detalhe.codigo'), codigoDoVale(vale), 'vale-codigo')}
            {linha(t('vale.detalhe.referente'), vale.referente)}
            {linha(
              t('vale.detalhe.origem'),
              origem && (
                <>
                  {textoDaReferencia(origem)}{' '}
                  {origem.tipo === 'devolucao' && (
                    <Anchor
                      size="sm"
                      onClick={() => {
                        onFechar();
                        void navegar({ to: '/devolucao/$id', params: { id: String(origem.id) } } as never);
                      }}
                    >
                      {t('vale.origem.verDevolucao')}
                    </Anchor>
                  )}
                </>
              ),
              'vale-origem',
            )}
            {linha(
              t('vale.detalhe.destino'),
              destino &&
                (destino.tipo === 'venda' ? (
                  <Anchor size="sm" onClick={() => historico.verVenda(destino.id)}>
                    {textoDaReferencia(destino)}
                  </Anchor>
                ) : (
                  textoDaReferencia(destino)
                )),
              'vale-destino',
            )}
            {linha(t('vale.detalhe.emissao'), vale.dataemissao && dataHoraBr(vale.dataemissao))}
            {linha(t('vale.detalhe.criacao'), vale.datacriacao && dataHoraBr(vale.datacriacao))}
            {linha(t('vale.detalhe.atualizacao'), vale.dataatualizacao && dataHoraBr(vale.dataatualizacao))}
            {linha(t('vale.detalhe.uso'), vale.data_uso && dataHoraBr(vale.data_uso))}
          </SimpleGrid>
          {vale.message && <Alert color="blue" title={t('vale.detalhe.mensagem')}>{vale.message}</Alert>}
          <Group justify="flex-end">
            <Button variant="default" onClick={() => void pdf()} disabled={ocupado} data-testid="vale-pdf">
              {t('vale.detalhe.pdf')}
            </Button>
            <Button onClick={() => void imprimir()} loading={ocupado} data-autofocus data-testid="vale-imprimir">
              {t('vale.detalhe.imprimir')}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}

export function DialogoValesDoCliente({ cliente, onFechar }: { cliente: { id: number; nome: string }; onFechar: () => void }) {
  const { t } = useTranslation();
  const [vales, setVales] = useState<ValeCredito[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [codigo, setCodigo] = useState('');
  useEffect(() => {
    voucherCredit.list(cliente.id).then(setVales, (e: unknown) => setErro(e instanceof Error ? e.message : String(e)));
  }, [cliente.id]);
  return (
    <Modal opened onClose={onFechar} centered size="xl" title={<Text fw={700}>{t('vale.lista.titulo', { cliente: cliente.nome })}</Text>} data-testid="dialogo-vales-cliente">
      <Stack>
        <TextInput
          label={t('vale.lista.campo')}
          value={codigo}
          onChange={(e) => setCodigo(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && codigo.trim()) {
              e.preventDefault();
              abrirVale(codigo.trim());
            }
          }}
          data-autofocus
        />
        {erro && <Alert color="red">{erro}</Alert>}
        {vales && vales.length === 0 && <Text c="dimmed">{t('vale.lista.nenhum')}</Text>}
        {vales && vales.length > 0 && (
          <Table highlightOnHover data-testid="vales-cliente">
            <Table.Thead>
              <Table.Tr>
                {(['codigo', 'emissao', 'valor', 'situacao', 'origem'] as const).map((c) => (
                  <Table.Th key={c}>{t(`vale.lista.colunas.${c}`)}</Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {vales.map((v) => (
                <Table.Tr key={v.id} tabIndex={0} style={{ cursor: 'pointer' }} onClick={() => abrirVale(v.id)} onKeyDown={(e) => e.key === 'Enter' && abrirVale(v.id)}>
                  <Table.Td>{codigoDoVale(v)}</Table.Td>
                  <Table.Td>{v.dataemissao ? dataHoraBr(v.dataemissao) : ''}</Table.Td>
                  <Table.Td>{formatarTotal(v.valor)}</Table.Td>
                  <Table.Td>{t(CHAVE_DO_ESTADO[v.estado])}</Table.Td>
                  <Table.Td>{textoDaReferencia(origemDoVale(v))}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )}
      </Stack>
    </Modal>
  );
}
