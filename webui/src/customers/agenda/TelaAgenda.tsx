// The seller's agenda (/agenda): the day's slots inside the working hours, appointments
// made by picking consecutive free slots, finishing and cancelling them, and blocked time.
import { useEffect, useMemo, useState } from 'react';
import { Badge, Button, Group, Kbd, Modal, Select, Stack, Table, Text, TextInput, Textarea, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useLoja } from '../../shell/loja';
import { lojaMarcador } from '../../shell/sessao';
import { AppScreen } from '../../shell/tela/AppScreen';
import { aviso } from '../../shell/avisos';
import { mensagemDeErro } from '../../shell/log';
import { pessoaHelper } from '../pessoas/pessoaHelper';
import { QuadroDaCarga, useCarga } from './carga';
import { atrasado, conferirCompromisso, dataHoraLocal, intervaloDosSlots } from './regras';
import { agendaServidor, type Bloqueio, type Compromisso } from './servidor';

const diaDe = (d: Date) => dataHoraLocal(d).slice(0, 10);
const hora = (v: string) => v.slice(11, 16);
const somarDias = (dia: string, n: number) => {
  const d = new Date(`${dia}T12:00:00`);
  d.setDate(d.getDate() + n);
  return diaDe(d);
};

type Edicao = { id?: number; pessoa_id: number | null; n_cliente: string; tipo: string; assunto: string; inicio: string; fim: string };

function DialogoCompromisso({ inicial, tipos, responsavel, onFim }: { inicial: Edicao; tipos: string[]; responsavel: string; onFim: (salvou: boolean) => void }) {
  const { t } = useTranslation();
  const [c, setC] = useState(inicial);
  const [clientes, setClientes] = useState<Array<{ value: string; label: string }>>(inicial.pessoa_id ? [{ value: String(inicial.pessoa_id), label: inicial.n_cliente }] : []);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const buscar = (texto: string) =>
    void pessoaHelper.listar({ termo: texto, ativo: true, cliente: true, limite: 30 }).then((r) => {
      const atual = clientes.find((x) => x.value === String(c.pessoa_id));
      const novos = r.filter((p) => p.id !== 1).map((p) => ({ value: String(p.id), label: p.nome }));
      setClientes([...(atual && !novos.some((n) => n.value === atual.value) ? [atual] : []), ...novos]);
    });
  const gravar = async () => {
    const e = conferirCompromisso(c);
    if (e) return setErro(t(e));
    setOcupado(true);
    try {
      await agendaServidor.gravar({ pessoa_id: c.pessoa_id, tipo: c.tipo, assunto: c.assunto.trim(), inicio: c.inicio, fim: c.fim }, c.id);
      aviso.sucesso(t('agenda.salvo'));
      onFim(true);
    } catch (x) {
      setErro(mensagemDeErro(x));
    } finally {
      setOcupado(false);
    }
  };
  return (
    <Modal opened onClose={() => onFim(false)} title={c.id ? t('agenda.editar') : t('agenda.novo')} centered>
      <Stack data-testid="dialogo-compromisso">
        <TextInput label={t('agenda.responsavel')} value={responsavel} readOnly />
        <Select
          label={t('agenda.cliente')}
          searchable
          data={clientes}
          value={c.pessoa_id ? String(c.pessoa_id) : null}
          onSearchChange={buscar}
          onChange={(v, o) => setC({ ...c, pessoa_id: v ? Number(v) : null, n_cliente: o?.label ?? '' })}
          data-autofocus
          data-testid="compromisso-cliente"
        />
        <Select label={t('agenda.tipo')} data={tipos} value={c.tipo || null} onChange={(v) => setC({ ...c, tipo: v ?? '' })} data-testid="compromisso-tipo" />
        <TextInput label={t('agenda.assunto')} value={c.assunto} onChange={(e) => setC({ ...c, assunto: e.currentTarget.value })} data-testid="compromisso-assunto" />
        <Group grow>
          <TextInput type="datetime-local" label={t('agenda.inicio')} value={c.inicio} onChange={(e) => setC({ ...c, inicio: e.currentTarget.value })} />
          <TextInput type="datetime-local" label={t('agenda.fim')} value={c.fim} onChange={(e) => setC({ ...c, fim: e.currentTarget.value })} />
        </Group>
        {erro && (
          <Text c="red" size="sm" data-testid="compromisso-erro">
            {erro}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => onFim(false)}>
            {t('agenda.fechar')}
          </Button>
          <Button onClick={() => void gravar()} loading={ocupado} data-testid="compromisso-salvar">
            {t('agenda.salvar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** A dialog with a text (and optionally a date-time and a time range) for finish, cancel and block. */
function DialogoTexto(props: {
  titulo: string;
  rotulo: string;
  dataHora?: { rotulo: string; inicial: string };
  intervalo?: { inicio: string; fim: string };
  inicialTexto?: string;
  onFim: (r: { texto: string; data?: string; inicio?: string; fim?: string } | null) => Promise<string | null> | void;
}) {
  const { t } = useTranslation();
  const [texto, setTexto] = useState(props.inicialTexto ?? '');
  const [data, setData] = useState(props.dataHora?.inicial ?? '');
  const [ini, setIni] = useState(props.intervalo?.inicio ?? '');
  const [fim, setFim] = useState(props.intervalo?.fim ?? '');
  const [erro, setErro] = useState<string | null>(null);
  const confirmar = async () => {
    if (!texto.trim() || (props.dataHora && !data) || (props.intervalo && (!ini || !fim))) return setErro(t('agenda.obrigatorios'));
    if (props.intervalo && fim <= ini) return setErro(t('agenda.fimAntesDoInicio'));
    const e = await props.onFim({ texto: texto.trim(), data, inicio: ini, fim });
    if (e) setErro(e);
  };
  return (
    <Modal opened onClose={() => void props.onFim(null)} title={props.titulo} centered>
      <Stack data-testid="dialogo-agenda-texto">
        {props.intervalo && (
          <Group grow>
            <TextInput type="datetime-local" label={t('agenda.inicio')} value={ini} onChange={(e) => setIni(e.currentTarget.value)} />
            <TextInput type="datetime-local" label={t('agenda.fim')} value={fim} onChange={(e) => setFim(e.currentTarget.value)} />
          </Group>
        )}
        {props.dataHora && <TextInput type="datetime-local" label={props.dataHora.rotulo} value={data} onChange={(e) => setData(e.currentTarget.value)} />}
        <Textarea label={props.rotulo} value={texto} onChange={(e) => setTexto(e.currentTarget.value)} autosize minRows={3} data-autofocus data-testid="agenda-texto" />
        {erro && (
          <Text c="red" size="sm">
            {erro}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => void props.onFim(null)}>
            {t('agenda.fechar')}
          </Button>
          <Button onClick={() => void confirmar()} data-testid="agenda-texto-ok">
            {t('agenda.confirmar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

type Janela =
  | { tipo: 'compromisso'; edicao: Edicao }
  | { tipo: 'concluir'; c: Compromisso }
  | { tipo: 'cancelar'; c: Compromisso }
  | { tipo: 'bloqueio'; b?: Bloqueio; inicio: string; fim: string };

export default function TelaAgenda() {
  const { t } = useTranslation();
  const marcador = useLoja(lojaMarcador);
  const [dia, setDia] = useState(() => diaDe(new Date()));
  const [escolhidos, setEscolhidos] = useState<number[]>([]);
  const [janela, setJanela] = useState<Janela | null>(null);
  const carga = useCarga(() => {
    setEscolhidos([]);
    return Promise.all([agendaServidor.slots(dia), agendaServidor.listar(dia, dia)]);
  }, [dia]);
  const { recarregar } = carga;
  const [slots, dados] = carga.dados ?? [null, null];

  const agora = dataHoraLocal(new Date());
  const porId = useMemo(() => new Map((dados?.compromissos ?? []).map((c) => [c.id, c])), [dados]);
  const escolher = (i: number, estender: boolean) =>
    setEscolhidos((atual) => {
      if (estender && atual.length) {
        const de = Math.min(...atual, i);
        const ate = Math.max(...atual, i);
        return Array.from({ length: ate - de + 1 }, (_, k) => de + k);
      }
      return atual.includes(i) ? atual.filter((x) => x !== i) : [...atual, i];
    });

  const novo = () => {
    const r = slots ? intervaloDosSlots(slots, escolhidos) : null;
    if (r === 'ocupado') return aviso.erro(t('agenda.slotsOcupados'));
    const inicio = r?.inicio ?? `${dia}T09:00`;
    const fim = r?.fim ?? `${dia}T09:30`;
    setJanela({ tipo: 'compromisso', edicao: { pessoa_id: null, n_cliente: '', tipo: dados?.tipos[0] ?? '', assunto: '', inicio, fim } });
  };
  const bloquear = () => {
    const r = slots ? intervaloDosSlots(slots, escolhidos) : null;
    setJanela({ tipo: 'bloqueio', inicio: r && r !== 'ocupado' ? r.inicio : `${dia}T12:00`, fim: r && r !== 'ocupado' ? r.fim : `${dia}T13:00` });
  };
  const fecharJanela = (mudou: boolean) => {
    setJanela(null);
    if (mudou) recarregar();
  };
  const executar = async (f: () => Promise<void>, sucesso: string): Promise<string | null> => {
    try {
      await f();
      aviso.sucesso(sucesso);
      fecharJanela(true);
      return null;
    } catch (e) {
      return mensagemDeErro(e);
    }
  };

  return (
    <AppScreen titulo={t('app.titulos.agenda')} subtitulo={t('agenda.subtitulo')}>
      <Stack data-testid="tela-agenda">
        <Group justify="space-between">
          <Group gap="xs">
            <Button variant="default" onClick={() => setDia((d) => somarDias(d, -1))} data-testid="agenda-anterior">
              ◀
            </Button>
            <TextInput type="date" value={dia} onChange={(e) => e.currentTarget.value && setDia(e.currentTarget.value)} data-testid="agenda-dia" />
            <Button variant="default" onClick={() => setDia((d) => somarDias(d, 1))} data-testid="agenda-proximo">
              ▶
            </Button>
            <Button variant="subtle" onClick={() => setDia(diaDe(new Date()))}>
              {t('agenda.hoje')}
            </Button>
          </Group>
          <Group gap="xs">
            <Button variant="light" color="gray" onClick={bloquear} data-testid="agenda-bloquear">
              {t('agenda.bloquear')}
            </Button>
            <Button onClick={novo} rightSection={<Kbd size="xs">F5</Kbd>} data-testid="agenda-novo">
              {t('agenda.novo')}
            </Button>
          </Group>
        </Group>
        <QuadroDaCarga carga={carga} textoErro={t('agenda.erroCarregar')} testidErro="agenda-erro">
          {([slots, dados]) => (
            <Group align="flex-start" grow>
              <Stack gap={2} data-testid="agenda-slots">
                <Text fw={600}>{t('agenda.horarios')}</Text>
                {slots.length === 0 && <Text c="dimmed">{t('agenda.semExpediente')}</Text>}
                {slots.map((s, i) => (
                  <UnstyledButton
                    key={s.inicio}
                    onClick={(e) => escolher(i, e.shiftKey)}
                    p={4}
                    data-testid="slot"
                    data-livre={s.livre}
                    bg={escolhidos.includes(i) ? 'var(--mantine-color-indigo-light)' : s.livre ? undefined : 'var(--mantine-color-gray-light)'}
                  >
                    <Group gap="xs">
                      <Text size="sm" ff="monospace">
                        {hora(s.inicio)}
                      </Text>
                      <Text size="sm" c={s.livre ? 'dimmed' : undefined}>
                        {s.livre ? t('agenda.livre') : (s.rotulo ?? t('agenda.ocupado'))}
                      </Text>
                      {atrasado(s, agora) && (
                        <Badge color="orange" size="xs">
                          {t('agenda.atrasado')}
                        </Badge>
                      )}
                    </Group>
                  </UnstyledButton>
                ))}
              </Stack>
              <Stack gap="xs">
                <Text fw={600}>{t('agenda.compromissos')}</Text>
                {dados.compromissos.length === 0 && <Text c="dimmed">{t('agenda.semCompromissos')}</Text>}
                <Table>
                  <Table.Tbody>
                    {dados.compromissos.map((c) => (
                      <Table.Tr key={c.id} data-testid="compromisso" data-status={c.status}>
                        <Table.Td>
                          {hora(c.inicio)}–{hora(c.fim)}
                        </Table.Td>
                        <Table.Td>
                          <Text size="sm" fw={500}>
                            {c.assunto}
                          </Text>
                          <Text size="xs" c="dimmed">
                            {c.tipo} · {c.n_cliente}
                          </Text>
                        </Table.Td>
                        <Table.Td>
                          <Badge color={c.status === 'concluido' ? 'teal' : c.status === 'cancelado' ? 'gray' : c.fim <= agora ? 'orange' : 'indigo'}>{t(`agenda.status.${c.status}`, { defaultValue: c.status })}</Badge>
                        </Table.Td>
                        <Table.Td>
                          {c.status === 'agendado' && (
                            <Group gap={4}>
                              <Button size="compact-xs" variant="subtle" onClick={() => setJanela({ tipo: 'compromisso', edicao: { id: c.id, pessoa_id: c.pessoa_id, n_cliente: c.n_cliente ?? '', tipo: c.tipo, assunto: c.assunto, inicio: c.inicio, fim: c.fim } })}>
                                {t('agenda.editar')}
                              </Button>
                              <Button size="compact-xs" variant="subtle" color="teal" onClick={() => setJanela({ tipo: 'concluir', c })} data-testid="compromisso-concluir">
                                {t('agenda.concluir')}
                              </Button>
                              <Button size="compact-xs" variant="subtle" color="red" onClick={() => setJanela({ tipo: 'cancelar', c })}>
                                {t('agenda.cancelar')}
                              </Button>
                            </Group>
                          )}
                        </Table.Td>
                      </Table.Tr>
                    ))}
                  </Table.Tbody>
                </Table>
                {dados.bloqueios.length > 0 && <Text fw={600}>{t('agenda.bloqueios')}</Text>}
                {dados.bloqueios.map((b) => (
                  <Group key={b.id} justify="space-between" data-testid="bloqueio">
                    <Text size="sm">
                      {hora(b.inicio)}–{hora(b.fim)} · {b.motivo}
                    </Text>
                    <Group gap={4}>
                      <Button size="compact-xs" variant="subtle" onClick={() => setJanela({ tipo: 'bloqueio', b, inicio: b.inicio, fim: b.fim })}>
                        {t('agenda.editar')}
                      </Button>
                      <Button size="compact-xs" variant="subtle" color="red" onClick={() => void executar(() => agendaServidor.desbloquear(b.id), t('agenda.desbloqueado')).then((e) => e && aviso.erro(e))}>
                        {t('agenda.remover')}
                      </Button>
                    </Group>
                  </Group>
                ))}
                {porId.size > 0 && (
                  <Text size="xs" c="dimmed">
                    {t('agenda.dicaSlots')}
                  </Text>
                )}
              </Stack>
            </Group>
          )}
        </QuadroDaCarga>
      </Stack>
      <AtalhoNovo ativo={!janela} acao={novo} />
      {janela?.tipo === 'compromisso' && <DialogoCompromisso inicial={janela.edicao} tipos={dados?.tipos ?? []} responsavel={marcador?.name ?? marcador?.user ?? ''} onFim={fecharJanela} />}
      {janela?.tipo === 'concluir' && (
        <DialogoTexto
          titulo={t('agenda.concluirTitulo')}
          rotulo={t('agenda.resultado')}
          dataHora={{ rotulo: t('agenda.dataConclusao'), inicial: agora }}
          onFim={(r) => (r ? executar(() => agendaServidor.concluir(janela.c.id, r.data!, r.texto), t('agenda.concluido')) : fecharJanela(false))}
        />
      )}
      {janela?.tipo === 'cancelar' && (
        <DialogoTexto titulo={t('agenda.cancelarTitulo')} rotulo={t('agenda.motivo')} onFim={(r) => (r ? executar(() => agendaServidor.cancelar(janela.c.id, r.texto), t('agenda.cancelado')) : fecharJanela(false))} />
      )}
      {janela?.tipo === 'bloqueio' && (
        <DialogoTexto
          titulo={t('agenda.bloquear')}
          rotulo={t('agenda.motivo')}
          intervalo={{ inicio: janela.inicio, fim: janela.fim }}
          inicialTexto={janela.b?.motivo}
          onFim={(r) => (r ? executar(() => agendaServidor.bloquear({ inicio: r.inicio!, fim: r.fim!, motivo: r.texto }, janela.b?.id), t('agenda.bloqueado')) : fecharJanela(false))}
        />
      )}
    </AppScreen>
  );
}

/** F5: a new appointment from the chosen slots. */
function AtalhoNovo({ ativo, acao }: { ativo: boolean; acao: () => void }) {
  useEffect(() => {
    if (!ativo) return;
    const ouvir = (e: KeyboardEvent) => {
      // F5 arrives with the browser's reload already cancelled by the page's shortcut guard.
      if (e.key !== 'F5') return;
      e.preventDefault();
      acao();
    };
    document.addEventListener('keydown', ouvir);
    return () => document.removeEventListener('keydown', ouvir);
  }, [ativo, acao]);
  return null;
}
