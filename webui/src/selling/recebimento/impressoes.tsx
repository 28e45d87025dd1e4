// Papers of the receivables dialog: a small format question (thermal or the server's
// PDFs), what follows a payment (releases, drawer, receipt) and the open titles.
import { Button, Group, Kbd, Modal, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import type { DocumentoImpresso } from '../../domain/escpos';
import { t } from '../../i18n';
import { aviso } from '../../shell/avisos';
import { confirmar } from '../../shell/confirmacao';
import { criarLoja, useLoja } from '../../shell/loja';
import { logUi } from '../../shell/log';
import { empresaDoRecibo } from '../caixa/acoes';
import { liberacaoService, type RegistroDeLiberacao } from '../liberacao/entrada';
import { impressao, imprimirComPerguntas, mostrarPdf, type ResultadoImpressao } from '../recibos';
import { comprovantePagamento } from './recibos';
import { recebimentoService } from './servico';

export type Formato = 'termica' | 'a4' | 'cupom';

type Pergunta = { titulo: string; descricao?: string; opcoes: Formato[]; textoNao: string; responder: (f: Formato | null) => void };
const loja = criarLoja<Pergunta | null>(null);

/** Asks which format to print in; null when the operator declines. */
export function escolherFormato(o: Omit<Pergunta, 'responder'>): Promise<Formato | null> {
  return new Promise((resolve) => {
    loja.definir({
      ...o,
      responder: (f) => {
        loja.definir(null);
        resolve(f);
      },
    });
  });
}

export function HostFormato() {
  const { t } = useTranslation();
  const p = useLoja(loja);
  if (!p) return null;
  return (
    <Modal opened onClose={() => p.responder(null)} centered title={<Text fw={700}>{p.titulo}</Text>} zIndex={400}>
      <Stack
        data-testid="recebimento-formato"
        onKeyDown={(e) => {
          const i = Number(e.key) - 1;
          if (i >= 0 && i < p.opcoes.length) {
            e.preventDefault();
            p.responder(p.opcoes[i]);
          }
        }}
      >
        {p.descricao && <Text size="sm">{p.descricao}</Text>}
        <Group>
          {p.opcoes.map((f, i) => (
            <Button key={f} data-autofocus={i === 0 || undefined} onClick={() => p.responder(f)} rightSection={<Kbd size="xs">{i + 1}</Kbd>} data-testid={`formato-${f}`}>
              {t(`recebimento.formato.${f}`)}
            </Button>
          ))}
          <Button variant="default" onClick={() => p.responder(null)}>
            {p.textoNao}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function mostrarResultado(r: ResultadoImpressao): void {
  if (r.ok) aviso.sucesso(impressao.mensagem(r));
  else if (r.motivo === 'semImpressora') aviso.atencao(impressao.mensagem(r));
  else aviso.erro(impressao.mensagem(r));
}

/** A server PDF shown in the viewer, then sent to the A4 printer when asked. */
export async function verEImprimirPdf(bytes: Uint8Array, titulo: string, nome: string): Promise<void> {
  if (await mostrarPdf(bytes, titulo)) mostrarResultado(await impressao.imprimirPdf(bytes, impressao.config().impressoraA4, nome));
}

async function documentoTermico(montar: (ctx: { colunas: number; empresa: Awaited<ReturnType<typeof empresaDoRecibo>> }) => DocumentoImpresso): Promise<DocumentoImpresso> {
  return montar({ colunas: impressao.colunas(), empresa: await empresaDoRecibo().catch(() => null) });
}

/** Prints a thermal document once, showing the result. */
export async function imprimirTermico(montar: Parameters<typeof documentoTermico>[0]): Promise<void> {
  mostrarResultado(await impressao.imprimir(await documentoTermico(montar)));
}

/**
 * After the server took the payment: the releases tied to it, the drawer, then the
 * receipt (the print prompt with a receipt printer, else the question).
 */
export async function aposPagar(o: { id: number; caixaId: number; uuid: string; liberacoes: RegistroDeLiberacao[]; gavetaAutomatica: boolean }): Promise<void> {
  aviso.sucesso(t('recebimento.sucesso'));
  void liberacaoService.registrarForaDaVenda(o.liberacoes, { tabela: 'financeiro_baixa', pdv_uuid: o.uuid });
  await impressao.aoConcluir('recebimento', o.gavetaAutomatica).catch((e: unknown) => void logUi.general('recebimento.gaveta', e));
  if (impressao.temImpressora()) {
    try {
      const registro = await recebimentoService.registro(o.id, o.caixaId);
      const doc = await documentoTermico((ctx) => comprovantePagamento(registro, ctx));
      await imprimirComPerguntas(impressao, doc, {
        tipo: 'pagamento',
        perguntar: (titulo) => confirmar({ titulo }),
        mostrarFalha: mostrarResultado,
        log: (c, m) => void logUi.general(c, m),
      });
      return;
    } catch (e) {
      void logUi.general('recebimento.comprovante', e);
      aviso.erro(t('recebimento.erroComprovante'));
    }
  }
  const formato = await escolherFormato({
    titulo: t('recebimento.baixaConcluida'),
    descricao: t('recebimento.perguntaComprovante'),
    opcoes: impressao.temImpressora() ? ['termica', 'a4', 'cupom'] : ['a4', 'cupom'],
    textoNao: t('recebimento.naoImprimir'),
  });
  if (!formato) return;
  try {
    if (formato === 'termica') {
      const registro = await recebimentoService.registro(o.id, o.caixaId);
      await imprimirTermico((ctx) => comprovantePagamento(registro, ctx));
    } else await verEImprimirPdf(await recebimentoService.registroPdf(o.id, o.caixaId, formato), t('recebimento.documentoPdf'), `recebimento ${o.id}`);
  } catch (e) {
    void logUi.general('recebimento.comprovante', e);
    aviso.erro(t('recebimento.erroComprovante'));
  }
}
