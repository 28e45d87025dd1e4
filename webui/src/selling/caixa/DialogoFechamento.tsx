// "Fechamento de Caixa": the count (cash added entry by entry, in the company currency
// or a foreign one; the other forms as single amounts), kept as a server draft while
// the dialog is open; the closing on the server or, without answer, offline; then the
// summary, the post-closing note and the closing receipt.
import { useEffect, useRef, useState } from 'react';
import { ActionIcon, Badge, Button, Divider, Group, Loader, Modal, Select, SimpleGrid, Stack, Table, Text, TextInput, Textarea } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { bancoLocal, lerOuVazio } from '../../data';
import {
  FORMAS_CONTADAS,
  conferir,
  contagemVazia,
  lerValorContado,
  mesmaContagem,
  novoLancamento,
  payloadDeFechamento,
  tempoAberto,
  totalDinheiro,
  type ContagemDeFechamento,
  type FormaContada,
  type MoedaDeContagem,
} from '../../domain/caixa';
import { formatarNumero, formatarTotal } from '../../domain/numeros';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { logUi, mensagemDeErro } from '../../shell/log';
import { impressao } from '../recibos/impressao';
import { empresaDoRecibo, imprimirDocumento } from './acoes';
import { reciboFechamento } from './recibos';
import { fechamentoService, type ResumoDoCaixa } from './servidor';
import type { CaixaLocal } from './situacao';

const PARAGUAI = 5860;

/** The company currency and, for Paraguayan companies, the foreign currencies it accepts. */
export async function moedasDeContagem(): Promise<{ moedaEmpresaId: number | null; moedas: MoedaDeContagem[] }> {
  const [e] = await lerOuVazio(
    () => bancoLocal.select<Record<string, unknown>>('SELECT e."pais", e."moeda_padrao_id" FROM "empresa" e JOIN "pdv" p ON p."empresa_id" = e."id" ORDER BY p.rowid DESC LIMIT 1'),
    [],
  );
  const moedaEmpresaId = e?.moeda_padrao_id == null ? null : Number(e.moeda_padrao_id);
  if (!e || Number(e.pais) !== PARAGUAI || moedaEmpresaId === null) return { moedaEmpresaId, moedas: [] };
  const [m] = await lerOuVazio(() => bancoLocal.select<Record<string, unknown>>('SELECT "transacoes" FROM "moeda" WHERE "id" = $1', [moedaEmpresaId]), []);
  let transacoes: unknown = [];
  try {
    transacoes = typeof m?.transacoes === 'string' ? JSON.parse(m.transacoes) : (m?.transacoes ?? []);
  } catch {
    transacoes = [];
  }
  const moedas: MoedaDeContagem[] = [];
  for (const x of Array.isArray(transacoes) ? transacoes : []) {
    const id = Number((x as Record<string, unknown>)?.moeda_id);
    const cambio = String((x as Record<string, unknown>)?.cambio ?? '');
    if (!Number.isInteger(id) || !(Number(cambio) > 0)) continue;
    const [r] = await lerOuVazio(() => bancoLocal.select<Record<string, unknown>>('SELECT "descricao", "simbolo" FROM "moeda" WHERE "id" = $1', [id]), []);
    if (!r) continue;
    moedas.push({ moedaId: id, descricao: String(r.descricao ?? ''), simbolo: String(r.simbolo ?? ''), operacao: String((x as Record<string, unknown>).operacao ?? '/'), cambio });
  }
  moedas.sort((a, b) => a.descricao.localeCompare(b.descricao));
  return { moedaEmpresaId, moedas };
}

const ROTULO_FORMA: Record<FormaContada, string> = {
  saldo_fechamentocredito: 'credito',
  saldo_fechamentodebito: 'debito',
  saldo_fechamentopix: 'pix',
  saldo_fechamentocheque: 'cheque',
  saldo_fechamentovale: 'vale',
};

type Fase = { tipo: 'contando' } | { tipo: 'resumo'; resumo: ResumoDoCaixa | null; offline?: boolean };

export function DialogoFechamento({ caixa, aoFechar }: { caixa: CaixaLocal & { id: number }; aoFechar: () => void }) {
  const { t } = useTranslation();
  const [fase, setFase] = useState<Fase>({ tipo: 'contando' });
  const [carregando, setCarregando] = useState(true);
  const [moedas, setMoedas] = useState<{ moedaEmpresaId: number | null; moedas: MoedaDeContagem[] }>({ moedaEmpresaId: null, moedas: [] });
  const [contagem, setContagem] = useState<ContagemDeFechamento>(contagemVazia());
  const [formas, setFormas] = useState<Record<FormaContada, string>>(() => Object.fromEntries(FORMAS_CONTADAS.map((f) => [f, ''])) as Record<FormaContada, string>);
  const [digitado, setDigitado] = useState('');
  const [moedaDoLancamento, setMoedaDoLancamento] = useState<string>('padrao');
  const [erro, setErro] = useState('');
  const [fechando, setFechando] = useState(false);
  const salvo = useRef<ContagemDeFechamento | null>(null);
  const salvando = useRef<Promise<void>>(Promise.resolve());
  // once the closing is asked for, no draft goes to the server any more
  const encerrando = useRef(false);

  useEffect(() => {
    let vivo = true;
    void (async () => {
      try {
        const [m, r] = await Promise.all([moedasDeContagem(), fechamentoService.rascunho(caixa.id).catch((e) => (aviso.erro(mensagemDeErro(e)), null))]);
        if (!vivo) return;
        setMoedas(m);
        if (r) {
          salvo.current = r;
          setContagem(r);
          setFormas(Object.fromEntries(FORMAS_CONTADAS.map((f) => [f, r[f] === null ? '' : formatarNumero(r[f], 2)])) as Record<FormaContada, string>);
        }
      } finally {
        if (vivo) setCarregando(false);
      }
    })();
    return () => {
      vivo = false;
    };
  }, [caixa.id]);

  // Every change goes to the server draft when it differs from the last one saved.
  const guardar = (c: ContagemDeFechamento) => {
    salvando.current = salvando.current.then(async () => {
      if (encerrando.current || mesmaContagem(c, salvo.current)) return;
      try {
        await fechamentoService.salvarRascunho(caixa.id, c);
        salvo.current = c;
      } catch (e) {
        aviso.erro(mensagemDeErro(e), t('fechamento.rascunhoFalhou'));
      }
    });
  };
  const mudar = (c: ContagemDeFechamento) => {
    setContagem(c);
    if (!carregando) guardar(c);
  };

  const moedaEscolhida = moedas.moedas.find((m) => String(m.moedaId) === moedaDoLancamento) ?? null;

  const adicionar = () => {
    const v = lerValorContado(digitado, { exigirPositivo: true });
    if (!v.ok || v.valor === null) {
      setErro(t('cashierMov.form.valorInvalido'));
      return;
    }
    setErro('');
    mudar({ ...contagem, lancamentos: [...contagem.lancamentos, novoLancamento(v.valor, moedaEscolhida)] });
    setDigitado('');
  };

  const remover = async (i: number) => {
    const l = contagem.lancamentos[i];
    const moeda = moedas.moedas.find((m) => m.moedaId === l.moeda_id);
    const valor = moeda ? `${moeda.simbolo} ${formatarNumero(l.valor, 2)}` : formatarTotal(l.valor);
    if (!(await confirmar({ titulo: t('fechamento.removerTitulo'), descricao: t('fechamento.removerTexto', { valor }), destrutivo: true }))) return;
    mudar({ ...contagem, lancamentos: contagem.lancamentos.filter((_, k) => k !== i) });
  };

  const mudarForma = (f: FormaContada, texto: string) => {
    setFormas((a) => ({ ...a, [f]: texto }));
    const v = lerValorContado(texto);
    if (v.ok) mudar({ ...contagem, [f]: v.valor });
  };

  const fechar = async () => {
    if (fechando) return;
    setErro('');
    if (digitado.trim()) return setErro(t('fechamento.digitadoNaoAdicionado'));
    for (const f of FORMAS_CONTADAS) {
      const v = lerValorContado(formas[f]);
      if (!v.ok) return setErro(t('fechamento.formaInvalida', { forma: t(`fechamento.formas.${ROTULO_FORMA[f]}`) }));
    }
    const payload = payloadDeFechamento(contagem, moedas.moedaEmpresaId);
    setFechando(true);
    encerrando.current = true;
    try {
      // a draft still on its way would reach a register already closed
      await salvando.current;
      const r = await fechamentoService.fecharEResumir(caixa, payload);
      if (r.tipo === 'erro') {
        encerrando.current = false;
        return setErro(r.mensagem);
      }
      if (r.tipo === 'semResposta') {
        if (!(await confirmar({ titulo: t('fechamento.semComunicacao') }))) {
          encerrando.current = false;
          return;
        }
        const resumo = await fechamentoService.fecharOffline(payload);
        aviso.sucesso(t('fechamento.fechadoOffline'));
        setFase({ tipo: 'resumo', resumo, offline: true });
        return;
      }
      setFase({ tipo: 'resumo', resumo: r.resumo });
    } catch (e) {
      encerrando.current = false;
      void logUi.general('fechamentoService.fechar', e);
      setErro(mensagemDeErro(e));
    } finally {
      setFechando(false);
    }
  };

  if (fase.tipo === 'resumo') return <ResumoDoFechamento caixaId={caixa.id} resumo={fase.resumo} offline={fase.offline} aoFechar={aoFechar} />;

  const total = totalDinheiro(contagem.lancamentos);
  return (
    <Modal opened onClose={aoFechar} title={t('fechamento.tituloCaixa')} size="xl" centered data-testid="dialogo-fechamento">
      {carregando ? (
        <Loader size="sm" />
      ) : (
        <Stack
          onKeyDown={(e) => {
            if (e.key === 'F6') {
              e.preventDefault();
              void fechar();
            }
          }}
        >
          <Text size="sm" c="dimmed">
            {t('fechamento.descricao')}
          </Text>
          <Text fw={700}>{t('fechamento.efetivo')}</Text>
          <Text size="xs" c="dimmed">
            {t('fechamento.efetivoDica')}
          </Text>
          <Group align="flex-end" wrap="nowrap">
            {moedas.moedas.length > 0 && (
              <Select
                w={160}
                label={t('fechamento.moeda')}
                value={moedaDoLancamento}
                onChange={(v) => setMoedaDoLancamento(v ?? 'padrao')}
                data={[{ value: 'padrao', label: t('fechamento.padrao') }, ...moedas.moedas.map((m) => ({ value: String(m.moedaId), label: `${m.simbolo} ${m.descricao}` }))]}
                data-testid="fechamento-moeda"
              />
            )}
            <TextInput
              style={{ flex: 1 }}
              label={t('fechamento.valor')}
              value={digitado}
              onChange={(e) => setDigitado(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  if (digitado.trim()) adicionar();
                }
              }}
              inputMode="decimal"
              autoFocus
              data-autofocus
              data-testid="fechamento-digitado"
            />
            <Button onClick={adicionar} data-testid="fechamento-adicionar">
              {t('fechamento.adicionar')}
            </Button>
          </Group>
          <Stack gap={2} data-testid="fechamento-lancamentos">
            {contagem.lancamentos.map((l, i) => {
              const m = moedas.moedas.find((x) => x.moedaId === l.moeda_id);
              return (
                <Group key={i} justify="space-between" data-testid="fechamento-lancamento">
                  <Text size="sm">{m ? `${m.simbolo} ${formatarNumero(l.valor, 2)} → ${formatarTotal(l.base)}` : formatarTotal(l.valor)}</Text>
                  <ActionIcon variant="subtle" color="red" onClick={() => void remover(i)} aria-label={t('fechamento.removerTitulo')}>
                    ×
                  </ActionIcon>
                </Group>
              );
            })}
            <Text fw={700} ta="right" data-testid="fechamento-total">
              {formatarTotal(total)}
            </Text>
          </Stack>
          <Divider />
          <SimpleGrid cols={3}>
            {FORMAS_CONTADAS.map((f) => (
              <TextInput
                key={f}
                label={t(`fechamento.formas.${ROTULO_FORMA[f]}`)}
                value={formas[f]}
                onChange={(e) => mudarForma(f, e.currentTarget.value)}
                inputMode="decimal"
                data-testid={`fechamento-${ROTULO_FORMA[f]}`}
              />
            ))}
          </SimpleGrid>
          <Textarea
            label={t('fechamento.observacao')}
            value={contagem.inf_caixa}
            onChange={(e) => mudar({ ...contagem, inf_caixa: e.currentTarget.value })}
            autosize
            minRows={2}
            data-testid="fechamento-obs"
          />
          {erro && (
            <Text c="red" size="sm" data-testid="fechamento-erro">
              {erro}
            </Text>
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={aoFechar}>
              {t('cashier.cancelar')}
            </Button>
            <Button color="red" onClick={() => void fechar()} loading={fechando} disabled={fechando} data-testid="fechamento-confirmar">
              {t('fechamento.confirmar')}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}

function Situacao({ esperado, informado }: { esperado: string; informado: string }) {
  const { t } = useTranslation();
  const c = conferir(esperado, informado);
  const cor = c.situacao === 'confere' ? 'green' : c.situacao === 'falta' ? 'red' : 'orange';
  return (
    <Badge color={cor} data-testid="resumo-situacao">
      {c.situacao === 'confere' ? t('fechamento.resumo.confere') : `${t(`fechamento.resumo.${c.situacao}`)} ${formatarTotal(c.diferenca)}`}
    </Badge>
  );
}

function ResumoDoFechamento({ caixaId, resumo, offline, aoFechar }: { caixaId: number; resumo: ResumoDoCaixa | null; offline?: boolean; aoFechar: () => void }) {
  const { t, i18n } = useTranslation();
  const [obs, setObs] = useState('');
  const [salvando, setSalvando] = useState(false);
  const perguntouReimpressao = useRef(false);

  const imprimir = async (r: ResumoDoCaixa) => {
    const doc = reciboFechamento(r, await empresaDoRecibo(), impressao.colunas());
    await imprimirDocumento(doc);
  };

  useEffect(() => {
    if (resumo || perguntouReimpressao.current) return;
    perguntouReimpressao.current = true;
    void (async () => {
      if (!(await confirmar({ titulo: t('fechamento.resumo.semCupom'), textoSim: t('fechamento.resumo.reimprimir') }))) return aoFechar();
      try {
        const r = await fechamentoService.resumo(caixaId);
        if (r) await imprimir(r);
        else aviso.erro(t('cashier.erroGenerico'));
      } catch (e) {
        aviso.erro(mensagemDeErro(e));
      }
      aoFechar();
    })();
  }, [resumo]);

  if (!resumo) return null;

  const salvarEFechar = async () => {
    setSalvando(true);
    try {
      let final = resumo;
      // offline the note has no server to go to; the summary prints as counted here
      if (obs.trim() && !offline) {
        try {
          await fechamentoService.observacao(caixaId, obs.trim());
          // The receipt shows the register's notes as the server now holds them.
          final = (await fechamentoService.resumo(caixaId).catch(() => null)) ?? { ...resumo, infCaixa: [resumo.infCaixa, obs.trim()].filter(Boolean).join('\n') };
        } catch (e) {
          aviso.erro(mensagemDeErro(e));
        }
      }
      await imprimir(final);
    } finally {
      setSalvando(false);
      aoFechar();
    }
  };

  const d = resumo.dinheiro;
  return (
    <Modal opened onClose={() => void salvarEFechar()} title={t('fechamento.resumo.titulo')} size="xl" centered data-testid="dialogo-resumo">
      <Stack>
        <Text size="sm" c="dimmed">
          {t('fechamento.resumo.abertoPor', { tempo: tempoAberto(resumo.dataAbertura, resumo.dataFechamento) || '—' })}
        </Text>
        <Table>
          <Table.Thead>
            <Table.Tr>
              <Table.Th />
              <Table.Th>{t('fechamento.resumo.esperava')}</Table.Th>
              <Table.Th>{t('fechamento.resumo.tem')}</Table.Th>
              <Table.Th />
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            <Table.Tr data-testid="resumo-dinheiro">
              <Table.Td>{t('fechamento.formas.dinheiro')}</Table.Td>
              <Table.Td>{formatarTotal(d.esperado)}</Table.Td>
              <Table.Td>{formatarTotal(d.informado)}</Table.Td>
              <Table.Td>
                <Situacao esperado={d.esperado} informado={d.informado} />
              </Table.Td>
            </Table.Tr>
            {resumo.formas.map((f) => (
              <Table.Tr key={f.forma}>
                <Table.Td>
                  {i18n.exists(`fechamento.formas.${f.forma}`) ? t(`fechamento.formas.${f.forma}`) : f.rotulo}
                  {Number(f.tef) !== 0 && (
                    <Text size="xs" c="dimmed">
                      {t('fechamento.resumo.tefAParte', { valor: formatarTotal(f.tef) })}
                    </Text>
                  )}
                </Table.Td>
                <Table.Td>{formatarTotal(f.esperado)}</Table.Td>
                <Table.Td>{formatarTotal(f.informado)}</Table.Td>
                <Table.Td>
                  <Situacao esperado={f.esperado} informado={f.informado} />
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
        {resumo.moedas.length > 1 && (
          <>
            <Text fw={700}>{t('fechamento.resumo.porMoeda')}</Text>
            {resumo.moedas.map((m) => (
              <Group key={String(m.moedaId)} justify="space-between">
                <Text size="sm">{m.descricao}</Text>
                <Text size="sm">
                  {formatarTotal(m.esperado)} / {formatarTotal(m.informado)}
                </Text>
              </Group>
            ))}
          </>
        )}
        {offline ? (
          <Text size="sm" c="dimmed" data-testid="resumo-offline">
            {t('fechamento.resumo.offline')}
          </Text>
        ) : (
          <Textarea label={t('fechamento.resumo.obsPos')} value={obs} onChange={(e) => setObs(e.currentTarget.value)} autosize minRows={2} data-autofocus data-testid="resumo-obs" />
        )}
        <Group justify="flex-end">
          <Button onClick={() => void salvarEFechar()} loading={salvando} data-testid="resumo-salvar">
            {t('fechamento.resumo.salvarEFechar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
