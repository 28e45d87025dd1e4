// The sale's header card: customer, receipt tax id, seller, channel, currency and the
// document kind, drawn again only when what it shows changed.
import { memo, useEffect, useState } from 'react';
import { Badge, Button, Card, Group, Kbd, Select, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../domain/documentos';
import { formatarTotal } from '../../domain/numeros';
import { MODELO_DAV } from '../../domain/venda';
import { useConfigMoeda } from '../../shell/campos/configMoeda';
import { enderecosDoCliente, listarCanais, situacaoDeCredito, type EnderecoDoCliente } from './consultas';
import { vendasAbertas } from './estado';
import { CpfNaNotaBalcao, comCpfNaNota } from './CpfNaNotaBalcao';
import { CashbackDoCliente } from '../../customers/cashback/CashbackDoCliente';
import { vendaService, type MoedaDaOperacao, type VendaAberta } from './servico';
import type { Layout } from './TelaVenda';

// --- header card ----------------------------------------------------------------------------

/** The colour of a sale that is to become an NFC-e. */
export const COR_NFCE = 'teal';

type PropsDoCabecalho = {
  venda: VendaAberta;
  layout: Layout;
  paraguai: boolean;
  operaCaixa: boolean;
  moedas: MoedaDaOperacao[];
  onCliente: () => void;
  onCpf: () => void;
  onVendedor: () => void;
  onErro: (e: unknown) => void;
};

/** A line change leaves the header as it was: the card is drawn again only when what it shows changed. */
const mesmoCabecalho = (a: PropsDoCabecalho, b: PropsDoCabecalho) =>
  a.venda.numero === b.venda.numero &&
  a.venda.cabecalho === b.venda.cabecalho &&
  a.venda.cliente === b.venda.cliente &&
  a.venda.vendedorNome === b.venda.vendedorNome &&
  a.venda.canalNome === b.venda.canalNome &&
  a.layout === b.layout &&
  a.paraguai === b.paraguai &&
  a.operaCaixa === b.operaCaixa &&
  a.moedas === b.moedas &&
  a.onCliente === b.onCliente &&
  a.onCpf === b.onCpf &&
  a.onVendedor === b.onVendedor &&
  a.onErro === b.onErro;

export const CartaoCabecalho = memo(function CartaoCabecalho(props: PropsDoCabecalho) {
  const { t } = useTranslation();
  const moeda = useConfigMoeda();
  const { venda } = props;
  const [canais, setCanais] = useState<Array<{ id: number; descricao: string }>>([]);
  const [enderecos, setEnderecos] = useState<EnderecoDoCliente[]>([]);
  const [credito, setCredito] = useState<Awaited<ReturnType<typeof situacaoDeCredito>>>(null);
  useEffect(() => {
    void listarCanais().then(setCanais);
  }, []);
  const clienteId = venda.cliente?.id ?? null;
  useEffect(() => {
    let vivo = true;
    if (clienteId === null) {
      setEnderecos([]);
      setCredito(null);
      return;
    }
    void enderecosDoCliente(clienteId).then((e) => vivo && setEnderecos(e));
    void situacaoDeCredito(clienteId).then((c) => vivo && setCredito(c));
    return () => {
      vivo = false;
    };
  }, [clienteId]);
  const cab = venda.cabecalho;
  // counter layout on a register: the tax id is not asked at the start; a switch in the card takes its place
  const chaveCpf = props.layout === 'balcao' && props.operaCaixa && venda.modelo === MODELO_DAV && !props.paraguai;
  const mudar = (f: (v: VendaAberta) => Promise<VendaAberta>) => void vendasAbertas.mudarCabecalho(venda.numero, f).catch(props.onErro);
  const opcoesEndereco = enderecos.map((e) => ({ value: String(e.id), label: e.texto }));
  return (
    <Card withBorder data-testid="cabecalho-venda">
      <Stack gap={6}>
        <Group justify="space-between" wrap="nowrap">
          <Stack gap={0} style={{ minWidth: 0 }}>
            <Text size="xs" c="dimmed">
              {t('venda.cliente.rotulo')} <Kbd size="xs">F1</Kbd>
            </Text>
            <Text fw={600} truncate data-testid="cliente-nome">
              {venda.cliente ? venda.cliente.nome : t('venda.cliente.consumidor')}
            </Text>
            {venda.cliente && (
              <Text size="xs" c="dimmed" data-testid="cliente-documento">
                {[venda.cliente.cpfCnpj ? formatarCpfCnpj(venda.cliente.cpfCnpj) : null, `#${venda.cliente.id}`].filter(Boolean).join(' · ')}
              </Text>
            )}
            {venda.cliente && <CashbackDoCliente clienteId={venda.cliente.id} saldoLocal={venda.cliente.saldoCashback} moeda={moeda} />}
            {props.layout === 'balcao' && credito && (
              <Badge size="xs" color={credito.status.toLowerCase() === 'liberado' ? 'green' : 'red'} data-testid="cliente-credito">
                {t('balcao.credito', { status: credito.status, disponivel: credito.disponivel ? formatarTotal(credito.disponivel, moeda) : '—' })}
              </Badge>
            )}
          </Stack>
          <Button size="xs" variant="default" onClick={props.onCliente} data-testid="trocar-cliente">
            {t('checkout.acoes.trocarCliente')}
          </Button>
        </Group>
        {chaveCpf && <CpfNaNotaBalcao venda={venda} onErro={props.onErro} />}
        {(chaveCpf ? comCpfNaNota(venda) : !props.paraguai || cab.cpf) ? (
          <Group justify="space-between">
            <Text size="sm" c="dimmed">
              {t('venda.cpf.naNota')}
            </Text>
            <Button size="compact-xs" variant="subtle" onClick={props.onCpf} data-testid="cpf-nota">
              {cab.cpf ? (props.paraguai ? cab.cpf : formatarCpfCnpj(cab.cpf)) : cab.modelo_conversao_id !== null ? t('venda.cpf.semCpf') : '—'}
            </Button>
          </Group>
        ) : null}
        <Group justify="space-between">
          <Text size="sm" c="dimmed">
            {t('venda.vendedor.rotulo')}
          </Text>
          <Button size="compact-xs" variant="subtle" onClick={props.onVendedor} data-testid="vendedor">
            {venda.vendedorNome ?? t('venda.vendedor.nenhum')}
          </Button>
        </Group>
        <Select
          size="xs"
          label={t('venda.canal.rotulo')}
          data={canais.map((c) => ({ value: String(c.id), label: c.descricao }))}
          value={cab.canal_venda_id !== null ? String(cab.canal_venda_id) : null}
          onChange={(v) => v && mudar((x) => vendaService.alterarCanal(x, Number(v)))}
          allowDeselect={false}
          data-testid="canal"
        />
        {props.layout === 'balcao' && venda.cliente && (
          <>
            <Select
              size="xs"
              label={t('balcao.enderecoCobranca')}
              data={opcoesEndereco}
              value={cab.cliente_endereco_id !== null ? String(cab.cliente_endereco_id) : null}
              onChange={(v) => mudar((x) => vendaService.alterarEnderecos(x, v ? Number(v) : null, x.cabecalho.cliente_endereco_entrega_id))}
            />
            <Select
              size="xs"
              label={t('balcao.enderecoEntrega')}
              data={[{ value: '', label: t('balcao.retiraNoBalcao') }, ...opcoesEndereco]}
              value={cab.cliente_endereco_entrega_id !== null ? String(cab.cliente_endereco_entrega_id) : ''}
              onChange={(v) => mudar((x) => vendaService.alterarEnderecos(x, x.cabecalho.cliente_endereco_id, v ? Number(v) : null))}
              allowDeselect={false}
            />
          </>
        )}
        {props.paraguai && props.moedas.length > 0 && (
          <Select
            size="xs"
            label={t('venda.moeda.rotulo')}
            data={[{ value: '', label: t('venda.moeda.daEmpresa') }, ...props.moedas.map((m) => ({ value: String(m.id), label: `${m.descricao} (${m.simbolo})` }))]}
            value={cab.moeda_operacao_id !== null ? String(cab.moeda_operacao_id) : ''}
            onChange={(v) => mudar((x) => vendaService.alterarMoeda(x, v ? Number(v) : null))}
            allowDeselect={false}
          />
        )}
        {cab.orcamento_validade && (
          <Text size="xs" c="dimmed">
            {t('balcao.validade', { data: cab.orcamento_validade.split('-').reverse().join('/') })}
          </Text>
        )}
      </Stack>
    </Card>
  );
}, mesmoCabecalho);
