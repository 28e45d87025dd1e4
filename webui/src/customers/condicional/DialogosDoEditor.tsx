// The editor's other dialogs: the fiscal document issued on the server (series and
// COI), the printouts (thermal receipt, the server's coupon and A4, the customer's
// pending pieces), and the contact notes with the history.
import { useEffect, useRef, useState } from 'react';
import { ActionIcon, Alert, Button, Checkbox, Group, Kbd, Modal, Select, Stack, Tabs, Text, Textarea, Timeline } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { dataHoraBr } from '../../selling/recibos/formatos';
import { aviso } from '../../shell/avisos';
import { IconeLapis } from '../../shell/campos/icones';
import { confirmar } from '../../shell/confirmacao';
import type { EntradaAuditoria } from '../../shell/lista';
import { logUi } from '../../shell/log';
import { useTeclaConcluir } from '../../shell/teclado';
import type { Condicional } from './regras';
import { condicionalService, type Nota } from './servico';

export function DialogoDocumentoFiscal({ condicional, onGerado, onFechar }: { condicional: Condicional; onGerado: (vendaId: number) => void; onFechar: () => void }) {
  const { t } = useTranslation();
  const corpo = useRef<HTMLDivElement>(null);
  const [series, setSeries] = useState<Array<{ value: string; label: string }>>([]);
  const [cois, setCois] = useState<Array<{ value: string; label: string }>>([]);
  const [serie, setSerie] = useState<string | null>(null);
  const [coi, setCoi] = useState<string | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  useEffect(() => {
    let vivo = true;
    void Promise.all([condicionalService.seriesDeConversao(condicional.empresa_id), condicionalService.cois()]).then(([s, c]) => {
      if (!vivo) return;
      setSeries(s.map((x) => ({ value: String(x.id), label: x.descricao })));
      setCois(c.map((x) => ({ value: String(x.id), label: `${x.id} · ${x.descricao}` })));
      if (s.length === 1) setSerie(String(s[0].id));
    });
    return () => {
      vivo = false;
    };
  }, [condicional.empresa_id]);

  const gerar = async () => {
    if (ocupado) return;
    if (!serie) return setErro(t('condicional.fiscal.selecioneSerie'));
    if (!coi) return setErro(t('condicional.fiscal.selecioneCoi'));
    setOcupado(true);
    setErro(null);
    try {
      const venda = await condicionalService.gerarDocumentoFiscal(condicional.id, Number(serie), Number(coi));
      aviso.sucesso(t('condicional.fiscal.gerado', { id: venda }));
      onGerado(venda);
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('condicional.erros.fiscal'));
    } finally {
      setOcupado(false);
    }
  };
  useTeclaConcluir(() => void gerar(), { container: corpo });

  return (
    <Modal opened onClose={onFechar} centered title={<Text fw={700}>{t('condicional.fiscal.titulo')}</Text>}>
      <Stack ref={corpo} data-testid="dialogo-documento-fiscal">
        <Select label={t('condicional.fiscal.serie')} data={series} value={serie} onChange={setSerie} data-autofocus data-testid="fiscal-serie" />
        <Select label={t('condicional.fiscal.coi')} data={cois} value={coi} onChange={setCoi} searchable data-testid="fiscal-coi" />
        {erro && <Alert color="red">{erro}</Alert>}
        <Group justify="flex-end">
          <Button variant="default" onClick={onFechar}>
            {t('condicional.pecas.fechar')}
          </Button>
          <Button onClick={() => void gerar()} loading={ocupado} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="fiscal-gerar">
            {t('condicional.fiscal.gerar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export type EscolhaDeImpressao = 'termica' | 'cupom' | 'a4' | 'pendencias';

export function DialogoImprimir(p: {
  temImpressora: boolean;
  onEscolher: (e: EscolhaDeImpressao, o: { faturados: boolean; devolvidos: boolean }) => void;
  onFechar: () => void;
}) {
  const { t } = useTranslation();
  const [faturados, setFaturados] = useState(false);
  const [devolvidos, setDevolvidos] = useState(false);
  const botao = (e: EscolhaDeImpressao, autofocus = false) => (
    <Button variant="light" justify="flex-start" onClick={() => p.onEscolher(e, { faturados, devolvidos })} data-autofocus={autofocus || undefined} data-testid={`imprimir-${e}`}>
      {t(`condicional.imprimir.${e}`)}
    </Button>
  );
  return (
    <Modal opened onClose={p.onFechar} centered title={<Text fw={700}>{t('condicional.imprimir.titulo')}</Text>}>
      <Stack data-testid="dialogo-imprimir-condicional">
        {p.temImpressora && botao('termica', true)}
        {botao('cupom', !p.temImpressora)}
        {botao('a4')}
        {botao('pendencias')}
        <Group>
          <Checkbox label={t('condicional.imprimir.incluirFaturados')} checked={faturados} onChange={(e) => setFaturados(e.currentTarget.checked)} />
          <Checkbox label={t('condicional.imprimir.incluirDevolvidos')} checked={devolvidos} onChange={(e) => setDevolvidos(e.currentTarget.checked)} />
        </Group>
      </Stack>
    </Modal>
  );
}

export function DialogoNotas({ condicional, onFechar, abaInicial = 'notas' }: { condicional: Condicional; onFechar: () => void; abaInicial?: 'notas' | 'historico' }) {
  const { t } = useTranslation();
  const [notas, setNotas] = useState<Nota[]>([]);
  const [log, setLog] = useState<EntradaAuditoria[]>([]);
  const [texto, setTexto] = useState('');
  const [editando, setEditando] = useState<Nota | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  const carregar = async () => {
    try {
      const [n, l] = await Promise.all([condicionalService.notas.listar(condicional.id), condicionalService.auditoria(condicional.id)]);
      setNotas(n);
      setLog(l);
    } catch (e) {
      void logUi.general('condicional.notas', e);
      setErro(t('condicional.erros.carregar'));
    }
  };
  useEffect(() => {
    void carregar();
    // Loaded once per opening.
  }, []);

  const salvar = async () => {
    const m = texto.trim();
    if (!m || ocupado) return;
    setOcupado(true);
    setErro(null);
    try {
      if (editando) await condicionalService.notas.editar(condicional.id, editando.id, m);
      else await condicionalService.notas.criar(condicional.id, m);
      setTexto('');
      setEditando(null);
      aviso.sucesso(t('condicional.notas.gravada'));
      await carregar();
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('condicional.erros.nota'));
    } finally {
      setOcupado(false);
    }
  };
  const excluir = async (n: Nota) => {
    if (!(await confirmar({ titulo: t('condicional.notas.confirmarExcluir'), destrutivo: true }))) return;
    try {
      await condicionalService.notas.excluir(condicional.id, n.id);
      await carregar();
    } catch (e) {
      setErro(e instanceof Error ? e.message : t('condicional.erros.nota'));
    }
  };

  return (
    <Modal opened onClose={onFechar} centered size="lg" title={<Text fw={700}>{t('condicional.notas.historicoTitulo', { id: condicional.id })}</Text>}>
      <Tabs defaultValue={abaInicial}>
        <Tabs.List>
          <Tabs.Tab value="notas">{t('condicional.notas.titulo')}</Tabs.Tab>
          <Tabs.Tab value="historico">{t('condicional.notas.historico')}</Tabs.Tab>
        </Tabs.List>
        <Tabs.Panel value="notas" pt="sm">
          <Stack data-testid="condicional-notas">
            <Textarea
              label={editando ? t('condicional.notas.editar') : t('condicional.notas.nova')}
              value={texto}
              onChange={(e) => setTexto(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && e.ctrlKey) {
                  e.preventDefault();
                  void salvar();
                }
              }}
              autosize
              minRows={2}
              data-autofocus
              data-testid="condicional-nota-texto"
            />
            <Group justify="flex-end">
              {editando && (
                <Button variant="default" size="xs" onClick={() => (setEditando(null), setTexto(''))}>
                  {t('condicional.notas.cancelar')}
                </Button>
              )}
              <Button size="xs" onClick={() => void salvar()} loading={ocupado} disabled={!texto.trim()} rightSection={<Kbd size="xs">Ctrl+Enter</Kbd>} data-testid="condicional-nota-salvar">
                {t('condicional.notas.salvar')}
              </Button>
            </Group>
            {erro && <Alert color="red">{erro}</Alert>}
            {notas.length === 0 && (
              <Text size="sm" c="dimmed">
                {t('condicional.notas.nenhuma')}
              </Text>
            )}
            {notas.map((n) => (
              <Group key={n.id} justify="space-between" wrap="nowrap" align="flex-start" data-testid="condicional-nota">
                <Stack gap={0}>
                  <Text size="sm">{n.mensagem}</Text>
                  <Text size="xs" c="dimmed">
                    {n.n_usuario ?? ''} · {dataHoraBr(n.dataatualizacao ?? n.datacriacao)}
                  </Text>
                </Stack>
                <Group gap={4} wrap="nowrap">
                  <ActionIcon variant="subtle" aria-label={t('condicional.notas.editar')} onClick={() => (setEditando(n), setTexto(n.mensagem))}>
                    <IconeLapis />
                  </ActionIcon>
                  <Button size="compact-xs" variant="subtle" color="red" onClick={() => void excluir(n)}>
                    {t('condicional.notas.excluir')}
                  </Button>
                </Group>
              </Group>
            ))}
          </Stack>
        </Tabs.Panel>
        <Tabs.Panel value="historico" pt="sm">
          {log.length === 0 ? (
            <Text c="dimmed" size="sm">
              {t('condicional.notas.semHistorico')}
            </Text>
          ) : (
            <Timeline bulletSize={12} data-testid="condicional-log">
              {log.map((e) => (
                <Timeline.Item key={e.id} title={`${e.acao} · ${e.n_usuario ?? e.usuario ?? ''}`}>
                  <Text size="xs" c="dimmed">
                    {e.data_request ? dataHoraBr(e.data_request) : ''}
                    {e.obs ? ` · ${e.obs}` : ''}
                  </Text>
                </Timeline.Item>
              ))}
            </Timeline>
          )}
        </Tabs.Panel>
      </Tabs>
    </Modal>
  );
}
