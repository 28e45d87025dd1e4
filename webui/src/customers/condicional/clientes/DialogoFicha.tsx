// The editor of a customer's conditional rule file: per line (conditional, reservation)
// the switch, the limit and the deadline; the reason; "Salvar" (F6) sends only what
// changed. A new file chooses its customer first.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Badge, Button, Group, Kbd, Loader, Modal, Select, Stack, Switch, Table, Text, TextInput, Textarea } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../../domain/documentos';
import { aviso } from '../../../shell/avisos';
import { CampoTotal } from '../../../shell/campos';
import { mensagemDeErro } from '../../../shell/log';
import { buscarClientes } from '../../../selling/venda/consultas';
import { alternar, camposAlterados, conferirGravacao, faixaDoScore, faltasDoMotivo, fichaInicial, motivoValido, type FichaEditavel, type LinhaDaFicha, type Obj } from './regras';
import { fichaService } from './servico';
import { DialogoManual } from './DialogoManual';

export interface PropsDialogoFicha {
  /** The customer of an existing row; null for "Incluir". */
  cliente: { id: number; nome: string } | null;
  onFim: (gravou: boolean) => void;
}

function EscolhaDoCliente({ onEscolher }: { onEscolher: (c: { id: number; nome: string } | null) => void }) {
  const { t } = useTranslation();
  const [busca, setBusca] = useState('');
  const [opcoes, setOpcoes] = useState<Array<{ value: string; label: string }>>([]);
  const [valor, setValor] = useState<string | null>(null);
  useEffect(() => {
    let vivo = true;
    const h = setTimeout(() => {
      // The chosen option stays offered (the field shows its label as the search text).
      const escolhida = (o: Array<{ value: string; label: string }>) => o.filter((x) => x.value === valor);
      if (!busca.trim() || escolhida(opcoes).some((x) => x.label === busca)) return setOpcoes(escolhida);
      void buscarClientes(busca).then((r) => {
        if (!vivo) return;
        const achadas = r.map((c) => ({ value: String(c.id), label: `${c.id} — ${c.nome}${c.documento ? ` · ${formatarCpfCnpj(c.documento)}` : ''}` }));
        setOpcoes((o) => [...escolhida(o).filter((x) => !achadas.some((a) => a.value === x.value)), ...achadas]);
      });
    }, 200);
    return () => {
      vivo = false;
      clearTimeout(h);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [busca, valor]);
  return (
    <Select
      label={t('condicionalClientes.editor.cliente')}
      placeholder={t('condicionalClientes.editor.clienteBusca')}
      searchable
      data={opcoes}
      value={valor}
      searchValue={busca}
      onSearchChange={setBusca}
      filter={({ options }) => options}
      nothingFoundMessage={busca.trim() ? t('condicionalClientes.editor.nenhumCliente') : undefined}
      onChange={(v) => {
        setValor(v);
        const o = opcoes.find((x) => x.value === v);
        onEscolher(v && o ? { id: Number(v), nome: o.label.split(' — ').slice(1).join(' — ').split(' · ')[0] } : null);
      }}
      data-autofocus
      data-testid="ficha-cliente"
    />
  );
}

function LinhaEditor({ nome, linha, onLinha, testid, foco }: { nome: string; linha: LinhaDaFicha; onLinha: (l: LinhaDaFicha) => void; testid: string; foco?: boolean }) {
  const { t } = useTranslation();
  return (
    <Table.Tr data-testid={`ficha-${testid}`}>
      <Table.Td>
        <Text fw={600}>{nome}</Text>
      </Table.Td>
      <Table.Td>
        <Switch
          checked={linha.permitida}
          onChange={(e) => onLinha(alternar(linha, e.currentTarget.checked))}
          label={linha.permitida ? t('condicionalClientes.permitida') : t('condicionalClientes.bloqueada')}
          color="teal"
          data-autofocus={foco || undefined}
          data-testid={`ficha-${testid}-permitida`}
        />
      </Table.Td>
      <Table.Td>
        <CampoTotal
          aria-label={`${t('condicionalClientes.editor.limite')} ${nome}`}
          value={linha.limite || null}
          onChange={(v) => onLinha({ ...linha, limite: v ?? '' })}
          disabled={!linha.permitida}
          withAsterisk={linha.permitida}
          data-testid={`ficha-${testid}-limite`}
        />
      </Table.Td>
      <Table.Td>
        <TextInput
          aria-label={`${t('condicionalClientes.editor.prazo')} ${nome}`}
          value={linha.prazo}
          onChange={(e) => onLinha({ ...linha, prazo: e.currentTarget.value.replace(/\D/g, '').slice(0, 4) })}
          inputMode="numeric"
          disabled={!linha.permitida}
          rightSection={<Text size="xs">{t('condicionalClientes.editor.dias')}</Text>}
          rightSectionWidth={42}
          data-testid={`ficha-${testid}-prazo`}
        />
      </Table.Td>
    </Table.Tr>
  );
}

export function DialogoFicha({ cliente: inicial, onFim }: PropsDialogoFicha) {
  const { t } = useTranslation();
  const [cliente, setCliente] = useState(inicial);
  const [lida, setLida] = useState<Obj | null>(null);
  const [carregando, setCarregando] = useState(false);
  const [original, setOriginal] = useState<FichaEditavel>(fichaInicial(null));
  const [ficha, setFicha] = useState<FichaEditavel>(fichaInicial(null));
  const [motivo, setMotivo] = useState('');
  const [ocupado, setOcupado] = useState(false);
  const [manual, setManual] = useState(false);
  const gravarRef = useRef<() => void>(() => {});

  useEffect(() => {
    if (!cliente) return;
    let vivo = true;
    setCarregando(true);
    fichaService
      .ler(cliente.id)
      .then((d) => {
        if (!vivo) return;
        const f = fichaInicial(d);
        setLida(d);
        setOriginal(f);
        setFicha(f);
      })
      .catch((e) => vivo && aviso.erro(mensagemDeErro(e, t('condicionalClientes.erros.carregar'))))
      .finally(() => vivo && setCarregando(false));
    return () => {
      vivo = false;
    };
  }, [cliente, t]);

  const falta = faltasDoMotivo(motivo);
  const mudou = useMemo(() => Object.keys(camposAlterados(original, ficha)).length > 0, [original, ficha]);
  const pode = !!cliente && !carregando && mudou && motivoValido(motivo) && !ocupado;

  const gravar = async () => {
    if (ocupado || carregando) return;
    const r = conferirGravacao(cliente?.id ?? null, original, ficha, motivo, lida?.existe !== true);
    if ('erro' in r) {
      aviso.erro(t(r.erro));
      return;
    }
    setOcupado(true);
    try {
      await fichaService.gravar(cliente!.id, r.corpo);
      aviso.sucesso(t('condicionalClientes.gravada'));
      onFim(true);
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t('condicionalClientes.erros.gravar')));
    } finally {
      setOcupado(false);
    }
  };
  gravarRef.current = () => void gravar();

  useEffect(() => {
    const tecla = (e: KeyboardEvent) => {
      if (e.key !== 'F6' || manual) return;
      e.preventDefault();
      e.stopPropagation();
      gravarRef.current();
    };
    document.addEventListener('keydown', tecla, true);
    return () => document.removeEventListener('keydown', tecla, true);
  }, [manual]);

  const existe = lida?.existe === true;
  const faixa = faixaDoScore(lida?.score);
  return (
    <Modal
      opened
      onClose={() => onFim(false)}
      size="xl"
      centered
      title={<Text fw={700}>{inicial && existe ? t('condicionalClientes.editor.tituloFicha') : t('condicionalClientes.editor.tituloIncluir')}</Text>}
    >
      <Stack data-testid="dialogo-ficha">
        <Text size="sm" c="dimmed">
          {existe ? t('condicionalClientes.editor.dicaEditar') : t('condicionalClientes.editor.dicaIncluir')}
        </Text>
        {inicial ? (
          <Group gap="xs">
            <Text fw={600} data-testid="ficha-nome">
              {inicial.id} — {inicial.nome}
            </Text>
            {faixa && <Badge variant="light">{t(`condicionalClientes.faixas.${faixa.chave}`)}</Badge>}
          </Group>
        ) : (
          <EscolhaDoCliente onEscolher={setCliente} />
        )}
        {carregando && <Loader size="sm" />}
        <Table withRowBorders={false} verticalSpacing={4}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th />
              <Table.Th />
              <Table.Th>
                {t('condicionalClientes.editor.limite')} <Text span c="red">*</Text>
              </Table.Th>
              <Table.Th>{t('condicionalClientes.editor.prazoExcecao')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            <LinhaEditor nome={t('condicionalClientes.condicional')} linha={ficha.condicional} onLinha={(l) => setFicha((f) => ({ ...f, condicional: l }))} testid="condicional" foco={!!inicial} />
            <LinhaEditor nome={t('condicionalClientes.reserva')} linha={ficha.reserva} onLinha={(l) => setFicha((f) => ({ ...f, reserva: l }))} testid="reserva" />
          </Table.Tbody>
        </Table>
        <Text size="xs" c="dimmed">
          {[t('condicionalClientes.editor.dicaLimite'), t('condicionalClientes.editor.dicaPrazo')].join(' · ')}
        </Text>
        <Textarea
          label={t('condicionalClientes.editor.motivo')}
          withAsterisk
          placeholder={t('condicionalClientes.editor.motivoPlaceholder')}
          value={motivo}
          onChange={(e) => setMotivo(e.currentTarget.value)}
          autosize
          minRows={2}
          data-testid="ficha-motivo"
        />
        {(falta.caracteres > 0 || falta.palavras > 0) && (
          <Text size="xs" c="orange" data-testid="ficha-motivo-falta">
            {t('condicionalClientes.editor.faltam', falta)}
          </Text>
        )}
        <Group justify="space-between">
          <Button variant="subtle" onClick={() => setManual(true)} data-testid="ficha-manual">
            {t('condicionalClientes.manual.botao')}
          </Button>
          <Group gap="xs">
            <Button variant="default" onClick={() => onFim(false)}>
              {t('condicionalClientes.editor.cancelar')}
            </Button>
            <Button onClick={() => void gravar()} disabled={!pode} loading={ocupado} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="ficha-salvar">
              {t('condicionalClientes.editor.salvar')}
            </Button>
          </Group>
        </Group>
      </Stack>
      {manual && <DialogoManual score={lida?.score ?? null} onFechar={() => setManual(false)} />}
    </Modal>
  );
}
