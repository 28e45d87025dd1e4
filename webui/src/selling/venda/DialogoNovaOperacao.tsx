// "Nova operação": who the sale is for, who sells and the receipt tax id, asked in that
// order and driven by the keyboard: arrows move the highlight, Enter takes it and goes
// to the next question, Enter on the last one starts the sale. A barcode read into the
// customer search (or the tax id) while the dialog is open is not a search: it goes to
// the sale being opened, as its next line.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Button, Group, Kbd, Modal, ScrollArea, Stack, Text, TextInput, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../domain/documentos';
import { INTERVALO_MAXIMO_MS, MINIMO_DE_TECLAS } from '../../shell/referencia/deteccao';
import type { PessoaDaLista } from './consultas';
import type { Exigencias } from './servico';

export interface RespostaNovaOperacao {
  clienteId: number | null;
  clienteNome: string | null;
  vendedorId: number | null;
  cpf: string | null;
}

type Etapa = 'cliente' | 'vendedor' | 'cpf';

/**
 * Key times of a field since it was last empty: tells a scanner's burst from typing. A
 * scanner sends every character and the Enter after them within a few milliseconds; no
 * one types that fast. Any code counts (internal codes and scale labels are not GTINs).
 */
function useRitmo() {
  const tempos = useRef<number[]>([]);
  return {
    tecla(e: KeyboardEvent) {
      if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) tempos.current.push(performance.now());
    },
    mudou(texto: string) {
      if (texto === '') tempos.current = [];
    },
    /** Called on Enter. */
    lido(texto: string): boolean {
      const t = tempos.current;
      if (!texto.trim() || t.length < MINIMO_DE_TECLAS) return false;
      for (let i = 1; i < t.length; i++) if (t[i] - t[i - 1] > INTERVALO_MAXIMO_MS) return false;
      return performance.now() - t[t.length - 1] <= INTERVALO_MAXIMO_MS;
    },
    limpar() {
      tempos.current = [];
    },
  };
}

/** Moves a highlight by the arrow keys inside [0, n); true when the key was one. */
function moverDestaque(e: KeyboardEvent, n: number, mudar: (f: (i: number) => number) => void): boolean {
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return false;
  e.preventDefault();
  const passo = e.key === 'ArrowDown' ? 1 : -1;
  mudar((i) => Math.max(0, Math.min(n - 1, i + passo)));
  return true;
}

export function DialogoNovaOperacao(props: {
  exigencias: Exigencias;
  buscarClientes: (t: string) => Promise<PessoaDaLista[]>;
  vendedores: PessoaDaLista[];
  vendedorSugerido: number | null;
  validarCpf: (texto: string) => string | null;
  /** A code read by the scanner while the dialog is open. */
  aoLerCodigo?: (codigo: string) => void;
  onFim: (r: RespostaNovaOperacao | null) => void;
}) {
  const { t } = useTranslation();
  const { exigencias: ex } = props;
  const etapas: Etapa[] = [...(ex.pedirCliente ? (['cliente'] as const) : []), ...(ex.pedirVendedor ? (['vendedor'] as const) : []), ...(ex.perguntarCpf ? (['cpf'] as const) : [])];
  const [busca, setBusca] = useState('');
  const [clientes, setClientes] = useState<PessoaDaLista[]>([]);
  const [destaqueCliente, setDestaqueCliente] = useState(0);
  const [cliente, setCliente] = useState<PessoaDaLista | null>(null);
  const [vendedor, setVendedor] = useState<number | null>(props.vendedorSugerido);
  const [destaqueVendedor, setDestaqueVendedor] = useState(() => Math.max(0, props.vendedores.findIndex((v) => v.id === props.vendedorSugerido)));
  const [cpf, setCpf] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const ritmoBusca = useRitmo();
  const ritmoCpf = useRitmo();
  const campoBusca = useRef<HTMLInputElement>(null);
  const listaVendedores = useRef<HTMLDivElement>(null);
  const campoCpf = useRef<HTMLInputElement>(null);

  const { buscarClientes } = props;
  // the search the list on screen answers: Enter before a newer one came back waits for it
  const [buscado, setBuscado] = useState<string | null>(null);
  const destaqueInicial = (t: string, r: unknown[]) => (t.trim() && r.length ? 1 : 0);
  useEffect(() => {
    if (!ex.pedirCliente) return;
    let vivo = true;
    const h = setTimeout(
      () =>
        void buscarClientes(busca).then((r) => {
          if (!vivo) return;
          setClientes(r.slice(0, 8));
          setBuscado(busca);
          // with a search typed, Enter takes the first match rather than the consumer
          setDestaqueCliente(destaqueInicial(busca, r));
        }),
      150,
    );
    return () => {
      vivo = false;
      clearTimeout(h);
    };
  }, [busca, ex.pedirCliente, buscarClientes]);

  const opcoesCliente: Array<PessoaDaLista | null> = [null, ...clientes];

  const concluir = (escolhido: PessoaDaLista | null = cliente, vendedorId: number | null = vendedor) => {
    const c = ex.perguntarCpf ? cpf : null;
    if (c !== null && c.trim() !== '') {
      const e = props.validarCpf(c);
      if (e) {
        setErro(e);
        campoCpf.current?.focus();
        return;
      }
    }
    props.onFim({ clienteId: escolhido?.id ?? null, clienteNome: escolhido?.nome ?? null, vendedorId, cpf: c });
  };

  /** After answering `etapa`: the next question gets the focus, or the sale starts. */
  const seguir = (etapa: Etapa, escolhido: PessoaDaLista | null, vendedorId: number | null) => {
    const proxima = etapas[etapas.indexOf(etapa) + 1];
    if (!proxima) return concluir(escolhido, vendedorId);
    if (proxima === 'vendedor') listaVendedores.current?.focus();
    else campoCpf.current?.focus();
  };

  const lerDoLeitor = (texto: string, ritmo: ReturnType<typeof useRitmo>, limpar: () => void): boolean => {
    if (!props.aoLerCodigo || !ritmo.lido(texto)) return false;
    props.aoLerCodigo(texto.trim());
    ritmo.limpar();
    limpar();
    return true;
  };

  const teclaNaBusca = (e: KeyboardEvent<HTMLInputElement>) => {
    if (moverDestaque(e, opcoesCliente.length, setDestaqueCliente)) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      if (lerDoLeitor(busca, ritmoBusca, () => setBusca(''))) return;
      const tomar = (escolhido: PessoaDaLista | null) => {
        setCliente(escolhido);
        seguir('cliente', escolhido, vendedor);
      };
      if (buscado === busca || (!busca.trim() && buscado === null)) return tomar(opcoesCliente[destaqueCliente] ?? null);
      const pedido = busca;
      void buscarClientes(pedido).then((r) => tomar([null, ...r.slice(0, 8)][destaqueInicial(pedido, r)] ?? null));
      return;
    }
    ritmoBusca.tecla(e);
  };

  const teclaNosVendedores = (e: KeyboardEvent<HTMLDivElement>) => {
    if (moverDestaque(e, props.vendedores.length, setDestaqueVendedor)) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      const v = props.vendedores[destaqueVendedor];
      const id = v ? v.id : vendedor;
      setVendedor(id);
      seguir('vendedor', cliente, id);
    }
  };

  const teclaNoCpf = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (lerDoLeitor(cpf, ritmoCpf, () => setCpf(''))) return;
      concluir();
      return;
    }
    ritmoCpf.tecla(e);
  };

  return (
    <Modal opened onClose={() => props.onFim(null)} title={t('venda.novaOperacao.titulo')} centered size="lg">
      <Stack data-testid="dialogo-nova-operacao">
        {ex.pedirCliente && (
          <Stack gap={4}>
            <Text fw={600} size="sm">
              {t('venda.novaOperacao.cliente')}
            </Text>
            <TextInput
              ref={campoBusca}
              data-autofocus
              placeholder={t('venda.dialogo.buscar')}
              value={busca}
              onChange={(e) => {
                const v = e.currentTarget.value;
                setBusca(v);
                ritmoBusca.mudou(v);
              }}
              onKeyDown={teclaNaBusca}
              data-testid="nova-operacao-busca"
            />
            <ScrollArea.Autosize mah={220}>
              <Stack gap={2} data-testid="nova-operacao-clientes">
                {opcoesCliente.map((c, i) => (
                  <UnstyledButton
                    key={c?.id ?? 'consumidor'}
                    tabIndex={-1}
                    p={6}
                    bg={i === destaqueCliente ? 'var(--mantine-color-indigo-light)' : undefined}
                    style={{ borderRadius: 4, fontWeight: (cliente?.id ?? null) === (c?.id ?? null) ? 700 : undefined }}
                    onClick={() => {
                      setDestaqueCliente(i);
                      setCliente(c);
                    }}
                    data-testid="nova-operacao-cliente"
                    data-destacado={i === destaqueCliente || undefined}
                  >
                    <Group justify="space-between">
                      <Text size="sm">{c ? c.nome : t('venda.cliente.consumidor')}</Text>
                      <Text size="xs" c="dimmed">
                        {c ? (c.documento ? formatarCpfCnpj(c.documento) : `#${c.id}`) : ''}
                      </Text>
                    </Group>
                  </UnstyledButton>
                ))}
              </Stack>
            </ScrollArea.Autosize>
          </Stack>
        )}
        {ex.pedirVendedor && (
          <Stack gap={4}>
            <Text fw={600} size="sm">
              {t('venda.novaOperacao.vendedor')}
            </Text>
            <Stack
              gap={2}
              ref={listaVendedores}
              tabIndex={0}
              data-autofocus={!ex.pedirCliente || undefined}
              onKeyDown={teclaNosVendedores}
              data-testid="nova-operacao-vendedores"
              style={{ borderRadius: 4 }}
            >
              {props.vendedores.map((v, i) => (
                <UnstyledButton
                  key={v.id}
                  tabIndex={-1}
                  p={6}
                  bg={i === destaqueVendedor ? 'var(--mantine-color-indigo-light)' : undefined}
                  style={{ borderRadius: 4, fontWeight: vendedor === v.id ? 700 : undefined }}
                  onClick={() => {
                    setDestaqueVendedor(i);
                    setVendedor(v.id);
                  }}
                  data-testid="nova-operacao-vendedor"
                >
                  <Text size="sm">{v.nome}</Text>
                </UnstyledButton>
              ))}
            </Stack>
          </Stack>
        )}
        {ex.perguntarCpf && (
          <TextInput
            ref={campoCpf}
            label={t('venda.novaOperacao.cpf')}
            data-autofocus={etapas[0] === 'cpf' || undefined}
            value={cpf}
            onChange={(e) => {
              const v = e.currentTarget.value;
              setCpf(v);
              ritmoCpf.mudou(v);
              setErro(null);
            }}
            onKeyDown={teclaNoCpf}
            error={erro}
            data-testid="nova-operacao-cpf"
          />
        )}
        <Text size="xs" c="dimmed">
          {t('venda.novaOperacao.dicaTeclas')}
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => props.onFim(null)} rightSection={<Kbd size="xs">Esc</Kbd>}>
            {t('venda.dialogo.cancelar')}
          </Button>
          <Button onClick={() => concluir()} data-testid="nova-operacao-ok">
            {t('venda.novaOperacao.iniciar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
