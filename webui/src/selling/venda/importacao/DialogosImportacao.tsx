// The dialogs of the conditional import, asked one at a time by the import's steps and
// drawn by one host mounted at the root: a question with its choices, the customers with
// open conditionals, and the pending pieces with their quantities.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as KE } from 'react';
import { Badge, Button, Group, Kbd, Modal, ScrollArea, Stack, Table, Text, TextInput, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../../domain/documentos';
import { formatarQuantidade, formatarTotal } from '../../../domain/numeros';
import { criarLoja, useLoja } from '../../../shell/loja';
import { montarNaRaiz } from '../../../shell/servicos';
import { conferirQuantidades, filtrarClientes, type ClienteComCondicional, type PecaEscolhida, type PecaParaImportar } from './regras';

export interface OpcaoDaPergunta<T> {
  rotulo: string;
  valor: T;
  /** A line of text before this choice (e.g. "ou trocar para…"). */
  antes?: string;
}

type Passo =
  | { tipo: 'pergunta'; titulo: string; descricao?: string; opcoes: OpcaoDaPergunta<unknown>[]; fim: (v: unknown | null) => void }
  | { tipo: 'clientes'; grupos: ClienteComCondicional[]; fim: (c: ClienteComCondicional | null) => void }
  | { tipo: 'pecas'; cliente: string; pecas: PecaParaImportar[]; marcadas?: Record<number, string>; fim: (e: PecaEscolhida[] | null) => void };

const loja = criarLoja<{ passo: Passo | null; vez: number }>({ passo: null, vez: 0 });
let montado = false;

function mostrar<R>(f: (fim: (r: R | null) => void) => Passo): Promise<R | null> {
  if (!montado) {
    montado = true;
    montarNaRaiz('venda.importarCondicional', HostDaImportacao);
  }
  return new Promise((resolve) => {
    const fim = (r: R | null) => {
      loja.definir((s) => ({ ...s, passo: null }));
      resolve(r);
    };
    loja.definir((s) => ({ passo: f(fim), vez: s.vez + 1 }));
  });
}

export const dialogosDaImportacao = {
  perguntar<T>(titulo: string, opcoes: OpcaoDaPergunta<T>[], descricao?: string): Promise<T | null> {
    return mostrar<T>((fim) => ({ tipo: 'pergunta', titulo, descricao, opcoes, fim: fim as (v: unknown | null) => void }));
  },
  escolherCliente: (grupos: ClienteComCondicional[]) => mostrar<ClienteComCondicional>((fim) => ({ tipo: 'clientes', grupos, fim })),
  escolherPecas: (cliente: string, pecas: PecaParaImportar[], marcadas?: Record<number, string>) =>
    mostrar<PecaEscolhida[]>((fim) => ({ tipo: 'pecas', cliente, pecas, marcadas, fim })),
};

function HostDaImportacao() {
  const { passo, vez } = useLoja(loja);
  if (!passo) return null;
  if (passo.tipo === 'pergunta') return <Pergunta key={vez} passo={passo} />;
  if (passo.tipo === 'clientes') return <Clientes key={vez} passo={passo} />;
  return <Pecas key={vez} passo={passo} />;
}

function Pergunta({ passo }: { passo: Extract<Passo, { tipo: 'pergunta' }> }) {
  return (
    <Modal opened onClose={() => passo.fim(null)} title={<Text fw={700}>{passo.titulo}</Text>} centered zIndex={350}>
      <Stack data-testid="importar-pergunta">
        {passo.descricao && (
          <Text size="sm" style={{ whiteSpace: 'pre-line' }}>
            {passo.descricao}
          </Text>
        )}
        {passo.opcoes.map((o, i) => (
          <Stack key={i} gap={4}>
            {o.antes && (
              <Text size="xs" c="dimmed">
                {o.antes}
              </Text>
            )}
            <Button variant={i === 0 ? 'filled' : 'default'} onClick={() => passo.fim(o.valor)} data-autofocus={i === 0 || undefined} data-testid={`importar-opcao-${i}`}>
              {o.rotulo}
            </Button>
          </Stack>
        ))}
      </Stack>
    </Modal>
  );
}

function Clientes({ passo }: { passo: Extract<Passo, { tipo: 'clientes' }> }) {
  const { t } = useTranslation();
  const [filtro, setFiltro] = useState('');
  const [foco, setFoco] = useState(0);
  const lista = useMemo(() => filtrarClientes(passo.grupos, filtro), [passo.grupos, filtro]);
  useEffect(() => setFoco(0), [filtro]);
  const tecla = (e: KE<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setFoco((f) => Math.min(f + 1, lista.length - 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setFoco((f) => Math.max(f - 1, 0));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const c = lista[foco];
      if (c) passo.fim(c);
    }
  };
  return (
    <Modal opened onClose={() => passo.fim(null)} title={<Text fw={700}>{t('condicionalImportar.titulo')}</Text>} size="lg" centered zIndex={350}>
      <Stack data-testid="importar-clientes">
        <TextInput
          placeholder={t('condicionalImportar.filtro')}
          value={filtro}
          onChange={(e) => setFiltro(e.currentTarget.value)}
          onKeyDown={tecla}
          data-autofocus
          data-testid="importar-filtro"
        />
        <ScrollArea.Autosize mah={380}>
          <Stack gap={4}>
            {lista.length === 0 && (
              <Text size="sm" c="dimmed" data-testid="importar-sem-clientes">
                {t('condicionalImportar.semFiltro')}
              </Text>
            )}
            {lista.map((c, i) => {
              const partes = [
                c.condicionais ? t('condicionalImportar.condicionais', { count: c.condicionais }) : null,
                c.reservas ? t('condicionalImportar.reservas', { count: c.reservas }) : null,
                t('condicionalImportar.pecas', { count: Number(c.pecas), quantidade: formatarQuantidade(c.pecas) }),
              ].filter(Boolean);
              return (
                <UnstyledButton
                  key={c.cliente_id}
                  onClick={() => passo.fim(c)}
                  onMouseEnter={() => setFoco(i)}
                  tabIndex={-1}
                  p="xs"
                  style={{ borderRadius: 6, background: i === foco ? 'var(--mantine-color-blue-light)' : undefined }}
                  data-ativo={i === foco || undefined}
                  data-testid={`importar-cliente-${c.cliente_id}`}
                >
                  <Group justify="space-between" wrap="nowrap">
                    <Stack gap={0}>
                      <Text fw={600} size="sm">
                        {c.nome}
                      </Text>
                      <Text size="xs" c="dimmed">
                        {[c.documento ? formatarCpfCnpj(c.documento) : null, partes.join(' · ')].filter(Boolean).join(' — ')}
                      </Text>
                    </Stack>
                    <Group gap="xs" wrap="nowrap">
                      {c.atraso > 0 && (
                        <Badge color="red" variant="light">
                          {t('condicionalImportar.atrasada', { count: c.atraso })}
                        </Badge>
                      )}
                      <Text size="sm" fw={600}>
                        {formatarTotal(c.total)}
                      </Text>
                    </Group>
                  </Group>
                </UnstyledButton>
              );
            })}
          </Stack>
        </ScrollArea.Autosize>
        <Text size="xs" c="dimmed">
          {t('condicionalImportar.dicaTeclas')}
        </Text>
      </Stack>
    </Modal>
  );
}

function Pecas({ passo }: { passo: Extract<Passo, { tipo: 'pecas' }> }) {
  const { t } = useTranslation();
  // Every piece starts whole, unless the pieces were marked before (then only those).
  const [qtd, setQtd] = useState<Record<number, string>>(() =>
    Object.fromEntries(passo.pecas.map((p) => [p.item.id, passo.marcadas ? (passo.marcadas[p.item.id] ?? '0') : p.disponivel])),
  );
  const [erro, setErro] = useState<string | null>(null);
  const campos = useRef<Array<HTMLInputElement | null>>([]);
  const qtdRef = useRef(qtd);
  qtdRef.current = qtd;

  const confirmar = () => {
    const r = conferirQuantidades(passo.pecas, qtdRef.current);
    if ('erro' in r) {
      setErro(t(r.erro.chave, r.erro.params as Record<string, string>));
      return;
    }
    passo.fim(r.escolhidas);
  };
  const confirmarRef = useRef(confirmar);
  confirmarRef.current = confirmar;
  useEffect(() => {
    const f6 = (e: KeyboardEvent) => {
      if (e.key !== 'F6') return;
      e.preventDefault();
      e.stopPropagation();
      confirmarRef.current();
    };
    document.addEventListener('keydown', f6, true);
    return () => document.removeEventListener('keydown', f6, true);
  }, []);

  const tecla = (i: number) => (e: KE<HTMLInputElement>) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const proximo = campos.current[i + 1];
    if (proximo) proximo.focus();
    else confirmar();
  };

  return (
    <Modal opened onClose={() => passo.fim(null)} title={<Text fw={700}>{t('condicionalImportar.pecasDe', { nome: passo.cliente })}</Text>} size="xl" centered zIndex={350}>
      <Stack data-testid="importar-pecas">
        <Text size="sm" c="dimmed">
          {t('condicionalImportar.dicaPecas')}
        </Text>
        <ScrollArea.Autosize mah={420}>
          <Table striped verticalSpacing={4}>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('condicionalImportar.colunas.peca')}</Table.Th>
                <Table.Th>{t('condicionalImportar.colunas.origem')}</Table.Th>
                <Table.Th>{t('condicionalImportar.colunas.vendedor')}</Table.Th>
                <Table.Th ta="right">{t('condicionalImportar.colunas.valor')}</Table.Th>
                <Table.Th ta="right">{t('condicionalImportar.colunas.pendente')}</Table.Th>
                <Table.Th ta="right">{t('condicionalImportar.colunas.naVenda')}</Table.Th>
                <Table.Th w={110}>{t('condicionalImportar.colunas.quantidade')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {passo.pecas.map((p, i) => {
                const grade = [p.item.grade_1, p.item.grade_2].filter(Boolean).join(' / ');
                return (
                  <Table.Tr key={p.item.id} data-testid={`importar-peca-${p.item.id}`}>
                    <Table.Td>
                      <Text size="sm">{p.item.descricao}</Text>
                      {grade && (
                        <Text size="xs" c="dimmed">
                          {grade}
                        </Text>
                      )}
                    </Table.Td>
                    <Table.Td>
                      <Text size="xs">
                        {p.condicional.tipo_operacao === 2 ? t('condicionalImportar.reserva') : t('condicionalImportar.condicional')} #{p.condicional.id}
                      </Text>
                    </Table.Td>
                    <Table.Td>
                      <Text size="xs">{p.condicional.n_vendedor ?? ''}</Text>
                    </Table.Td>
                    <Table.Td ta="right">{formatarTotal(String(p.item.valor_final ?? p.item.valor_unitario ?? '0'))}</Table.Td>
                    <Table.Td ta="right">{formatarQuantidade(p.pendente)}</Table.Td>
                    <Table.Td ta="right">{formatarQuantidade(p.naVenda)}</Table.Td>
                    <Table.Td>
                      <TextInput
                        size="xs"
                        ref={(el) => {
                          campos.current[i] = el;
                        }}
                        value={qtd[p.item.id] ?? ''}
                        onChange={(e) => {
                          const v = e.currentTarget.value;
                          setErro(null);
                          setQtd((q) => ({ ...q, [p.item.id]: v }));
                        }}
                        onFocus={(e) => e.currentTarget.select()}
                        onKeyDown={tecla(i)}
                        inputMode="decimal"
                        aria-label={`${t('condicionalImportar.colunas.quantidade')} ${p.item.descricao}`}
                        data-autofocus={i === 0 || undefined}
                        data-testid={`importar-qtd-${p.item.id}`}
                      />
                    </Table.Td>
                  </Table.Tr>
                );
              })}
            </Table.Tbody>
          </Table>
        </ScrollArea.Autosize>
        {erro && (
          <Text c="red" size="sm" data-testid="importar-erro">
            {erro}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => passo.fim(null)}>
            {t('condicionalImportar.cancelar')}
          </Button>
          <Button onClick={confirmar} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="importar-confirmar">
            {t('condicionalImportar.importar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
