// The editor's dialogs over the pending pieces: giving back (per piece with its
// confirmation or quantity, by scanning, and concluding) and marking pieces to invoice
// in a sale. Both read codes the same way ("3x1691" marks 3 units).
import { useRef, useState, type KeyboardEvent } from 'react';
import { Alert, Button, Group, Kbd, Modal, ScrollArea, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { dec } from '../../domain/decimais';
import { formatarQuantidade, formatarTotal } from '../../domain/numeros';
import { DialogoCampos, type PedidoDeCampos } from '../../selling/venda/dialogos';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { useTeclaConcluir } from '../../shell/teclado';
import { itensMarcados, marcarPorCodigo, pendentes, quantidadeADevolver, textoDaGrade, type Condicional, type ItemCondicional } from './regras';
import { condicionalService } from './servico';

type Perguntar = { pedido: PedidoDeCampos; responder: (v: Record<string, string> | null) => void } | null;

function TabelaDePecas(p: { itens: ItemCondicional[]; marcadas: Record<number, string>; aoEscolher?: (i: ItemCondicional) => void; rotuloMarcadas: string }) {
  const { t } = useTranslation();
  const tecla = (i: ItemCondicional) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' && p.aoEscolher) {
      e.preventDefault();
      e.stopPropagation();
      p.aoEscolher(i);
    }
  };
  return (
    <ScrollArea.Autosize mah={320}>
      <Table highlightOnHover data-testid="condicional-pecas-pendentes">
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{t('condicional.editor.colunas.codigo')}</Table.Th>
            <Table.Th>{t('condicional.editor.colunas.descricao')}</Table.Th>
            <Table.Th ta="right">{t('condicional.editor.colunas.pendente')}</Table.Th>
            <Table.Th ta="right">{p.rotuloMarcadas}</Table.Th>
            <Table.Th ta="right">{t('condicional.editor.colunas.valor')}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {p.itens.map((i) => (
            <Table.Tr
              key={i.id}
              tabIndex={p.aoEscolher ? 0 : undefined}
              onKeyDown={tecla(i)}
              onDoubleClick={() => p.aoEscolher?.(i)}
              style={{ cursor: p.aoEscolher ? 'pointer' : undefined }}
              data-testid="condicional-peca-pendente"
              data-marcada={dec(p.marcadas[i.id] ?? '0').gt(0) || undefined}
            >
              <Table.Td>{i.produto_id}</Table.Td>
              <Table.Td>
                {i.descricao}
                {textoDaGrade(i)}
              </Table.Td>
              <Table.Td ta="right">{formatarQuantidade(i.quantidade)}</Table.Td>
              <Table.Td ta="right" fw={600}>
                {formatarQuantidade(p.marcadas[i.id] ?? '0')}
              </Table.Td>
              <Table.Td ta="right">{formatarTotal(i.valor_final)}</Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </ScrollArea.Autosize>
  );
}

function useLeitura(itens: ItemCondicional[], erroSemPendente: string) {
  const { t } = useTranslation();
  const [marcadas, setMarcadas] = useState<Record<number, string>>({});
  const [codigo, setCodigo] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const ler = () => {
    if (!codigo.trim()) return;
    const r = marcarPorCodigo(itens, marcadas, codigo);
    setCodigo('');
    if (!r.ok) return setErro(r.erro === 'naoLocalizado' ? t('condicional.pecas.naoLocalizado') : r.erro === 'semPendente' ? erroSemPendente : t('condicional.pecas.quantidadeInvalida'));
    setErro(null);
    setMarcadas(r.marcadas);
  };
  return { marcadas, setMarcadas, codigo, setCodigo, erro, setErro, ler };
}

export function DialogoDevolver({ condicional, onAtualizada, onFechar }: { condicional: Condicional; onAtualizada: (c: Condicional) => void; onFechar: () => void }) {
  const { t } = useTranslation();
  const corpo = useRef<HTMLDivElement>(null);
  const itens = pendentes(condicional);
  const leitura = useLeitura(itens, t('condicional.pecas.nenhumPendenteDevolver'));
  const [perguntar, setPerguntar] = useState<Perguntar>(null);
  const [ocupado, setOcupado] = useState(false);

  const enviar = async (lista: ReturnType<typeof itensMarcados>, concluir: boolean) => {
    setOcupado(true);
    try {
      const c = await condicionalService.devolver(condicional.id, lista, concluir);
      aviso.sucesso(t(lista.length === 1 ? 'condicional.pecas.itemDevolvido' : 'condicional.pecas.itensDevolvidos'));
      onAtualizada(c);
      onFechar();
    } catch (e) {
      leitura.setErro(e instanceof Error ? e.message : t('condicional.erros.devolver'));
    } finally {
      setOcupado(false);
    }
  };

  const pedirCampos = (pedido: PedidoDeCampos) => new Promise<Record<string, string> | null>((responder) => setPerguntar({ pedido, responder: (v) => (setPerguntar(null), responder(v)) }));

  const devolverPeca = async (i: ItemCondicional) => {
    if (ocupado) return;
    let quantidade = '1';
    if (dec(i.quantidade).eq(1)) {
      if (!(await confirmar({ titulo: t('condicional.pecas.confirmarDevolver', { item: i.descricao, grade: textoDaGrade(i) }) }))) return;
    } else {
      const v = await pedirCampos({
        titulo: t('condicional.pecas.quantidadeADevolver'),
        descricao: `${i.descricao}${textoDaGrade(i)}`,
        campos: [{ nome: 'q', rotulo: t('condicional.pecas.quantidadeADevolver'), inicial: formatarQuantidade(i.quantidade) }],
        validar: (x) => {
          const r = quantidadeADevolver(x.q, i.quantidade);
          if (r.ok) return null;
          return r.erro === 'informe' ? t('condicional.pecas.informeQuantidade') : t('condicional.pecas.quantidadeSuperior', { qtd: r.qtd });
        },
      });
      if (!v) return;
      const r = quantidadeADevolver(v.q, i.quantidade);
      if (!r.ok) return;
      quantidade = r.quantidade;
    }
    await enviar([{ id: i.id, produto_id: i.produto_id, grade_id: i.grade_id, quantidade }], false);
  };

  const devolverMarcados = () => {
    if (ocupado) return;
    if (itens.length === 0) return leitura.setErro(t('condicional.pecas.nenhumPendenteDevolver'));
    const lista = itensMarcados(itens, leitura.marcadas);
    if (lista.length === 0) return leitura.setErro(t('condicional.pecas.nenhumMarcadoDevolver'));
    void enviar(lista, false);
  };

  const concluir = async () => {
    if (ocupado) return;
    if (!(await confirmar({ titulo: t('condicional.pecas.confirmarConcluir'), descricao: t('condicional.pecas.confirmarConcluirDescricao') }))) return;
    await enviar(itensMarcados(itens, Object.fromEntries(itens.map((i) => [i.id, i.quantidade]))), true);
  };

  useTeclaConcluir(devolverMarcados, { container: corpo });

  return (
    <Modal opened onClose={onFechar} centered size="xl" title={<Text fw={700}>{t('condicional.pecas.tituloDevolver')}</Text>}>
      <Stack ref={corpo} data-testid="dialogo-devolver">
        <CampoDeLeitura leitura={leitura} rotulo={t('condicional.pecas.leituraDevolver')} testid="devolver-codigo" />
        <Text size="xs" c="dimmed">
          {t('condicional.pecas.dicaDevolver')}
        </Text>
        <TabelaDePecas itens={itens} marcadas={leitura.marcadas} aoEscolher={(i) => void devolverPeca(i)} rotuloMarcadas={t('condicional.pecas.marcadas')} />
        {leitura.erro && (
          <Alert color="red" data-testid="devolver-erro">
            {leitura.erro}
          </Alert>
        )}
        <Group justify="space-between">
          <Button variant="light" color="orange" onClick={() => void concluir()} disabled={ocupado || itens.length === 0} data-testid="devolver-concluir">
            {t('condicional.pecas.concluir')}
          </Button>
          <Group>
            <Button variant="default" onClick={onFechar}>
              {t('condicional.pecas.fechar')}
            </Button>
            <Button onClick={devolverMarcados} loading={ocupado} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="devolver-marcados">
              {t('condicional.pecas.devolverMarcados')}
            </Button>
          </Group>
        </Group>
      </Stack>
      {perguntar && <DialogoCampos pedido={perguntar.pedido} onFim={perguntar.responder} />}
    </Modal>
  );
}

/** The scan field of a dialog over the pieces: Enter reads the code (a piece, a multiplier). */
function CampoDeLeitura({ leitura, rotulo, testid }: { leitura: ReturnType<typeof useLeitura>; rotulo: string; testid: string }) {
  return (
    <TextInput
      label={rotulo}
      value={leitura.codigo}
      onChange={(e) => leitura.setCodigo(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          leitura.ler();
        }
      }}
      autoComplete="off"
      data-autofocus
      data-testid={testid}
    />
  );
}

export function DialogoFaturar({ condicional, onLevar, onFechar }: { condicional: Condicional; onLevar: (marcadas: Record<number, string>) => Promise<void>; onFechar: () => void }) {
  const { t } = useTranslation();
  const corpo = useRef<HTMLDivElement>(null);
  const itens = pendentes(condicional);
  const leitura = useLeitura(itens, t('condicional.pecas.nenhumPendenteFaturar'));
  const [ocupado, setOcupado] = useState(false);

  const levar = async () => {
    if (ocupado) return;
    if (itensMarcados(itens, leitura.marcadas).length === 0) return leitura.setErro(t('condicional.pecas.nenhumMarcadoFaturar'));
    setOcupado(true);
    try {
      await onLevar(leitura.marcadas);
    } catch (e) {
      leitura.setErro(e instanceof Error ? e.message : String(e));
    } finally {
      setOcupado(false);
    }
  };
  const marcarTudo = () => leitura.setMarcadas(Object.fromEntries(itens.map((i) => [i.id, i.quantidade])));

  useTeclaConcluir(() => void levar(), { container: corpo });

  return (
    <Modal opened onClose={onFechar} centered size="xl" title={<Text fw={700}>{t('condicional.pecas.tituloFaturar')}</Text>}>
      <Stack ref={corpo} data-testid="dialogo-faturar">
        <CampoDeLeitura leitura={leitura} rotulo={t('condicional.pecas.leituraFaturar')} testid="faturar-codigo" />
        <TabelaDePecas
          itens={itens}
          marcadas={leitura.marcadas}
          aoEscolher={(i) => leitura.setMarcadas({ ...leitura.marcadas, [i.id]: dec(leitura.marcadas[i.id] ?? '0').gt(0) ? '0' : i.quantidade })}
          rotuloMarcadas={t('condicional.pecas.paraVenda')}
        />
        {leitura.erro && (
          <Alert color="red" data-testid="faturar-erro">
            {leitura.erro}
          </Alert>
        )}
        <Group justify="space-between">
          <Button variant="subtle" onClick={marcarTudo} disabled={itens.length === 0}>
            {t('condicional.pecas.marcarTudo')}
          </Button>
          <Group>
            <Button variant="default" onClick={onFechar}>
              {t('condicional.pecas.fechar')}
            </Button>
            <Button onClick={() => void levar()} loading={ocupado} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="faturar-levar">
              {t('condicional.pecas.levarParaVenda')}
            </Button>
          </Group>
        </Group>
      </Stack>
    </Modal>
  );
}
