// "Sangria" / "Suprimento": the form (related person, amount, observation) and the
// list of the register's movements. The movement lives on the server; its receipt
// is printed locally, or the server's PDF is shown when there is no receipt printer.
import { useEffect, useRef, useState } from 'react';
import { Button, Group, Loader, Modal, Select, Stack, Table, Text, TextInput, Textarea } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { t as traduzir } from '../../i18n';
import { bancoLocal, lerOuVazio, padraoLike } from '../../data';
import { lerValorContado } from '../../domain/caixa';
import { formatarTotal } from '../../domain/numeros';
import { aviso } from '../../shell/avisos';
import { logUi, mensagemDeErro } from '../../shell/log';
import { sessaoOperador } from '../../shell/sessao';
import { impressao } from '../recibos/impressao';
import { dataHoraBr } from '../recibos/formatos';
import { acoesDoCaixa, empresaDoRecibo, gavetaAutomatica, imprimirDocumento } from './acoes';
import { reciboMovimento } from './recibos';
import { movimentoService, type Movimento, type TipoMovimento } from './servidor';
import { booleano, type CaixaLocal } from './situacao';

type Pessoa = { value: string; label: string; nome: string };

async function buscarPessoas(texto: string): Promise<Pessoa[]> {
  const q = texto.trim();
  const linhas = await lerOuVazio(
    () =>
      bancoLocal.select<{ id: number; nome: string; fornecedor: unknown }>(
        `SELECT "id", "nome", "fornecedor" FROM "pessoas"
         WHERE ("cliente" = 1 OR "fornecedor" = 1) AND coalesce("ativo", 1) = 1
           AND ($1 = '' OR "nome" LIKE $2 OR CAST("id" AS TEXT) = $1)
         ORDER BY "nome" LIMIT 30`,
        [q, padraoLike(q)],
      ),
    [],
  );
  // customers and suppliers alike; a supplier says so, since both kinds share one list
  return linhas.map((l) => ({
    value: String(l.id),
    label: `${l.id} - ${l.nome}${booleano(l.fornecedor) ? ` · ${traduzir('cashierMov.form.fornecedor')}` : ''}`,
    nome: String(l.nome ?? ''),
  }));
}

/** The server's receipt (PDF) in a viewer. */
export function VisualizadorPdf({ pdf, titulo, aoFechar }: { pdf: Blob; titulo: string; aoFechar: () => void }) {
  const [url] = useState(() => URL.createObjectURL(pdf));
  useEffect(() => () => URL.revokeObjectURL(url), [url]);
  return (
    <Modal opened onClose={aoFechar} title={titulo} size="xl" centered data-testid="visualizador-pdf">
      {/* out of the tab order: with the focus inside the viewer's own page, Escape would not close the dialog */}
      <iframe src={url} title={titulo} tabIndex={-1} style={{ width: '100%', height: '70vh', border: 0 }} />
    </Modal>
  );
}

export function DialogoMovimento({
  tipo,
  modoInicial,
  caixa,
  aoFechar,
}: {
  tipo: TipoMovimento;
  modoInicial: 'nova' | 'lista';
  caixa: CaixaLocal & { id: number };
  aoFechar: () => void;
}) {
  const { t } = useTranslation();
  const [modo, setModo] = useState(modoInicial);
  const [pessoas, setPessoas] = useState<Pessoa[]>([]);
  const [pessoa, setPessoa] = useState<string | null>(null);
  const [valor, setValor] = useState('');
  const [obs, setObs] = useState('');
  const [erro, setErro] = useState('');
  const [enviando, setEnviando] = useState(false);
  const [lista, setLista] = useState<Movimento[] | null>(null);
  const [pdf, setPdf] = useState<Blob | null>(null);
  const ocupado = useRef(false);
  const chave = tipo === 'sangria' ? 'sangria' : 'suprimento';

  useEffect(() => {
    void buscarPessoas('').then(setPessoas).catch((e) => logUi.general('caixa/pessoas', e));
  }, []);

  useEffect(() => {
    if (modo !== 'lista') return;
    setLista(null);
    movimentoService
      .listarDoCaixa(tipo, caixa.id)
      .then(setLista)
      .catch((e) => {
        setLista([]);
        aviso.erro(mensagemDeErro(e));
      });
  }, [modo, tipo, caixa.id]);

  const confirmar = async () => {
    if (ocupado.current) return;
    setErro('');
    const escolhida = pessoas.find((p) => p.value === pessoa);
    if (!escolhida) return setErro(t('cashierMov.form.selecionePessoa'));
    const v = lerValorContado(valor, { exigirPositivo: true });
    if (!v.ok || v.valor === null) return setErro(t('cashierMov.form.valorInvalido'));
    if (!obs.trim()) return setErro(t('cashierMov.form.informeObs'));
    ocupado.current = true;
    setEnviando(true);
    try {
      if (!(await acoesDoCaixa.liberarMovimento(tipo, caixa))) return;
      const corpo = { pessoa_id: Number(escolhida.value), valor: Number(v.valor), obs: obs.trim() };
      let movimento: Movimento;
      let cupom: Blob | null = null;
      let erroCupom: string | undefined;
      if (impressao.temImpressora()) movimento = await movimentoService.registrar(tipo, caixa.id, corpo);
      else ({ movimento, cupom, erroCupom } = await movimentoService.registrarComCupom(tipo, caixa.id, corpo));
      aviso.sucesso(t(`cashierMov.${chave}.sucesso`));
      if (tipo === 'suprimento') void gavetaAutomatica('suprimento');
      if (impressao.temImpressora()) {
        const doc = reciboMovimento({
          movimento: { ...movimento, obs: movimento.obs || corpo.obs, valor: movimento.valor },
          empresa: await empresaDoRecibo(),
          pessoa: { codigo: Number(escolhida.value), nome: escolhida.nome },
          operador: movimento.operador || sessaoOperador.obter()?.nome,
          colunas: impressao.colunas(),
        });
        await imprimirDocumento(doc);
        aoFechar();
      } else if (cupom) setPdf(cupom);
      else {
        if (erroCupom) aviso.erro(erroCupom);
        aoFechar();
      }
    } catch (e) {
      setErro(mensagemDeErro(e));
    } finally {
      ocupado.current = false;
      setEnviando(false);
    }
  };

  if (pdf) return <VisualizadorPdf pdf={pdf} titulo={t(`cashierMov.${chave}.titulo`)} aoFechar={aoFechar} />;

  return (
    <Modal opened onClose={aoFechar} title={t(`cashierMov.${chave}.titulo`)} size="lg" centered data-testid={`dialogo-${tipo}`}>
      <Group mb="md" gap="xs">
        <Button size="xs" variant={modo === 'nova' ? 'filled' : 'light'} onClick={() => setModo('nova')} data-testid="movimento-nova">
          {t('cashierMov.nova')}
        </Button>
        <Button size="xs" variant={modo === 'lista' ? 'filled' : 'light'} onClick={() => setModo('lista')} data-testid="movimento-lista">
          {t('cashierMov.verLancamentos')}
        </Button>
      </Group>
      {modo === 'lista' ? (
        lista === null ? (
          <Loader size="sm" />
        ) : lista.length === 0 ? (
          <Text size="sm" c="dimmed">
            {t('cashierMov.lista.vazia')}
          </Text>
        ) : (
          <Table data-testid="movimento-tabela">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('cashierMov.lista.numero')}</Table.Th>
                <Table.Th>{t('cashierMov.lista.data')}</Table.Th>
                <Table.Th>{t('cashierMov.lista.pessoa')}</Table.Th>
                <Table.Th>{t('cashierMov.lista.obs')}</Table.Th>
                <Table.Th style={{ textAlign: 'right' }}>{t('cashierMov.lista.valor')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {lista.map((m) => (
                <Table.Tr key={m.id}>
                  <Table.Td>{m.id}</Table.Td>
                  <Table.Td>{dataHoraBr(m.data)}</Table.Td>
                  <Table.Td>{m.pessoaNome}</Table.Td>
                  <Table.Td>{m.obs}</Table.Td>
                  <Table.Td style={{ textAlign: 'right' }}>{formatarTotal(m.valor)}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )
      ) : (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void confirmar();
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
              e.preventDefault();
              void confirmar();
            }
          }}
        >
          <Stack>
            <Select
              label={t('cashierMov.form.relacionado')}
              description={t('cashierMov.form.relacionadoDica')}
              withAsterisk
              data-autofocus
              data={pessoas}
              value={pessoa}
              onChange={setPessoa}
              searchable
              onSearchChange={(q) => void buscarPessoas(q).then((r) => setPessoas((atual) => mergePessoas(atual, r, pessoa)))}
              nothingFoundMessage={t('cashierMov.form.ninguem')}
              data-testid="movimento-pessoa"
            />
            <TextInput label={t('cashierMov.form.valor')} withAsterisk value={valor} onChange={(e) => setValor(e.currentTarget.value)} inputMode="decimal" data-testid="movimento-valor" />
            <Textarea label={t('cashierMov.form.obs')} withAsterisk value={obs} onChange={(e) => setObs(e.currentTarget.value)} autosize minRows={2} data-testid="movimento-obs" />
            {erro && (
              <Text c="red" size="sm" data-testid="movimento-erro">
                {erro}
              </Text>
            )}
            <Group justify="flex-end">
              <Button variant="default" onClick={aoFechar}>
                {t('cashier.cancelar')}
              </Button>
              <Button type="submit" loading={enviando} data-testid="movimento-confirmar">
                {t('cashierMov.form.confirmar')}
              </Button>
            </Group>
          </Stack>
        </form>
      )}
    </Modal>
  );
}

// The chosen person stays among the options while another search runs.
function mergePessoas(atual: Pessoa[], novas: Pessoa[], escolhida: string | null): Pessoa[] {
  const manter = atual.find((p) => p.value === escolhida);
  return manter && !novas.some((p) => p.value === manter.value) ? [manter, ...novas] : novas;
}
