// "TEF Menu" (user menu): the client's administrative operations in a fixed order, each
// run with the client's questions on screen and its receipt copies printed, and the
// charges of this terminal that are still to be undone.
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, Divider, Group, Loader, Modal, Stack, Table, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { criarLoja, useLoja } from '../../shell/loja';
import { formatarTotal } from '../../domain/numeros';
import type { RegistroTef } from '../../domain/tefRegistros';
import type { OperacaoAdministrativa, TransacaoTef } from '../../domain/tefTransacao';
import { impressao } from '../recibos';
import type { PerguntaTef } from './dialogo';
import { ListaDeEscolha } from './Escolhas';
import { lancamentosTef } from './lancamentos';
import { AndamentoTef } from './PainelTef';
import { imprimirVias } from './venda';
import { tefService } from './servico';

export const lojaMenuTef = criarLoja(false);

type Estado =
  | { tipo: 'consultando' }
  | { tipo: 'lista'; operacoes: OperacaoAdministrativa[] }
  | { tipo: 'executando' }
  | { tipo: 'falhou'; motivo: string };

export function HostMenuTef() {
  const aberto = useLoja(lojaMenuTef);
  if (!aberto) return null;
  return <MenuTef fechar={() => lojaMenuTef.definir(false)} />;
}

function MenuTef({ fechar }: { fechar: () => void }) {
  const { t } = useTranslation();
  const [estado, setEstado] = useState<Estado>({ tipo: 'consultando' });
  const [resultado, setResultado] = useState<{ texto: string; ok: boolean } | null>(null);
  const [pendentes, setPendentes] = useState<RegistroTef[]>([]);
  const [texto, setTexto] = useState('');
  const [mensagem, setMensagem] = useState('');
  const [qr, setQr] = useState<{ png: string; link: string } | null>(null);
  const [pergunta, setPergunta] = useState<(PerguntaTef & { responder: (r: string | null) => void }) | null>(null);
  const cancelar = useRef(false);
  const lista = useRef<OperacaoAdministrativa[]>([]);

  const lerPendentes = () => void lancamentosTef.comStatus(['a_desfazer']).then(setPendentes, () => setPendentes([]));

  const consultar = async () => {
    setEstado({ tipo: 'consultando' });
    try {
      lista.current = await tefService.operacoes();
      setEstado({ tipo: 'lista', operacoes: lista.current });
    } catch (e) {
      setEstado({ tipo: 'falhou', motivo: tefService.mensagem(e) });
    }
  };
  useEffect(() => {
    void consultar();
    lerPendentes();
  }, []);

  const rotulo = (o: OperacaoAdministrativa) => (o.tipo === 'outra' ? o.rotulo : t(`tef.menu.${o.tipo}`));

  const executar = async (o: OperacaoAdministrativa) => {
    cancelar.current = false;
    setResultado(null);
    setMensagem('');
    setTexto(t('tef.menu.executando'));
    setEstado({ tipo: 'executando' });
    try {
      const r = await tefService.administrativa(o, {
        aoMensagem: setMensagem,
        aoQrCode: setQr,
        aoPerguntar: (q) => new Promise((ok) => setPergunta({ ...q, responder: (x) => (setPergunta(null), ok(x)) })),
        deveCancelar: () => cancelar.current,
      });
      let final = r.concluida ? t('tef.menu.concluida') : r.mensagem || t('tef.menu.naoConcluida');
      if (r.vias.length > 0 && impressao.temImpressora()) {
        try {
          const n = await imprimirVias(r.vias);
          final = `${final} ${t('tef.menu.vias', { count: n })}`;
        } catch (e) {
          final = `${final} ${e instanceof Error ? e.message : String(e)}`;
        }
      }
      setResultado({ texto: final, ok: r.concluida });
    } catch (e) {
      setResultado({ texto: tefService.mensagem(e), ok: false });
    } finally {
      setPergunta(null);
      setQr(null);
      setEstado({ tipo: 'lista', operacoes: lista.current });
      lerPendentes();
    }
  };

  const desfazer = async (r: RegistroTef) => {
    const tx = r.transacao as unknown as TransacaoTef;
    try {
      await tefService.desfazer(tx);
      await lancamentosTef.desfeito(r, { identificador: tx.identificador, nsu: tx.nsu });
      setResultado({ texto: t('tef.menu.desfeita'), ok: true });
    } catch (e) {
      setResultado({ texto: tefService.mensagem(e), ok: false });
    }
    lerPendentes();
  };

  const voltar = () => {
    if (estado.tipo === 'executando') {
      if (pergunta) pergunta.responder(null);
      else cancelar.current = true;
      return;
    }
    fechar();
  };

  return (
    <Modal opened onClose={voltar} title={<Text fw={700}>{t('tef.menu.titulo')}</Text>} size="lg" zIndex={320}>
      <Stack data-testid="menu-tef">
        {estado.tipo === 'consultando' && (
          <Group gap="xs">
            <Loader size="sm" />
            <Text>{t('tef.menu.consultando')}</Text>
          </Group>
        )}
        {estado.tipo === 'falhou' && (
          <Alert color="red" variant="light" data-testid="menu-tef-erro">
            {estado.motivo}
          </Alert>
        )}
        {estado.tipo === 'lista' &&
          (estado.operacoes.length === 0 ? (
            <Text data-testid="menu-tef-vazio">{t('tef.menu.nenhuma')}</Text>
          ) : (
            <ListaDeEscolha
              opcoes={estado.operacoes.map((o, i) => ({ valor: String(i), rotulo: rotulo(o) }))}
              aoEscolher={(v) => void executar(estado.operacoes[Number(v)])}
              dica={t('tef.menu.tecla')}
              testid="menu-tef-operacoes"
            />
          ))}
        {estado.tipo === 'executando' && <AndamentoTef texto={cancelar.current ? t('tef.cobranca.cancelando') : texto} mensagem={mensagem} qr={qr} pergunta={pergunta} aoCancelar={voltar} />}
        {resultado && (
          <Alert color={resultado.ok ? 'green' : 'red'} variant="light" data-testid="menu-tef-resultado">
            {resultado.texto}
          </Alert>
        )}
        {pendentes.length > 0 && estado.tipo !== 'executando' && (
          <>
            <Divider />
            <Text fw={600}>{t('tef.menu.aDesfazer')}</Text>
            <Table data-testid="menu-tef-pendentes">
              <Table.Tbody>
                {pendentes.map((r) => {
                  const tx = (r.transacao ?? {}) as Partial<TransacaoTef>;
                  return (
                    <Table.Tr key={r.id}>
                      <Table.Td>NSU {tx.nsu || r.nsu}</Table.Td>
                      <Table.Td>{[tx.bandeira, tx.modalidade].filter(Boolean).join(' ')}</Table.Td>
                      <Table.Td ta="right">{tx.valor ? formatarTotal(tx.valor) : ''}</Table.Td>
                      <Table.Td w={120}>
                        <Button size="compact-sm" variant="light" color="red" onClick={() => void desfazer(r)} data-testid="menu-tef-desfazer">
                          {t('tef.menu.desfazer')}
                        </Button>
                      </Table.Td>
                    </Table.Tr>
                  );
                })}
              </Table.Tbody>
            </Table>
          </>
        )}
      </Stack>
    </Modal>
  );
}
