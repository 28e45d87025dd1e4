// "Extrato do vale-presente": the operator swipes or types a card code and sees its
// movements newest first with the current balance; the statement prints on the
// receipt printer or comes from the server as an A4 PDF. Mounted at the root on first
// use, so any screen can open it with `abrirExtratoValePresente`.
import { useRef, useState } from 'react';
import { Alert, Button, Group, Kbd, Modal, ScrollArea, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { aviso } from '../../shell/avisos';
import { criarLoja, useLoja } from '../../shell/loja';
import { logUi } from '../../shell/log';
import { montarNaRaiz } from '../../shell/servicos';
import { empresaDoRecibo } from '../caixa/acoes';
import { dataHoraBr, impressao, mostrarPdf, type ResultadoImpressao } from '../recibos';
import { extratoTermico, tipoDaOperacao, totaisDoExtrato } from './extrato';
import { ErroDoValePresente, valePresenteService, type MovimentoDoVale } from './servico';

type Estado = { aberto: boolean; vez: number };
const loja = criarLoja<Estado>({ aberto: false, vez: 0 });
let montado = false;

/** Opens the statement dialog (a fresh one each time). */
export function abrirExtratoValePresente(): void {
  if (!montado) {
    montado = true;
    montarNaRaiz('valePresente.extrato', HostExtratoValePresente);
  }
  loja.definir((s) => ({ aberto: true, vez: s.vez + 1 }));
}

function HostExtratoValePresente() {
  const s = useLoja(loja);
  if (!s.aberto) return null;
  return <DialogoExtratoValePresente key={s.vez} onFechar={() => loja.definir((x) => ({ ...x, aberto: false }))} />;
}

type Problema = { titulo: string; detalhe?: string };
type Consultado = { codigo: string; movimentos: MovimentoDoVale[] };

function problemaDe(e: unknown, tituloPadrao: string): Problema {
  if (e instanceof ErroDoValePresente) return { titulo: e.message, detalhe: e.detalhe };
  return { titulo: tituloPadrao, detalhe: e instanceof Error ? e.message : String(e) };
}

function avisarImpressao(r: ResultadoImpressao): void {
  const texto = impressao.mensagem(r);
  if (r.ok) aviso.sucesso(texto);
  else if (r.motivo === 'semImpressora') aviso.atencao(texto);
  else aviso.erro(texto);
}

export function DialogoExtratoValePresente({ onFechar }: { onFechar: () => void }) {
  const { t } = useTranslation();
  const [codigo, setCodigo] = useState('');
  const [consultado, setConsultado] = useState<Consultado | null>(null);
  const [problema, setProblema] = useState<Problema | null>(null);
  const [ocupado, setOcupado] = useState<'consulta' | 'cupom' | 'pdf' | null>(null);
  const pedido = useRef(0);

  const consultar = async () => {
    const c = codigo.trim();
    const meu = ++pedido.current;
    setProblema(null);
    setConsultado(null);
    setOcupado('consulta');
    try {
      const movimentos = await valePresenteService.extrato(c);
      if (meu === pedido.current) setConsultado({ codigo: c, movimentos });
    } catch (e) {
      if (e instanceof ErroDoValePresente && e.chave !== 'valePresente.extrato.informeCodigo') void logUi.general('valePresente.extrato', `${e.message}${e.detalhe ? ` — ${e.detalhe}` : ''}`);
      if (meu === pedido.current) setProblema(problemaDe(e, t('valePresente.extrato.naoConsultado')));
    } finally {
      if (meu === pedido.current) setOcupado(null);
    }
  };

  const imprimirCupom = async () => {
    if (!consultado || ocupado) return;
    setOcupado('cupom');
    try {
      const doc = extratoTermico({ ...consultado, empresa: await empresaDoRecibo(), agora: new Date() }, impressao.colunas());
      avisarImpressao(await impressao.imprimir(doc));
    } finally {
      setOcupado(null);
    }
  };

  const abrirPdf = async () => {
    if (!consultado || ocupado) return;
    setOcupado('pdf');
    let bytes: Uint8Array;
    try {
      bytes = await valePresenteService.pdf(consultado.codigo);
    } catch (e) {
      const p = problemaDe(e, t('valePresente.extrato.pdfFalhou'));
      void logUi.general('valePresente.pdf', `${p.titulo}${p.detalhe ? ` — ${p.detalhe}` : ''}`);
      aviso.erro(p.detalhe ?? p.titulo, p.titulo);
      setOcupado(null);
      return;
    }
    setOcupado(null);
    const titulo = `extrato vale-presente ${consultado.codigo}`;
    if (await mostrarPdf(bytes, t('valePresente.extrato.titulo'))) avisarImpressao(await impressao.imprimirPdf(bytes, impressao.config().impressoraA4, titulo));
  };

  // Newest first on screen; the balance is the one after the latest movement.
  const linhas = consultado ? [...consultado.movimentos].reverse() : [];
  const saldo = consultado && consultado.movimentos.length > 0 ? totaisDoExtrato(consultado.movimentos).saldo : null;
  const nomeNaTela = (op: string) => {
    const tipo = tipoDaOperacao(op);
    return tipo ? t(`valePresente.extrato.operacoes.${tipo}`) : op || '—';
  };
  const valorNaTela = (v: string) => (Number(v) > 0 ? `+${formatarTotal(v)}` : formatarTotal(v));

  return (
    <Modal opened onClose={onFechar} centered size="xl" title={<Text fw={700}>{t('valePresente.extrato.titulo')}</Text>} data-testid="dialogo-extrato-vale-presente">
      <Stack>
        <Group align="flex-end" wrap="nowrap">
          <TextInput
            style={{ flex: 1 }}
            label={t('valePresente.extrato.campo')}
            value={codigo}
            onChange={(e) => setCodigo(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                e.stopPropagation();
                void consultar();
              }
            }}
            autoComplete="off"
            data-autofocus
            data-testid="extrato-codigo"
          />
          <Button onClick={() => void consultar()} loading={ocupado === 'consulta'} rightSection={<Kbd size="xs">Enter</Kbd>} data-testid="extrato-consultar">
            {t('valePresente.extrato.consultar')}
          </Button>
        </Group>

        {problema && (
          <Alert color="red" title={problema.titulo} data-testid="extrato-erro">
            {problema.detalhe}
          </Alert>
        )}

        {consultado && (
          <>
            <Group justify="space-between">
              <Text fw={600}>{t('valePresente.extrato.cartao', { codigo: consultado.codigo })}</Text>
              {saldo !== null && (
                <Text fw={700} data-testid="extrato-saldo">
                  {t('valePresente.extrato.saldo')}: {formatarTotal(saldo)}
                </Text>
              )}
            </Group>
            {linhas.length === 0 ? (
              <Text c="dimmed" data-testid="extrato-vazio">
                {t('valePresente.extrato.nenhumMovimento')}
              </Text>
            ) : (
              <ScrollArea.Autosize mah={360}>
                <Table striped withTableBorder data-testid="extrato-movimentos">
                  <Table.Thead>
                    <Table.Tr>
                      <Table.Th>{t('valePresente.extrato.colunas.data')}</Table.Th>
                      <Table.Th>{t('valePresente.extrato.colunas.operacao')}</Table.Th>
                      <Table.Th>{t('valePresente.extrato.colunas.documento')}</Table.Th>
                      <Table.Th>{t('valePresente.extrato.colunas.cliente')}</Table.Th>
                      <Table.Th ta="right">{t('valePresente.extrato.colunas.valor')}</Table.Th>
                      <Table.Th ta="right">{t('valePresente.extrato.colunas.saldo')}</Table.Th>
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {linhas.map((m, i) => (
                      <Table.Tr key={i}>
                        <Table.Td>{dataHoraBr(m.data)}</Table.Td>
                        <Table.Td>{nomeNaTela(m.operacao)}</Table.Td>
                        <Table.Td>{m.documento}</Table.Td>
                        <Table.Td>{m.cliente}</Table.Td>
                        <Table.Td ta="right" c={Number(m.valor) < 0 ? 'red' : undefined}>
                          {valorNaTela(m.valor)}
                        </Table.Td>
                        <Table.Td ta="right">{formatarTotal(m.saldo)}</Table.Td>
                      </Table.Tr>
                    ))}
                  </Table.Tbody>
                </Table>
              </ScrollArea.Autosize>
            )}
          </>
        )}

        <Group justify="flex-end">
          <Button variant="default" onClick={onFechar}>
            {t('valePresente.extrato.fechar')}
          </Button>
          <Button variant="light" onClick={() => void abrirPdf()} disabled={!consultado || (!!ocupado && ocupado !== 'pdf')} loading={ocupado === 'pdf'} data-testid="extrato-pdf">
            {t('valePresente.extrato.pdf')}
          </Button>
          <Button onClick={() => void imprimirCupom()} disabled={!consultado || (!!ocupado && ocupado !== 'cupom')} loading={ocupado === 'cupom'} data-testid="extrato-imprimir">
            {t('valePresente.extrato.imprimir')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
