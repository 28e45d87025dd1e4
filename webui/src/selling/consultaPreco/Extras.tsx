// What the server adds to the price lookup: pieces out on pending conditionals (and
// who has them), the stock of the other stores (per variation when one is chosen)
// and, from a sale line, the reservation of pieces at one of those stores.
import { useEffect, useState } from 'react';
import { Alert, Badge, Button, Card, Group, Loader, Modal, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useNumeros } from '../../shell/campos/useNumeros';
import { dec, decOuNulo, texto } from '../../domain/decimais';
import { sugestaoDeReserva } from '../../domain/reservas';
import { SemServidor, type PecasEmCondicional, type SaldoNaLoja } from '../reservas/servidor';

type Estado<T> = { tipo: 'carregando' } | { tipo: 'ok'; dados: T } | { tipo: 'erro'; semServidor: boolean; texto: string };

/** Runs a server read for the product and keeps its state (a newer product wins). */
export function useDoServidor<T>(chave: string | null, ler: () => Promise<T>): Estado<T> | null {
  const [estado, setEstado] = useState<Estado<T> | null>(null);
  useEffect(() => {
    if (chave === null) {
      setEstado(null);
      return;
    }
    let vivo = true;
    setEstado({ tipo: 'carregando' });
    ler().then(
      (dados) => vivo && setEstado({ tipo: 'ok', dados }),
      (e: unknown) => vivo && setEstado({ tipo: 'erro', semServidor: e instanceof SemServidor, texto: e instanceof Error ? e.message : String(e) }),
    );
    return () => {
      vivo = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chave]);
  return estado;
}

export function PainelCondicionais({ estado, variacoes }: { estado: Estado<PecasEmCondicional> | null; variacoes: Map<number, string> }) {
  const { t } = useTranslation();
  const n = useNumeros();
  const [aberto, setAberto] = useState(false);
  const [vendo, setVendo] = useState<number | null>(null);
  if (!estado) return null;
  const corpo = () => {
    if (estado.tipo === 'carregando') return <Loader size="xs" />;
    if (estado.tipo === 'erro')
      return <Text size="sm" c="red" data-testid="condicionais-erro">{estado.semServidor ? t('consultaPreco.condicionais.semConexao') : estado.texto}</Text>;
    const d = estado.dados;
    return (
      <Stack gap={4}>
        <Text size="sm" data-testid="condicionais-total">{t('consultaPreco.condicionais.total', { quantidade: n.quantidade(d.total) })}</Text>
        {d.grades.filter((g) => g.gradeId !== null).map((g) => (
          <Text size="xs" c="dimmed" key={g.gradeId}>{`${variacoes.get(g.gradeId!) ?? g.gradeId}: ${n.quantidade(g.quantidade)}`}</Text>
        ))}
        {d.condicionais.length > 0 && (
          <Button size="xs" variant="light" onClick={() => setAberto(true)} data-testid="condicionais-ver">
            {t('consultaPreco.condicionais.verQuem')}
          </Button>
        )}
      </Stack>
    );
  };
  const escolhida = estado.tipo === 'ok' ? estado.dados.condicionais.find((c) => c.id === vendo) : undefined;
  return (
    <Card withBorder data-testid="painel-condicionais">
      <Text fw={600}>{t('consultaPreco.condicionais.titulo')}</Text>
      {corpo()}
      <Modal opened={aberto} onClose={() => { setAberto(false); setVendo(null); }} title={t('consultaPreco.condicionais.verQuem')} size="lg">
        {estado.tipo === 'ok' && !escolhida && (
          <Table data-testid="condicionais-lista">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('consultaPreco.condicionais.cliente')}</Table.Th>
                <Table.Th>{t('consultaPreco.condicionais.vendedor')}</Table.Th>
                <Table.Th>{t('consultaPreco.condicionais.emissao')}</Table.Th>
                <Table.Th ta="right">{t('consultaPreco.condicionais.pecas')}</Table.Th>
                <Table.Th />
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {estado.dados.condicionais.map((c, i) => (
                <Table.Tr key={c.id} data-testid="condicional-com-peca">
                  <Table.Td>{c.cliente}</Table.Td>
                  <Table.Td>{c.vendedor}</Table.Td>
                  <Table.Td>{c.emissao}</Table.Td>
                  <Table.Td ta="right">{n.quantidade(c.pecas)}</Table.Td>
                  <Table.Td>
                    <Button size="xs" variant="subtle" onClick={() => setVendo(c.id)} {...(i === 0 ? { 'data-autofocus': true } : {})}>
                      {t('consultaPreco.condicionais.abrir', { id: c.id })}
                    </Button>
                  </Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )}
        {escolhida && (
          <Stack data-testid="condicional-somente-leitura">
            <Alert color="gray">{t('consultaPreco.condicionais.somenteLeitura')}</Alert>
            <Text fw={600}>{`#${escolhida.id} · ${escolhida.cliente}`}</Text>
            {escolhida.itens.map((it, k) => (
              <Text size="sm" key={k}>{`${it.gradeId !== null ? (variacoes.get(it.gradeId) ?? it.gradeId) : '—'}: ${n.quantidade(it.quantidade)}`}</Text>
            ))}
            <Button variant="default" onClick={() => setVendo(null)} data-autofocus>{t('consultaPreco.voltar')}</Button>
          </Stack>
        )}
      </Modal>
    </Card>
  );
}

export interface ContextoDaReserva {
  /** Σ quantities of the product and variation on the sale's lines. */
  naVenda: string;
  /** Σ reserved pieces of it on the sale's lines. */
  jaReservado: string;
  saldoLocal: string | null;
  descricaoDaLinha: string;
  podeReservar: boolean;
}

export function PainelOutrasLojas(props: {
  estado: Estado<SaldoNaLoja[]> | null;
  armazenamentoId: number | null;
  gradeId: number | null;
  temVariacoes: boolean;
  reserva: ContextoDaReserva | null;
  aoReservar: (loja: SaldoNaLoja) => void;
}) {
  const { t } = useTranslation();
  const n = useNumeros();
  const { estado } = props;
  if (!estado) return null;
  const saldoDe = (l: SaldoNaLoja) => (props.gradeId !== null ? (l.grades.find((g) => g.gradeId === props.gradeId)?.saldo ?? '0') : l.saldo);
  return (
    <Card withBorder data-testid="painel-outras-lojas">
      <Text fw={600}>{t('consultaPreco.lojas.titulo')}</Text>
      {props.temVariacoes && props.gradeId === null && <Text size="xs" c="dimmed">{t('consultaPreco.lojas.toqueVariacao')}</Text>}
      {estado.tipo === 'carregando' && <Loader size="xs" />}
      {estado.tipo === 'erro' && (
        <Text size="sm" c="red" data-testid="lojas-erro">{estado.semServidor ? t('consultaPreco.lojas.semConexao') : estado.texto}</Text>
      )}
      {estado.tipo === 'ok' && (
        <Table>
          <Table.Tbody>
            {estado.dados.map((l) => {
              const esta = l.armazenamentoId === props.armazenamentoId;
              return (
                <Table.Tr key={l.armazenamentoId} data-testid="loja" data-armazenamento={l.armazenamentoId}>
                  <Table.Td>
                    {l.loja}
                    {esta && <Badge ml="xs" size="xs" variant="light">{t('consultaPreco.lojas.estaLoja')}</Badge>}
                  </Table.Td>
                  <Table.Td ta="right" data-testid="loja-saldo">{n.quantidade(saldoDe(l))}</Table.Td>
                  <Table.Td>
                    {props.reserva && !esta &&
                      (props.reserva.podeReservar ? (
                        <Button size="xs" variant="light" onClick={() => props.aoReservar(l)} data-testid="loja-reservar">
                          {t('consultaPreco.reserva.reservar')}
                        </Button>
                      ) : (
                        <Text size="xs" c="dimmed">{t('consultaPreco.reserva.semPermissao')}</Text>
                      ))}
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
    </Card>
  );
}

export function DialogoReserva(props: {
  loja: SaldoNaLoja | null;
  gradeId: number | null;
  contexto: ContextoDaReserva;
  ocupado: boolean;
  aoFechar: () => void;
  aoConfirmar: (quantidade: string) => void;
}) {
  const { t } = useTranslation();
  const n = useNumeros();
  const { loja, contexto } = props;
  const sugestao = sugestaoDeReserva(dec(contexto.naVenda), decOuNulo(contexto.saldoLocal), dec(contexto.jaReservado));
  const [quantidade, setQuantidade] = useState(sugestao ?? '');
  const [erro, setErro] = useState<string | null>(null);
  useEffect(() => {
    setQuantidade(sugestao ?? '');
    setErro(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loja?.armazenamentoId]);
  if (!loja) return null;
  const saldoDaLoja = props.gradeId !== null ? (loja.grades.find((g) => g.gradeId === props.gradeId)?.saldo ?? '0') : loja.saldo;
  const confirmar = () => {
    const q = decOuNulo(quantidade.replace(',', '.'));
    if (!q || q.lte(0)) {
      setErro(t('consultaPreco.reserva.erros.quantidade'));
      return;
    }
    props.aoConfirmar(texto(q));
  };
  return (
    <Modal opened onClose={props.aoFechar} title={t('consultaPreco.reserva.titulo', { loja: loja.loja })}>
      <Stack gap="xs" data-testid="dialogo-reserva">
        <Text size="sm" c="dimmed">{contexto.descricaoDaLinha}</Text>
        <Group justify="space-between"><Text size="sm">{t('consultaPreco.reserva.naVenda')}</Text><Text size="sm" data-testid="reserva-na-venda">{n.quantidade(contexto.naVenda)}</Text></Group>
        <Group justify="space-between"><Text size="sm">{t('consultaPreco.reserva.saldoAqui')}</Text><Text size="sm">{contexto.saldoLocal === null ? '—' : n.quantidade(contexto.saldoLocal)}</Text></Group>
        {dec(contexto.jaReservado).gt(0) && (
          <Group justify="space-between"><Text size="sm">{t('consultaPreco.reserva.jaReservado')}</Text><Text size="sm">{n.quantidade(contexto.jaReservado)}</Text></Group>
        )}
        <Group justify="space-between"><Text size="sm">{t('consultaPreco.reserva.saldoEm', { loja: loja.loja })}</Text><Text size="sm">{n.quantidade(saldoDaLoja)}</Text></Group>
        <TextInput
          label={t('consultaPreco.reserva.quantas')}
          description={sugestao ? t('consultaPreco.reserva.sugestao') : undefined}
          value={quantidade}
          inputMode="decimal"
          onChange={(e) => {
            setQuantidade(e.currentTarget.value);
            setErro(null);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              confirmar();
            }
          }}
          error={erro}
          data-autofocus
          data-testid="reserva-quantidade"
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={props.aoFechar}>{t('consultaPreco.cancelar')}</Button>
          <Button onClick={confirmar} loading={props.ocupado} data-testid="reserva-confirmar">{t('consultaPreco.reserva.reservar')}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}
