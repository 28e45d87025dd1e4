// The read-only tabs of the customer form: notes, the history lists (sales, conditionals,
// store-credit vouchers, open and settled titles, returns) and the audit log.
import { useEffect, useState, type ReactNode } from 'react';
import { Badge, Group, Loader, Stack, Table, Tabs, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { VisualizarVenda } from '../../selling/historico/VisualizarVenda';
import { TextoInteligente } from '../../shell/campos';
import { aviso } from '../../shell/avisos';
import { lerEntradasAuditoria } from '../../shell/lista';
import { mensagemDeErro } from '../../shell/log';
import { erpApi, desembrulhar } from '../../api';
import { DetalheTitulo } from '../titulos/DetalheTitulo';
import { pessoaServidor, ROTAS_PESSOA } from './servidor';

type Obj = Record<string, unknown>;
const txt = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const data = (v: unknown) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?/.exec(txt(v));
  return m ? `${m[3]}/${m[2]}/${m[1]}${m[4] ? ` ${m[4]}:${m[5]}` : ''}` : '';
};
const dinheiro = (v: unknown) => (v === null || v === undefined || v === '' ? '—' : formatarTotal(String(v)));

/** Loads a server list, keeping the error text to show in place of the rows. */
function useLista(carregar: () => Promise<Obj[]>, chave: unknown[]): { linhas: Obj[] | null; erro: string | null; recarregar: () => void } {
  const [linhas, setLinhas] = useState<Obj[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [vez, setVez] = useState(0);
  useEffect(() => {
    let vivo = true;
    setLinhas(null);
    setErro(null);
    carregar().then(
      (l) => vivo && setLinhas(l),
      (e) => {
        if (!vivo) return;
        setErro(mensagemDeErro(e));
        setLinhas([]);
      },
    );
    return () => {
      vivo = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...chave, vez]);
  return { linhas, erro, recarregar: () => setVez((v) => v + 1) };
}

function Grade({ linhas, erro, colunas, vazio, aoAbrir }: { linhas: Obj[] | null; erro: string | null; colunas: Array<[string, (l: Obj) => string]>; vazio: string; aoAbrir?: (l: Obj) => void }) {
  if (linhas === null) return <Loader size="sm" />;
  if (erro) return <Text c="red">{erro}</Text>;
  if (linhas.length === 0) return <Text c="dimmed">{vazio}</Text>;
  return (
    <Table highlightOnHover data-testid="grade-historico">
      <Table.Thead>
        <Table.Tr>
          {colunas.map(([c]) => (
            <Table.Th key={c}>{c}</Table.Th>
          ))}
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {linhas.map((l, i) => (
          <Table.Tr
            key={txt(l.id) || i}
            tabIndex={aoAbrir ? 0 : undefined}
            style={aoAbrir ? { cursor: 'pointer' } : undefined}
            onDoubleClick={aoAbrir ? () => aoAbrir(l) : undefined}
            onKeyDown={aoAbrir ? (e) => e.key === 'Enter' && aoAbrir(l) : undefined}
            data-testid="linha-historico"
          >
            {colunas.map(([c, f]) => (
              <Table.Td key={c}>{f(l)}</Table.Td>
            ))}
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

export function AbaObservacoes({ id, somenteLeitura }: { id: number; somenteLeitura: boolean }) {
  const { t } = useTranslation();
  const [texto, setTexto] = useState('');
  const { linhas, erro, recarregar } = useLista(() => pessoaServidor.notas(id), [id]);
  const enviar = async (v: string) => {
    if (!v) return;
    try {
      await pessoaServidor.anotar(id, v);
      setTexto('');
      recarregar();
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t('pessoa.notaFalhou')));
    }
  };
  return (
    <Stack>
      {!somenteLeitura && <TextoInteligente value={texto} onChange={setTexto} onEnviar={enviar} rotuloEnviar={t('pessoa.anotar')} placeholder={t('pessoa.notaPlaceholder')} />}
      <Grade linhas={linhas} erro={erro} vazio={t('pessoa.semNotas')} colunas={[[t('pessoa.colunas.data'), (l) => data(l.data)], [t('pessoa.colunas.usuario'), (l) => txt(l.n_usuario)], [t('pessoa.colunas.texto'), (l) => txt(l.texto)]]} />
    </Stack>
  );
}

export type AbaDoHistorico = 'vendas' | 'condicionais' | 'vales' | 'abertos' | 'pagos' | 'devolucoes';

/**
 * The history tabs. `vendas` replaces the plain sales grid (the sale screen's F8 puts its
 * documents list there, with conversion and copy).
 */
export function AbaHistorico({ id, inicial = 'vendas', vendas, aoCobrir }: { id: number; inicial?: AbaDoHistorico; vendas?: ReactNode; aoCobrir?: (coberto: boolean) => void }) {
  const { t } = useTranslation();
  const [aba, setAba] = useState<AbaDoHistorico>(inicial);
  const [venda, setVenda] = useState<number | null>(null);
  const [titulo, setTitulo] = useState<number | null>(null);
  // A dialog over a dialog: the one below must not take the same Escape.
  const coberto = venda !== null || titulo !== null;
  useEffect(() => aoCobrir?.(coberto), [coberto, aoCobrir]);
  const proprio = aba === 'vendas' && vendas !== undefined;
  const { linhas, erro } = useLista(() => (proprio ? Promise.resolve([]) : pessoaServidor.historico(aba, id)), [id, aba, proprio]);
  const c = (k: string) => t(`pessoa.colunas.${k}`);
  // Both title tabs open the title's detail.
  const ehTitulos = aba === 'abertos' || aba === 'pagos';
  const colunas: Record<AbaDoHistorico, Array<[string, (l: Obj) => string]>> = {
    vendas: [[c('documento'), (l) => `${txt(l.modelo)} ${txt(l.documento)}`], [c('data'), (l) => data(l.data_emissao)], [c('status'), (l) => txt(l.status)], [c('vendedor'), (l) => txt(l.n_vendedor)], [c('total'), (l) => dinheiro(l.total)]],
    condicionais: [[c('id'), (l) => `#${txt(l.id)}`], [c('data'), (l) => data(l.data)], [c('status'), (l) => txt(l.status)], [c('itens'), (l) => txt(l.itens)], [c('total'), (l) => dinheiro(l.total)]],
    vales: [[c('codigo'), (l) => txt(l.codigooff ?? l.codigo ?? l.id)], [c('status'), (l) => txt(l.status)], [c('valor'), (l) => dinheiro(l.valor)], [c('saldo'), (l) => dinheiro(l.saldo)]],
    abertos: [[c('documento'), (l) => txt(l.documento)], [c('parcela'), (l) => `${txt(l.parcela)}/${txt(l.parcela_de)}`], [c('vencimento'), (l) => data(l.vencimento)], [c('valor'), (l) => dinheiro(l.valor)]],
    pagos: [[c('documento'), (l) => txt(l.documento)], [c('parcela'), (l) => `${txt(l.parcela)}/${txt(l.parcela_de)}`], [c('quitacao'), (l) => data(l.data_quitacao)], [c('valor'), (l) => dinheiro(l.valor_pago)]],
    devolucoes: [[c('id'), (l) => `#${txt(l.id)}`], [c('data'), (l) => data(l.data_emissao)], [c('documento'), (l) => txt(l.n_documento_venda)], [c('total'), (l) => dinheiro(l.total)]],
  };
  return (
    <Stack>
      <Tabs value={aba} onChange={(v) => v && setAba(v as AbaDoHistorico)}>
        <Tabs.List>
          {(Object.keys(colunas) as AbaDoHistorico[]).map((a) => (
            <Tabs.Tab key={a} value={a} data-testid={`historico-${a}`}>
              {t(`pessoa.historico.${a}`)}
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      {proprio && vendas}
      {!proprio && linhas && linhas.length > 0 && (aba === 'vendas' || ehTitulos) && (
        <Text size="xs" c="dimmed">
          {aba === 'vendas' ? t('pessoa.historico.dica') : t('titulo.dicaHistorico')}
        </Text>
      )}
      {!proprio && <Grade linhas={linhas} erro={erro} vazio={t('pessoa.historico.vazio')} colunas={colunas[aba]} aoAbrir={aba === 'vendas' ? (l) => setVenda(Number(l.id)) : ehTitulos ? (l) => setTitulo(Number(l.id)) : undefined} />}
      {venda !== null && <VisualizarVenda id={venda} onFechar={() => setVenda(null)} onVerVenda={(v) => setVenda(v)} />}
      {titulo !== null && <DetalheTitulo id={titulo} onFechar={() => setTitulo(null)} />}
    </Stack>
  );
}

export function AbaLog({ id }: { id: number }) {
  const { t } = useTranslation();
  const { linhas, erro } = useLista(async () => lerEntradasAuditoria(desembrulhar(await erpApi.get(ROTAS_PESSOA.LOG(id)))) as unknown as Obj[], [id]);
  return (
    <Stack>
      {linhas === null ? (
        <Loader size="sm" />
      ) : erro ? (
        <Text c="red">{t('pessoa.logFalhou')}</Text>
      ) : linhas.length === 0 ? (
        <Text c="dimmed">{t('pessoa.semLog')}</Text>
      ) : (
        linhas.map((l, i) => {
          const itens = (l.itens as Array<{ campo: string; de: unknown; para: unknown }>) ?? [];
          return (
            <Stack key={i} gap={2} data-testid="entrada-log">
              <Group gap="xs">
                <Badge variant="light">{txt(l.acao)}</Badge>
                <Text size="sm">{txt(l.n_usuario ?? l.usuario)}</Text>
                {txt(l.motivo) && (
                  <Text size="sm" c="red">
                    — {txt(l.motivo)}
                  </Text>
                )}
                <Text size="xs" c="dimmed">
                  {data(l.data_request)}
                </Text>
              </Group>
              {itens.map((it, k) => (
                <Text key={k} size="xs" c="dimmed">
                  {it.campo}: {txt(it.de) || '—'} → {txt(it.para) || '—'}
                </Text>
              ))}
            </Stack>
          );
        })
      )}
    </Stack>
  );
}
