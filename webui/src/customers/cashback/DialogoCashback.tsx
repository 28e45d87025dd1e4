// The cashback statement (home F8): the operator picks the customer, then sees the
// available balance, what is still to be released and the movements, with the
// server's PDF. Mounted at the root on first use.
import { useEffect, useMemo, useState } from 'react';
import { Alert, Button, Group, Loader, Modal, Stack, Table, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { dataBr, dataHoraBr, impressao, mostrarPdf } from '../../selling/recibos';
import { DialogoEscolha, type PedidoDeEscolha } from '../../selling/venda/dialogos';
import { buscarClientes } from '../../selling/venda/consultas';
import { aviso } from '../../shell/avisos';
import { criarLoja, useLoja } from '../../shell/loja';
import { montarNaRaiz } from '../../shell/servicos';
import { cashbackService, type MovimentoCashback, type SaldoCashback } from './servico';

type Estado = { fase: 'fechado' | 'escolher' | 'extrato'; cliente: { id: number; nome: string } | null; vez: number };
const loja = criarLoja<Estado>({ fase: 'fechado', cliente: null, vez: 0 });
let montado = false;

export function abrirExtratoCashback(cliente?: { id: number; nome: string }): void {
  if (!montado) {
    montado = true;
    montarNaRaiz('cashback.extrato', HostCashback);
  }
  loja.definir((s) => ({ fase: cliente ? 'extrato' : 'escolher', cliente: cliente ?? null, vez: s.vez + 1 }));
}

function HostCashback() {
  const { t } = useTranslation();
  const s = useLoja(loja);
  // The names seen in the search, so the statement can show the chosen one.
  const vistos = useMemo(() => new Map<number, string>(), []);
  const pedido = useMemo<PedidoDeEscolha>(
    () => ({
      titulo: t('cashback.extrato.titulo'),
      descricao: t('cashback.extrato.cliente'),
      buscar: async (texto) => {
        const r = await buscarClientes(texto);
        for (const c of r) vistos.set(c.id, c.nome);
        return r;
      },
    }),
    [t, vistos],
  );
  const fechar = () => loja.definir((x) => ({ ...x, fase: 'fechado' }));
  if (s.fase === 'escolher')
    return (
      <DialogoEscolha
        key={s.vez}
        pedido={pedido}
        onFim={(r) => {
          if (!r || r.id === null) return fechar();
          loja.definir((x) => ({ ...x, fase: 'extrato', cliente: { id: r.id!, nome: vistos.get(r.id!) ?? `#${r.id}` } }));
        }}
      />
    );
  if (s.fase === 'extrato' && s.cliente) return <DialogoExtratoCashback key={s.vez} cliente={s.cliente} onFechar={fechar} />;
  return null;
}

function DialogoExtratoCashback({ cliente, onFechar }: { cliente: { id: number; nome: string }; onFechar: () => void }) {
  const { t } = useTranslation();
  const [dados, setDados] = useState<(SaldoCashback & { movimentos: MovimentoCashback[] }) | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  useEffect(() => {
    cashbackService.extrato(cliente.id).then(setDados, (e: unknown) => setErro(e instanceof Error ? e.message : t('cashback.extrato.naoConsultado')));
  }, [cliente.id, t]);
  const pdf = async () => {
    try {
      const bytes = await cashbackService.pdf(cliente.id);
      if (await mostrarPdf(bytes, t('cashback.extrato.titulo'))) await impressao.imprimirPdf(bytes, impressao.config().impressoraA4, `extrato cashback ${cliente.id}`);
    } catch {
      aviso.erro(t('cashback.extrato.pdfFalhou'));
    }
  };
  return (
    <Modal opened onClose={onFechar} centered size="lg" title={<Text fw={700}>{`${t('cashback.extrato.titulo')} · ${cliente.nome}`}</Text>} data-testid="dialogo-cashback">
      {erro && <Alert color="red">{erro}</Alert>}
      {!dados && !erro && <Loader />}
      {dados && !dados.participante && <Alert color="gray">{t('cashback.extrato.naoParticipa')}</Alert>}
      {dados && dados.participante && (
        <Stack>
          <Group justify="space-between">
            <Text data-testid="cashback-disponivel">
              {t('cashback.extrato.saldo')}: <b>{formatarTotal(dados.disponivel)}</b>
            </Text>
            <Text c="dimmed" data-testid="cashback-futuro">
              {t('cashback.extrato.futuro')}: {formatarTotal(dados.futuro)}
            </Text>
          </Group>
          {dados.movimentos.length === 0 ? (
            <Text c="dimmed">{t('cashback.extrato.nenhum')}</Text>
          ) : (
            <Table striped data-testid="cashback-movimentos">
              <Table.Thead>
                <Table.Tr>
                  {(['data', 'operacao', 'documento', 'valor'] as const).map((c) => (
                    <Table.Th key={c}>{t(`cashback.extrato.colunas.${c}`)}</Table.Th>
                  ))}
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {dados.movimentos.map((m, k) => (
                  <Table.Tr key={k}>
                    <Table.Td>{dataHoraBr(m.data)}</Table.Td>
                    <Table.Td>
                      {m.operacao}
                      {!m.liberado && m.liberacao ? ` · ${t('cashback.extrato.liberaEm', { data: dataBr(m.liberacao) })}` : ''}
                    </Table.Td>
                    <Table.Td>{m.documento}</Table.Td>
                    <Table.Td>{formatarTotal(m.valor)}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          )}
        </Stack>
      )}
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={() => void pdf()} disabled={!dados?.participante}>
          {t('cashback.extrato.pdf')}
        </Button>
        <Button onClick={onFechar} data-autofocus>
          {t('cashback.extrato.fechar')}
        </Button>
      </Group>
    </Modal>
  );
}
