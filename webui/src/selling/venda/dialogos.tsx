// Dialogs of the sale screen: typed fields, choosers, the document kind, the actions
// menu and the cost table ("Nova operação" has a file of its own).
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Button, Group, Kbd, Modal, ScrollArea, SimpleGrid, Stack, Table, Text, TextInput, Textarea, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../domain/documentos';
import { formatarPercentual, formatarTotal } from '../../domain/numeros';
import { ErroDePreco } from '../../domain/precos';
import { ErroDeVenda, type CustoDaLinha, type LinhaDeAcao } from '../../domain/venda';
import { mensagemDeErro } from '../../shell/log';
import { ErroDeProduto } from '../produtos/leituraCodigo';
import type { PessoaDaLista } from './consultas';

/** Dictionary text of a refusal (its own key and values), else its message. */
export function textoDoErro(e: unknown, t: (k: string, o?: Record<string, unknown>) => string, padrao: string): string {
  if (e instanceof ErroDeVenda || e instanceof ErroDeProduto) return t(e.chave, { ...e.valores, defaultValue: e.message });
  if (e instanceof ErroDePreco) return t(e.chave, { defaultValue: e.message });
  return mensagemDeErro(e, padrao);
}

// --- typed fields -----------------------------------------------------------------------

export interface CampoPedido {
  nome: string;
  rotulo: string;
  inicial?: string;
  area?: boolean;
  dica?: string;
}

export interface PedidoDeCampos {
  titulo: string;
  descricao?: string;
  campos: CampoPedido[];
  /** Checks the answer; a text is shown and the dialog stays open. */
  validar?: (v: Record<string, string>) => Promise<string | null> | string | null;
  textoOk?: string;
  /** More input under the fields (the PIN pad); `preencher` fills fields and submits them. */
  extra?: (api: { preencher: (v: Record<string, string>) => void }) => ReactNode;
}

export function DialogoCampos({ pedido, onFim }: { pedido: PedidoDeCampos; onFim: (v: Record<string, string> | null) => void }) {
  const { t } = useTranslation();
  const [valores, setValores] = useState<Record<string, string>>(() => Object.fromEntries(pedido.campos.map((c) => [c.nome, c.inicial ?? ''])));
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const refs = useRef<Array<HTMLInputElement | HTMLTextAreaElement | null>>([]);
  const atuais = useRef(valores);
  atuais.current = valores;
  // The event's field is read here, in the handler: by the time a state updater runs,
  // React may have let go of the event and its target.
  const mudarCampo = (nome: string, texto: string) => {
    setValores((v) => ({ ...v, [nome]: texto }));
    setErro(null);
  };

  const enviar = async (v: Record<string, string> = valores) => {
    if (ocupado) return;
    setOcupado(true);
    try {
      const e = pedido.validar ? await pedido.validar(v) : null;
      if (e) {
        setErro(e);
        return;
      }
      onFim(v);
    } finally {
      setOcupado(false);
    }
  };
  const tecla = (i: number) => (e: KeyboardEvent) => {
    if (e.key !== 'Enter' || (pedido.campos[i].area && e.shiftKey)) return;
    e.preventDefault();
    if (i < pedido.campos.length - 1) refs.current[i + 1]?.focus();
    else void enviar();
  };
  return (
    <Modal opened onClose={() => onFim(null)} title={pedido.titulo} centered>
      <Stack data-testid="dialogo-campos">
        {pedido.descricao && <Text size="sm">{pedido.descricao}</Text>}
        {pedido.campos.map((c, i) =>
          c.area ? (
            <Textarea
              key={c.nome}
              ref={(el) => void (refs.current[i] = el)}
              label={c.rotulo}
              description={c.dica}
              autosize
              minRows={3}
              data-autofocus={i === 0 || undefined}
              value={valores[c.nome]}
              onChange={(e) => mudarCampo(c.nome, e.currentTarget.value)}
              onKeyDown={tecla(i)}
              data-testid={`campo-${c.nome}`}
            />
          ) : (
            <TextInput
              key={c.nome}
              ref={(el) => void (refs.current[i] = el)}
              label={c.rotulo}
              description={c.dica}
              data-autofocus={i === 0 || undefined}
              value={valores[c.nome]}
              onChange={(e) => mudarCampo(c.nome, e.currentTarget.value)}
              // a proposed value (the selected line) is selected: the first key replaces it
              onFocus={(e) => e.currentTarget.select()}
              onKeyDown={tecla(i)}
              data-testid={`campo-${c.nome}`}
            />
          ),
        )}
        {pedido.extra?.({
          preencher: (v) => {
            const novos = { ...atuais.current, ...v };
            setValores(novos);
            void enviar(novos);
          },
        })}
        {erro && (
          <Text c="red" size="sm" data-testid="erro-dialogo">
            {erro}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => onFim(null)}>
            {t('venda.dialogo.cancelar')}
          </Button>
          <Button onClick={() => void enviar()} loading={ocupado} rightSection={<Kbd size="xs">Enter</Kbd>} data-testid="dialogo-ok">
            {pedido.textoOk ?? t('venda.dialogo.confirmar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

// --- chooser ------------------------------------------------------------------------------

export interface PedidoDeEscolha {
  titulo: string;
  descricao?: string;
  buscar: (texto: string) => Promise<PessoaDaLista[]>;
  /** Offers "no one" first (answered as id null). */
  vazio?: string;
  /** Offers registering a new one (F2): answered as `novo` with the typed text. */
  novo?: string;
}

export type RespostaDeEscolha = { id: number | null; novo?: string };

export function DialogoEscolha({ pedido, onFim }: { pedido: PedidoDeEscolha; onFim: (r: RespostaDeEscolha | null) => void }) {
  const { t } = useTranslation();
  const [texto, setTexto] = useState('');
  const [itens, setItens] = useState<PessoaDaLista[]>([]);
  const [foco, setFoco] = useState(0);
  // the text the list on screen answers; Enter typed before a newer search came back
  // waits for it, so it never takes a stale row
  const [buscado, setBuscado] = useState<string | null>(null);
  const focoInicial = (t: string, r: unknown[]) => (pedido.vazio && t.trim() && r.length ? 1 : 0);
  useEffect(() => {
    let vivo = true;
    const h = setTimeout(() => {
      void pedido.buscar(texto).then((r) => {
        if (vivo) {
          setItens(r);
          setBuscado(texto);
          // with a search typed, Enter takes the first match rather than "no one"
          setFoco(focoInicial(texto, r));
        }
      });
    }, 150);
    return () => {
      vivo = false;
      clearTimeout(h);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [texto, pedido]);
  const vazio = pedido.vazio ? [{ id: null, nome: pedido.vazio, documento: '' }] : [];
  const opcoes: Array<{ id: number | null; nome: string; documento: string }> = [...vazio, ...itens];
  const tecla = (e: KeyboardEvent) => {
    if (e.key === 'F2' && pedido.novo) {
      e.preventDefault();
      e.stopPropagation();
      onFim({ id: null, novo: texto });
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setFoco((f) => Math.max(0, Math.min(opcoes.length - 1, f + (e.key === 'ArrowDown' ? 1 : -1))));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (buscado === texto) {
        if (opcoes[foco]) onFim({ id: opcoes[foco].id });
        return;
      }
      const pedidoDe = texto;
      void pedido.buscar(pedidoDe).then((r) => {
        const escolhida = [...vazio, ...r][focoInicial(pedidoDe, r)];
        if (escolhida) onFim({ id: escolhida.id });
      });
    }
  };
  return (
    <Modal opened onClose={() => onFim(null)} title={pedido.titulo} centered size="lg">
      <Stack data-testid="dialogo-escolha">
        {pedido.descricao && <Text size="sm">{pedido.descricao}</Text>}
        <Group align="flex-end" wrap="nowrap">
          <TextInput data-autofocus placeholder={t('venda.dialogo.buscar')} value={texto} onChange={(e) => setTexto(e.currentTarget.value)} onKeyDown={tecla} data-testid="escolha-busca" style={{ flex: 1 }} />
          {pedido.novo && (
            <Button variant="light" onClick={() => onFim({ id: null, novo: texto })} rightSection={<Kbd size="xs">F2</Kbd>} data-testid="escolha-novo">
              {pedido.novo}
            </Button>
          )}
        </Group>
        <ScrollArea h={320}>
          <Stack gap={2}>
            {opcoes.map((o, i) => (
              <UnstyledButton
                key={o.id ?? 'vazio'}
                onClick={() => onFim({ id: o.id })}
                p="xs"
                bg={i === foco ? 'var(--mantine-color-indigo-light)' : undefined}
                data-testid="escolha-opcao"
              >
                <Group justify="space-between">
                  <Text size="sm">{o.nome}</Text>
                  <Text size="xs" c="dimmed">
                    {o.documento ? formatarCpfCnpj(o.documento) : o.id !== null ? `#${o.id}` : ''}
                  </Text>
                </Group>
              </UnstyledButton>
            ))}
            {opcoes.length === 0 && (
              <Text size="sm" c="dimmed">
                {t('venda.dialogo.nadaEncontrado')}
              </Text>
            )}
          </Stack>
        </ScrollArea>
      </Stack>
    </Modal>
  );
}

// --- document kind ------------------------------------------------------------------------

export function DialogoDocumento({ onFim }: { onFim: (modelo: number | null) => void }) {
  const { t } = useTranslation();
  useEffect(() => {
    const ouvir = (e: globalThis.KeyboardEvent) => {
      const k = e.key.toLowerCase();
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (k === 'd' || k === 'o') {
        e.preventDefault();
        e.stopPropagation();
        onFim(k === 'd' ? 3 : 4);
      }
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, [onFim]);
  return (
    <Modal opened onClose={() => onFim(null)} title={t('venda.documento.titulo')} centered>
      <Stack data-testid="dialogo-documento">
        <Text size="sm">{t('venda.documento.pergunta')}</Text>
        <Group grow>
          <Button onClick={() => onFim(3)} rightSection={<Kbd size="xs">D</Kbd>} data-testid="documento-dav">
            {t('venda.documento.dav')}
          </Button>
          <Button variant="light" onClick={() => onFim(4)} rightSection={<Kbd size="xs">O</Kbd>} data-testid="documento-orcamento">
            {t('venda.documento.orcamento')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

// --- the actions menu ---------------------------------------------------------------------

export function MenuDoCaixa(props: {
  colunas: [LinhaDeAcao[], LinhaDeAcao[]];
  rotulo: (a: LinhaDeAcao) => string;
  habilitada: (a: LinhaDeAcao) => boolean;
  onAcao: (a: LinhaDeAcao, sub?: 'nova' | 'ver') => void;
  onFechar: () => void;
}) {
  const { t } = useTranslation();
  const [sub, setSub] = useState<LinhaDeAcao | null>(null);
  const botao = (a: LinhaDeAcao): ReactNode => (
    <Button
      key={a.acao}
      variant="default"
      justify="space-between"
      fullWidth
      size="compact-md"
      disabled={!props.habilitada(a)}
      rightSection={a.atalho ? <Kbd size="xs">{a.atalho}</Kbd> : null}
      onClick={() => (a.acao === 'sangria' || a.acao === 'suprimento' ? setSub(a) : props.onAcao(a))}
      data-testid={`acao-${a.acao}`}
    >
      {props.rotulo(a)}
    </Button>
  );
  return (
    <Modal opened onClose={props.onFechar} title={t('venda.menu.titulo')} size="xl" centered>
      {sub ? (
        <Stack>
          <Text fw={600}>{props.rotulo(sub)}</Text>
          <Group grow>
            <Button onClick={() => props.onAcao(sub, 'nova')}>{t('venda.menu.nova')}</Button>
            <Button variant="light" onClick={() => props.onAcao(sub, 'ver')}>
              {t('venda.menu.verLancamentos')}
            </Button>
          </Group>
        </Stack>
      ) : (
        <SimpleGrid cols={2} data-testid="menu-do-caixa">
          {/* compact rows: the whole menu fits a 768-pixel-high screen without a scroll bar */}
          <Stack gap={4}>{props.colunas[0].map(botao)}</Stack>
          <Stack gap={4}>{props.colunas[1].map(botao)}</Stack>
        </SimpleGrid>
      )}
    </Modal>
  );
}

// --- cost of the operation ----------------------------------------------------------------

export function DialogoCusto({ linhas, total, onFechar }: { linhas: CustoDaLinha[]; total: CustoDaLinha; onFechar: () => void }) {
  const { t } = useTranslation();
  const pct = (v: string | null) => (v === null ? '—' : `${formatarPercentual(v, 1, 1)}%`);
  const linha = (l: CustoDaLinha, rotulo: string) => (
    <Table.Tr key={rotulo}>
      <Table.Td>{rotulo}</Table.Td>
      <Table.Td ta="right">{formatarTotal(l.valor)}</Table.Td>
      <Table.Td ta="right">{formatarTotal(l.custo)}</Table.Td>
      <Table.Td ta="right">{formatarTotal(l.lucro)}</Table.Td>
      <Table.Td ta="right">{pct(l.margem)}</Table.Td>
      <Table.Td ta="right">{pct(l.markup)}</Table.Td>
    </Table.Tr>
  );
  return (
    <Modal opened onClose={onFechar} title={t('venda.custo.titulo')} size="xl" centered>
      <Table data-testid="dialogo-custo">
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{t('venda.custo.item')}</Table.Th>
            <Table.Th ta="right">{t('venda.custo.valor')}</Table.Th>
            <Table.Th ta="right">{t('venda.custo.custo')}</Table.Th>
            <Table.Th ta="right">{t('venda.custo.lucro')}</Table.Th>
            <Table.Th ta="right">{t('venda.custo.margem')}</Table.Th>
            <Table.Th ta="right">{t('venda.custo.markup')}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {linhas.map((l) => linha(l, String(l.sequencia)))}
          {linha(total, t('venda.custo.total'))}
        </Table.Tbody>
      </Table>
    </Modal>
  );
}

// --- price tables -------------------------------------------------------------------------

/** Answer of the line's table list when the operator goes to the sale's table instead. */
export const TABELA_DA_VENDA = -1;

export interface OpcaoDeTabela {
  id: number;
  descricao: string;
  /** Price of the line there (the line's list); undefined on the sale's list. */
  valor?: string | null;
  atual: boolean;
}

/** Tables to choose from; a read-only list only shows them. Rows without price cannot be taken. */
export function DialogoTabelas(props: {
  titulo: string;
  descricao?: string;
  opcoes: OpcaoDeTabela[];
  somenteLeitura: boolean;
  /** Label of the button that answers TABELA_DA_VENDA (offered on a line's list). */
  outra?: string;
  onFim: (id: number | null) => void;
}) {
  const { t } = useTranslation();
  const livre = (o: OpcaoDeTabela) => !props.somenteLeitura && !o.atual && o.valor !== null;
  return (
    <Modal opened onClose={() => props.onFim(null)} title={props.titulo} centered size="md">
      <Stack data-testid="dialogo-tabelas">
        {props.descricao && <Text size="sm">{props.descricao}</Text>}
        <Stack gap={2}>
          {props.opcoes.map((o) => (
            <UnstyledButton key={o.id} disabled={!livre(o)} onClick={() => livre(o) && props.onFim(o.id)} p="xs" data-testid="tabela-opcao">
              <Group justify="space-between">
                <Text size="sm" fw={o.atual ? 700 : undefined}>
                  {o.descricao}
                  {o.atual ? ` (${t('venda.tabela.atual')})` : ''}
                </Text>
                {o.valor !== undefined && (
                  <Text size="sm" c={o.valor === null ? 'dimmed' : undefined}>
                    {o.valor === null ? t('venda.tabela.semPreco') : formatarTotal(o.valor)}
                  </Text>
                )}
              </Group>
            </UnstyledButton>
          ))}
        </Stack>
        <Group justify="flex-end">
          {props.outra && !props.somenteLeitura && (
            <Button variant="default" onClick={() => props.onFim(TABELA_DA_VENDA)} data-testid="tabela-da-venda">
              {props.outra}
            </Button>
          )}
          <Button variant="default" onClick={() => props.onFim(null)}>
            {t('venda.tabela.fechar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
