// "Nova Condicional": operation type, customer, seller, channel and price table; the
// company and stock come from the session. While customer and type are chosen the ERP's
// pre-check shows a refusal or the releases the customer will need. F6 creates: a
// refusal shows its reason, a release answer asks the supervisor (the ERP judges the
// credentials) and repeats the creation with the protocols, and the editor opens on the
// record the ERP answered. Mounted at the root on first use (sale screen F9, the list).
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Alert, Button, Group, Kbd, List, Modal, ScrollArea, Select, Stack, Text, TextInput, UnstyledButton } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../domain/documentos';
import { formatarTotal } from '../../domain/numeros';
import { pedirLiberacao } from '../../selling/liberacao/entrada';
import { buscarClientes, listarCanais, listarVendedores, type PessoaDaLista } from '../../selling/venda/consultas';
import { configDoTerminal } from '../../selling/venda/terminal';
import { aviso } from '../../shell/avisos';
import { criarLoja, useLoja } from '../../shell/loja';
import { logUi } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { montarNaRaiz } from '../../shell/servicos';
import { useTeclaConcluir } from '../../shell/teclado';
import { guardarCriada } from './criada';
import { faltaNaCriacao } from './regras';
import { condicionalService, type PedidoDeCriacao, type PreChecagem } from './servico';

type Estado = { aberto: boolean; vez: number };
const loja = criarLoja<Estado>({ aberto: false, vez: 0 });
let montado = false;

export function abrirNovaCondicional(): void {
  if (!montado) {
    montado = true;
    montarNaRaiz('condicional.nova', HostNovaCondicional);
  }
  loja.definir((s) => ({ aberto: true, vez: s.vez + 1 }));
}

function HostNovaCondicional() {
  const s = useLoja(loja);
  if (!s.aberto) return null;
  return <DialogoNovaCondicional key={s.vez} onFechar={() => loja.definir((x) => ({ ...x, aberto: false }))} />;
}

type Opcao = { value: string; label: string };

export function DialogoNovaCondicional({ onFechar }: { onFechar: () => void }) {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const corpo = useRef<HTMLDivElement>(null);
  const campoVendedor = useRef<HTMLInputElement>(null);
  const [tipo, setTipo] = useState<1 | 2>(1);
  const [busca, setBusca] = useState('');
  const [clientes, setClientes] = useState<PessoaDaLista[]>([]);
  const [destaque, setDestaque] = useState(0);
  const [cliente, setCliente] = useState<PessoaDaLista | null>(null);
  const [vendedores, setVendedores] = useState<Opcao[]>([]);
  const [canais, setCanais] = useState<Opcao[]>([]);
  const [tabelas, setTabelas] = useState<Opcao[]>([]);
  const [vendedor, setVendedor] = useState<string | null>(null);
  const [canal, setCanal] = useState<string | null>(null);
  const [tabela, setTabela] = useState<string | null>(null);
  const [estoque, setEstoque] = useState<number | null>(null);
  const [pre, setPre] = useState<PreChecagem | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  useEffect(() => {
    let vivo = true;
    void (async () => {
      const [vs, cs, ts, term] = await Promise.all([listarVendedores(), listarCanais(), condicionalService.tabelas(), configDoTerminal()]);
      if (!vivo) return;
      setVendedores(vs.map((v) => ({ value: String(v.id), label: v.nome })));
      setCanais(cs.map((c) => ({ value: String(c.id), label: c.descricao })));
      setTabelas(ts.map((x) => ({ value: String(x.id), label: x.descricao })));
      const canalPadrao = term?.canalVendaId ?? cs[0]?.id ?? null;
      setCanal(canalPadrao !== null ? String(canalPadrao) : null);
      const tabelaPadrao = term?.tabelaPrecoId ?? ts[0]?.id ?? null;
      setTabela(tabelaPadrao !== null ? String(tabelaPadrao) : null);
      setEstoque(term?.armazenamentoId ?? null);
    })();
    return () => {
      vivo = false;
    };
  }, []);

  useEffect(() => {
    if (cliente && cliente.nome === busca) return;
    let vivo = true;
    const h = setTimeout(() => {
      if (!busca.trim()) return setClientes([]);
      void buscarClientes(busca).then((r) => {
        if (!vivo) return;
        setClientes(r.slice(0, 8));
        setDestaque(0);
      });
    }, 150);
    return () => {
      vivo = false;
      clearTimeout(h);
    };
  }, [busca, cliente]);

  // The ERP's pre-check for the chosen customer and type.
  useEffect(() => {
    setPre(null);
    if (!cliente) return;
    let vivo = true;
    condicionalService.preChecar(cliente.id, tipo, sessaoOperador.obter()?.empresaId ?? null).then(
      (r) => vivo && setPre(r),
      (e: unknown) => void logUi.general('condicional.preChecagem', e),
    );
    return () => {
      vivo = false;
    };
  }, [cliente, tipo]);

  const escolher = (c: PessoaDaLista | undefined) => {
    if (!c) return;
    setCliente(c);
    setBusca(c.nome);
    setClientes([]);
    setErro(null);
    campoVendedor.current?.focus();
  };

  const teclaNaBusca = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const passo = e.key === 'ArrowDown' ? 1 : -1;
      setDestaque((i) => Math.max(0, Math.min(clientes.length - 1, i + passo)));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (clientes.length) escolher(clientes[destaque]);
      else if (busca.trim() && !cliente) void buscarClientes(busca).then((r) => escolher(r[0]));
    }
  };

  const criar = async () => {
    if (ocupado) return;
    const pedido: PedidoDeCriacao = {
      cliente_id: cliente?.id ?? null,
      vendedor_id: vendedor ? Number(vendedor) : null,
      empresa_id: sessaoOperador.obter()?.empresaId ?? null,
      estoque_id: estoque,
      tabela_preco_id: tabela ? Number(tabela) : null,
      canal_venda_id: canal ? Number(canal) : null,
      tipo_operacao: tipo,
    };
    const falta = faltaNaCriacao(pedido);
    if (falta) return setErro(t(`condicional.nova.falta.${falta}`));
    setOcupado(true);
    setErro(null);
    try {
      let protocolos: string[] = [];
      for (;;) {
        const r = await condicionalService.criar(pedido, protocolos);
        if (r.tipo === 'recusa') return setErro(r.motivo);
        if (r.tipo === 'liberacao') {
          // Whatever the release mode, the ERP judges the supervisor's credentials.
          const reg = await pedirLiberacao({ tipo: 'regrasDoServidor', regras: r.regras, clienteId: pedido.cliente_id, limite: r.limite ?? undefined });
          if (!reg) return setErro(t('condicional.nova.liberacaoNegada'));
          protocolos = reg.protocolos ?? [];
          if (protocolos.length === 0) return setErro(t('condicional.nova.liberacaoNegada'));
          continue;
        }
        aviso.sucesso(t(tipo === 2 ? 'condicional.nova.reservaCriada' : 'condicional.nova.criada'));
        guardarCriada(r.condicional);
        onFechar();
        void navegar({ to: '/condicional/$id', params: { id: String(r.condicional.id) } } as never);
        return;
      }
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('condicional.erros.criar'));
    } finally {
      setOcupado(false);
    }
  };

  useTeclaConcluir(() => void criar(), { container: corpo });

  return (
    <Modal opened onClose={onFechar} centered size="lg" title={<Text fw={700}>{t('condicional.nova.titulo')}</Text>}>
      <Stack ref={corpo} data-testid="dialogo-nova-condicional">
        <Text size="sm" c="dimmed">
          {t('condicional.nova.subtitulo')}
        </Text>
        <Select
          label={t('condicional.nova.tipo')}
          data={[
            { value: '1', label: t('condicional.tipo.1') },
            { value: '2', label: t('condicional.tipo.2') },
          ]}
          value={String(tipo)}
          allowDeselect={false}
          onChange={(v) => setTipo(v === '2' ? 2 : 1)}
          data-autofocus
          data-testid="nova-condicional-tipo"
        />
        <Stack gap={4}>
          <TextInput
            label={t('condicional.nova.cliente')}
            placeholder={t('condicional.nova.clientePlaceholder')}
            value={busca}
            onChange={(e) => {
              setBusca(e.currentTarget.value);
              setCliente(null);
            }}
            onKeyDown={teclaNaBusca}
            autoComplete="off"
            data-testid="nova-condicional-cliente"
          />
          {clientes.length > 0 && (
            <ScrollArea.Autosize mah={200}>
              <Stack gap={0} data-testid="nova-condicional-clientes">
                {clientes.map((c, i) => (
                  <UnstyledButton
                    key={c.id}
                    tabIndex={-1}
                    onClick={() => escolher(c)}
                    px="xs"
                    py={4}
                    style={{ background: i === destaque ? 'var(--mantine-color-blue-light)' : undefined, borderRadius: 4 }}
                  >
                    <Text size="sm">
                      {c.id} · {c.nome} {c.documento ? `· ${formatarCpfCnpj(c.documento)}` : ''}
                    </Text>
                  </UnstyledButton>
                ))}
              </Stack>
            </ScrollArea.Autosize>
          )}
        </Stack>
        {pre?.recusa && (
          <Alert color="red" data-testid="nova-condicional-recusa">
            {pre.recusa}
          </Alert>
        )}
        {pre && !pre.recusa && pre.regras.length > 0 && (
          <Alert color="yellow" data-testid="nova-condicional-liberacoes">
            <Text size="sm" fw={600}>
              {t('condicional.nova.precisaLiberacao')}
            </Text>
            <List size="sm">
              {pre.regras.map((r) => (
                <List.Item key={r.codigo}>{r.descricao}</List.Item>
              ))}
            </List>
            {pre.limite && (
              <Text size="sm" mt={4}>
                {t('condicional.nova.emAberto')}: {formatarTotal(pre.limite.uso)} / {formatarTotal(pre.limite.limite)}
              </Text>
            )}
          </Alert>
        )}
        <Select
          ref={campoVendedor}
          label={t('condicional.nova.vendedor')}
          data={vendedores}
          value={vendedor}
          onChange={setVendedor}
          searchable
          selectFirstOptionOnChange
          comboboxProps={{ withinPortal: true }}
          data-testid="nova-condicional-vendedor"
        />
        <Group grow>
          <Select label={t('condicional.nova.canal')} data={canais} value={canal} onChange={setCanal} allowDeselect={false} data-testid="nova-condicional-canal" />
          <Select label={t('condicional.nova.tabela')} data={tabelas} value={tabela} onChange={setTabela} allowDeselect={false} data-testid="nova-condicional-tabela" />
        </Group>
        {erro && (
          <Alert color="red" data-testid="nova-condicional-erro">
            {erro}
          </Alert>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onFechar}>
            {t('condicional.nova.cancelar')}
          </Button>
          <Button onClick={() => void criar()} loading={ocupado} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="nova-condicional-criar">
            {t('condicional.nova.criar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
