// "Nova Devolução de Venda": the operator finds the sale the customer brings back by
// its number (or its fiscal note number) or by filters, picks it when several match,
// and the new-return screen opens for it. Mounted at the root on first use, so the
// sale screen (Ctrl+D) and the returns list can both open it.
import { useState } from 'react';
import { Alert, Button, Checkbox, Divider, Group, Kbd, Modal, ScrollArea, Stack, Table, Text, TextInput } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { dataHoraBr } from '../../selling/recibos/formatos';
import { criarLoja, useLoja } from '../../shell/loja';
import { montarNaRaiz } from '../../shell/servicos';
import type { VendaEncontrada } from './regras';
import { devolucaoService } from './servico';

type Estado = { aberto: boolean; vez: number };
const loja = criarLoja<Estado>({ aberto: false, vez: 0 });
let montado = false;

export function abrirNovaDevolucao(): void {
  if (!montado) {
    montado = true;
    montarNaRaiz('devolucao.nova', HostNovaDevolucao);
  }
  loja.definir((s) => ({ aberto: true, vez: s.vez + 1 }));
}

function HostNovaDevolucao() {
  const s = useLoja(loja);
  if (!s.aberto) return null;
  return <DialogoNovaDevolucao key={s.vez} onFechar={() => loja.definir((x) => ({ ...x, aberto: false }))} />;
}

const hojeIso = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
const numeroOuNulo = (s: string) => (/^\d+$/.test(s.trim()) ? Number(s.trim()) : null);

export function DialogoNovaDevolucao({ onFechar }: { onFechar: () => void }) {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const [numero, setNumero] = useState('');
  const [fiscal, setFiscal] = useState(false);
  const [f, setF] = useState({ inicio: '', fim: '', cliente: '', nome: '', vendedor: '', produto: '', lojas: '' });
  const [vendas, setVendas] = useState<VendaEncontrada[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  const abrirVenda = async (v: VendaEncontrada) => {
    setOcupado(true);
    setErro(null);
    try {
      const r = await devolucaoService.itensDaVendaPorId(v.venda_id);
      if (!r) return setErro(t('devolucao.nova.ambiguo'));
      if (!r.venda.itens.some((i) => Number(i.disponivel) > 0)) return setErro(t('devolucao.busca.semItens'));
      onFechar();
      void navegar({ to: '/devolucao/nova/$codigo', params: { codigo: String(r.venda.venda_id) } } as never);
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('devolucao.erros.erroCarregarVenda'));
    } finally {
      setOcupado(false);
    }
  };

  const buscarNumero = async () => {
    if (ocupado) return;
    const n = numero.trim();
    if (!n) return setErro(t('devolucao.busca.informeNumero'));
    setOcupado(true);
    setErro(null);
    setVendas(null);
    try {
      const r = await devolucaoService.itensDaVenda(n, { fiscal, tipoCodigo: 'documento' });
      if (r.tipo === 'multiplas') return setVendas(r.vendas);
      if (!r.venda.itens.some((i) => Number(i.disponivel) > 0)) return setErro(t('devolucao.busca.semItens'));
      onFechar();
      void navegar({ to: '/devolucao/nova/$codigo', params: { codigo: String(r.venda.venda_id) } } as never);
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('devolucao.erros.carregarVenda'));
    } finally {
      setOcupado(false);
    }
  };

  const buscarFiltros = async () => {
    if (ocupado) return;
    if (!f.inicio.trim()) return setErro(t('devolucao.busca.informeData'));
    setOcupado(true);
    setErro(null);
    setVendas(null);
    try {
      const cliente = numeroOuNulo(f.cliente);
      const produto = f.produto.trim();
      const achadas = await devolucaoService.descobrirVenda({
        data_emissao_inicial: f.inicio.trim(),
        ...(f.fim.trim() ? { data_emissao_final: f.fim.trim() } : {}),
        ...(cliente !== null ? { cliente_id: cliente } : f.nome.trim() ? { nome_cliente: f.nome.trim() } : {}),
        ...(numeroOuNulo(f.vendedor) !== null ? { vendedor_id: numeroOuNulo(f.vendedor) } : {}),
        ...(produto ? (/^\d+$/.test(produto) ? { produto_id: Number(produto) } : { produto_descricao: produto }) : {}),
        ...(f.lojas.trim() ? { empresas: f.lojas.split(/[,\s]+/).map(Number).filter((x) => Number.isInteger(x) && x > 0) } : {}),
      });
      setVendas(achadas);
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('devolucao.erros.buscarVendas'));
    } finally {
      setOcupado(false);
    }
  };

  const enter = (acao: () => void) => (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      acao();
    }
  };
  const campo = (k: keyof typeof f) => ({
    value: f[k],
    onChange: (e: React.ChangeEvent<HTMLInputElement>) => setF({ ...f, [k]: e.currentTarget.value }),
    onKeyDown: enter(() => void buscarFiltros()),
  });

  return (
    <Modal opened onClose={onFechar} centered size="xl" title={<Text fw={700}>{t('devolucao.busca.titulo')}</Text>} data-testid="dialogo-nova-devolucao">
      <Stack>
        <Text size="sm">{t('devolucao.busca.numero')}</Text>
        <Group align="flex-end" wrap="nowrap">
          <TextInput
            style={{ flex: 1 }}
            label={t('devolucao.busca.campoNumero')}
            value={numero}
            onChange={(e) => setNumero(e.currentTarget.value)}
            onKeyDown={enter(() => void buscarNumero())}
            autoComplete="off"
            data-autofocus
            data-testid="devolucao-numero"
          />
          <Button onClick={() => void buscarNumero()} loading={ocupado} rightSection={<Kbd size="xs">Enter</Kbd>} data-testid="devolucao-buscar">
            {t('devolucao.busca.buscar')}
          </Button>
        </Group>
        <Checkbox label={t('devolucao.busca.fiscal')} checked={fiscal} onChange={(e) => setFiscal(e.currentTarget.checked)} data-testid="devolucao-fiscal" />
        <Divider label={t('devolucao.busca.semNumero')} labelPosition="left" />
        <Group grow>
          <TextInput type="date" label={t('devolucao.busca.dataInicial')} {...campo('inicio')} max={hojeIso()} data-testid="devolucao-data-inicial" />
          <TextInput type="date" label={t('devolucao.busca.dataFinal')} {...campo('fim')} data-testid="devolucao-data-final" />
          <TextInput label={t('devolucao.busca.cliente')} {...campo('cliente')} data-testid="devolucao-cliente" />
        </Group>
        <Group grow>
          <TextInput label={t('devolucao.busca.nomeNaVenda')} {...campo('nome')} disabled={!!f.cliente.trim()} />
          <TextInput label={t('devolucao.busca.vendedor')} {...campo('vendedor')} />
          <TextInput label={t('devolucao.busca.produto')} {...campo('produto')} />
          <TextInput label={t('devolucao.busca.lojas')} {...campo('lojas')} />
        </Group>
        <Group justify="flex-end">
          <Button variant="light" onClick={() => void buscarFiltros()} loading={ocupado} data-testid="devolucao-buscar-filtros">
            {t('devolucao.busca.buscarFiltros')}
          </Button>
        </Group>
        {erro && (
          <Alert color="red" data-testid="devolucao-erro">
            {erro}
          </Alert>
        )}
        {vendas && (
          <Stack gap={4}>
            <Text fw={600}>{vendas.length > 0 ? t('devolucao.busca.escolha') : t('devolucao.busca.nenhuma')}</Text>
            {vendas.length > 0 && (
              <ScrollArea.Autosize mah={280}>
                <Table highlightOnHover data-testid="devolucao-vendas">
                  <Table.Thead>
                    <Table.Tr>
                      {(['documento', 'data', 'cliente', 'loja', 'total'] as const).map((c) => (
                        <Table.Th key={c}>{t(`devolucao.busca.colunas.${c}`)}</Table.Th>
                      ))}
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {vendas.map((v) => (
                      <Table.Tr
                        key={v.venda_id}
                        tabIndex={0}
                        style={{ cursor: 'pointer' }}
                        onClick={() => void abrirVenda(v)}
                        onKeyDown={enter(() => void abrirVenda(v))}
                        data-testid="devolucao-venda"
                      >
                        <Table.Td>{v.documento ?? v.codigo}</Table.Td>
                        <Table.Td>{dataHoraBr(v.data_emissao)}</Table.Td>
                        <Table.Td>{v.cli_nome ?? ''}</Table.Td>
                        <Table.Td>{v.n_empresa_venda ?? ''}</Table.Td>
                        <Table.Td>{formatarTotal(v.total_nota)}</Table.Td>
                      </Table.Tr>
                    ))}
                  </Table.Tbody>
                </Table>
              </ScrollArea.Autosize>
            )}
          </Stack>
        )}
      </Stack>
    </Modal>
  );
}
