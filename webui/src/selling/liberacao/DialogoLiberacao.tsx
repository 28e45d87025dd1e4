// "Liberação do supervisor": the request's motive and detail rows, and three ways to
// release it — a supervisor's login and password, a card swipe, or a manager in the
// ERP over the network. Password or card is remembered; the network mode never is.
import { useEffect, useRef, useState } from 'react';
import { Alert, Box, Button, Group, Kbd, List, Loader, Modal, PasswordInput, ScrollArea, SegmentedControl, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { tempoReal } from '../../realtime';
import { logUi, mensagemDeErro } from '../../shell/log';
import { cancelarNaRede, enviarAoGestor, esperarGestor, alvosDaRede, type EsperaDoGestor } from './rede';
import { liberacaoService } from './servico';
import { linhasDoPedido, motivoDe, pendenciasDe } from './textos';
import type { PedidoDeLiberacao, RegistroDeLiberacao } from './tipos';

export const CHAVE_MODO = 'zelvio.liberacao.modo';
type Modo = 'senha' | 'cartao' | 'gestor';
const ORDEM: Modo[] = ['senha', 'cartao', 'gestor'];

export function modoLembrado(): 'senha' | 'cartao' {
  try {
    return localStorage.getItem(CHAVE_MODO) === 'cartao' ? 'cartao' : 'senha';
  } catch {
    return 'senha';
  }
}
function lembrarModo(m: Modo): void {
  if (m === 'gestor') return;
  try {
    localStorage.setItem(CHAVE_MODO, m);
  } catch {
    // storage unavailable: the default stays
  }
}

type EstadoRede =
  | { fase: 'ocioso' }
  | { fase: 'enviando' }
  | { fase: 'aguardando'; desde: number; conferidoEm: number | null }
  | { fase: 'negado' | 'cancelado' | 'expirado' }
  | { fase: 'erro'; mensagem: string };

const mmss = (ms: number) => {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};
const hora = (ms: number) => new Date(ms).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit', second: '2-digit' });

/** The operator's autonomy on each discount table of a request (for the detail rows). */
function useAutonomias(pedido: PedidoDeLiberacao): Map<string, number | null> {
  const [m, setM] = useState(new Map<string, number | null>());
  useEffect(() => {
    let vivo = true;
    const tabelas = [...new Set((pedido.tipo === 'varios' ? (pedido.pedidos ?? []) : [pedido]).filter((p) => p.tipo === 'desconto').map((p) => String(p.tabelaId)))];
    void Promise.all(tabelas.map(async (tb) => [tb, await liberacaoService.autonomiaDoOperador(tb).catch(() => 0)] as const)).then((l) => {
      if (vivo) setM(new Map(l));
    });
    return () => {
      vivo = false;
    };
  }, [pedido]);
  return m;
}

function Detalhes({ pedido, autonomias }: { pedido: PedidoDeLiberacao; autonomias: Map<string, number | null> }) {
  const linhas = linhasDoPedido(pedido, pedido.tipo === 'desconto' ? (autonomias.has(String(pedido.tabelaId)) ? autonomias.get(String(pedido.tabelaId)) : undefined) : undefined);
  const pend = pendenciasDe(pedido);
  return (
    <>
      {linhas.length > 0 && (
        <Table withRowBorders={false} verticalSpacing={2} data-testid="liberacao-linhas">
          <Table.Tbody>
            {linhas.map((l, i) => (
              <Table.Tr key={i} c={l.alerta ? 'red.8' : undefined} fw={l.alerta ? 600 : undefined}>
                <Table.Td>{l.rotulo}</Table.Td>
                <Table.Td ta="right">{l.valor}</Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
      {pend.length > 0 && (
        <List size="sm" c="red.8">
          {pend.map((p, i) => (
            <List.Item key={i}>{p}</List.Item>
          ))}
        </List>
      )}
    </>
  );
}

export function DialogoLiberacao({ pedido, aoConcluir }: { pedido: PedidoDeLiberacao; aoConcluir: (r: RegistroDeLiberacao | null) => void }) {
  const { t } = useTranslation();
  const [modo, setModo] = useState<Modo>(modoLembrado);
  const [usuario, setUsuario] = useState('');
  const [senha, setSenha] = useState('');
  const [cartao, setCartao] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [verificando, setVerificando] = useState(false);
  const [rede, setRede] = useState<EstadoRede>({ fase: 'ocioso' });
  const [agora, setAgora] = useState(Date.now());
  const autonomias = useAutonomias(pedido);
  const espera = useRef<EsperaDoGestor | null>(null);
  const encerrado = useRef(false);
  const refUsuario = useRef<HTMLInputElement>(null);
  const refSenha = useRef<HTMLInputElement>(null);
  const refCartao = useRef<HTMLInputElement>(null);
  const refEnviar = useRef<HTMLButtonElement>(null);
  const alvos = alvosDaRede(pedido);
  const ocupadoNaRede = rede.fase === 'enviando' || rede.fase === 'aguardando';

  const concluir = (r: RegistroDeLiberacao | null) => {
    if (encerrado.current) return;
    encerrado.current = true;
    const e = espera.current;
    espera.current = null;
    if (e) void e.encerrar();
    aoConcluir(r);
  };

  // Leaving by any way cancels whatever is still open in the ERP.
  useEffect(
    () => () => {
      encerrado.current = true;
      void espera.current?.encerrar();
    },
    [],
  );

  useEffect(() => {
    const alvo = modo === 'senha' ? refUsuario : modo === 'cartao' ? refCartao : refEnviar;
    const id = setTimeout(() => alvo.current?.focus(), 0);
    return () => clearTimeout(id);
  }, [modo]);

  useEffect(() => {
    if (rede.fase !== 'aguardando') return;
    const id = setInterval(() => setAgora(Date.now()), 1000);
    return () => clearInterval(id);
  }, [rede.fase]);

  const trocarModo = (m: Modo) => {
    if (ocupadoNaRede) return;
    setModo(m);
    lembrarModo(m);
    setErro(null);
  };

  const liberar = async () => {
    if (verificando || modo === 'gestor') return;
    if (modo === 'senha' ? !usuario.trim() || !senha : !cartao) return;
    setVerificando(true);
    setErro(null);
    try {
      const r = await liberacaoService.autorizar(pedido, modo === 'senha' ? { modo, usuario, senha } : { modo, cartao });
      concluir(r);
    } catch (e) {
      setErro(mensagemDeErro(e));
      if (modo === 'senha') {
        setSenha('');
        refSenha.current?.focus();
      } else {
        setCartao('');
        refCartao.current?.focus();
      }
    } finally {
      setVerificando(false);
    }
  };

  const enviar = async () => {
    if (!alvos || ocupadoNaRede) return;
    setRede({ fase: 'enviando' });
    try {
      const pedidos = await enviarAoGestor(alvos);
      if (encerrado.current) {
        await cancelarNaRede(pedidos.map((p) => p.id));
        return;
      }
      espera.current = esperarGestor({
        pedido,
        pedidos,
        ouvir: (f) => tempoReal.ouvir('liberacao_respondida', f),
        aoMudar: (e) => {
          if (e.fase === 'concedido') concluir(e.registro);
          else if (e.fase === 'aguardando') {
            setAgora(Date.now());
            setRede(e);
          } else {
            espera.current = null;
            setRede({ fase: e.fase });
          }
        },
      });
    } catch (e) {
      if (!encerrado.current) setRede({ fase: 'erro', mensagem: mensagemDeErro(e) });
    }
  };

  const aoTeclar = (e: React.KeyboardEvent) => {
    if (e.key === 'F2') {
      e.preventDefault();
      e.stopPropagation();
      trocarModo(ORDEM[(ORDEM.indexOf(modo) + 1) % ORDEM.length]);
    }
  };

  const partes = pedido.tipo === 'varios' ? (pedido.pedidos ?? []) : null;
  const podeLiberar = !verificando && (modo === 'senha' ? !!usuario.trim() && !!senha : !!cartao);

  return (
    <Modal opened onClose={() => concluir(null)} title={t('liberacaoVenda.titulo')} centered size="lg" data-testid="dialogo-liberacao">
      <Stack gap="sm" onKeyDown={aoTeclar}>
        <Text fw={600} data-testid="liberacao-motivo">
          {motivoDe(pedido)}
        </Text>
        {partes ? (
          <ScrollArea.Autosize mah="50vh">
            <Stack gap="xs">
              {partes.map((p, i) => (
                <Box key={i} p="xs" style={{ border: '1px solid var(--mantine-color-gray-3)', borderRadius: 4 }} data-testid="liberacao-parte">
                  <Text size="sm" fw={500}>
                    {motivoDe(p)}
                  </Text>
                  <Detalhes pedido={p} autonomias={autonomias} />
                </Box>
              ))}
            </Stack>
          </ScrollArea.Autosize>
        ) : (
          <Detalhes pedido={pedido} autonomias={autonomias} />
        )}

        <Group justify="space-between" align="center">
          <SegmentedControl
            value={modo}
            onChange={(v) => trocarModo(v as Modo)}
            disabled={ocupadoNaRede}
            data={ORDEM.map((m) => ({ value: m, label: t(`liberacaoVenda.modos.${m}`) }))}
            data-testid="liberacao-modos"
          />
          <Text size="xs" c="dimmed">
            <Kbd size="xs">F2</Kbd> {t('liberacaoVenda.alternar')}
          </Text>
        </Group>

        {modo !== 'gestor' ? (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void liberar();
            }}
          >
            <Stack gap="xs">
              {modo === 'senha' ? (
                <>
                  <TextInput
                    ref={refUsuario}
                    label={t('liberacaoVenda.usuario')}
                    value={usuario}
                    onChange={(e) => setUsuario(e.currentTarget.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        refSenha.current?.focus();
                      }
                    }}
                    autoComplete="off"
                    data-autofocus
                    data-testid="liberacao-usuario"
                  />
                  <PasswordInput
                    ref={refSenha}
                    label={t('liberacaoVenda.senha')}
                    value={senha}
                    onChange={(e) => setSenha(e.currentTarget.value)}
                    autoComplete="off"
                    data-testid="liberacao-senha"
                  />
                </>
              ) : (
                <PasswordInput
                  ref={refCartao}
                  label={t('liberacaoVenda.cartao')}
                  placeholder={t('liberacaoVenda.passeOCartao')}
                  value={cartao}
                  onChange={(e) => setCartao(e.currentTarget.value)}
                  visibilityToggleButtonProps={{ tabIndex: -1, style: { display: 'none' } }}
                  autoComplete="off"
                  data-autofocus
                  data-testid="liberacao-cartao"
                />
              )}
              {erro && (
                <Alert color="red" p="xs" data-testid="liberacao-erro">
                  {erro}
                </Alert>
              )}
              <Group justify="flex-end">
                <Button variant="default" onClick={() => concluir(null)} data-testid="liberacao-cancelar">
                  {t('liberacaoVenda.cancelar')}
                </Button>
                <Button type="submit" disabled={!podeLiberar} loading={verificando} data-testid="liberacao-liberar">
                  {t('liberacaoVenda.liberar')}
                </Button>
              </Group>
            </Stack>
          </form>
        ) : (
          <Stack gap="xs" data-testid="liberacao-rede">
            {!alvos ? (
              <Alert color="orange" p="xs" data-testid="liberacao-rede-indisponivel">
                {t('liberacaoVenda.rede.indisponivel')}
              </Alert>
            ) : (
              <>
                <EstadoDaRede rede={rede} agora={agora} />
                <Group justify="flex-end">
                  <Button variant="default" onClick={() => concluir(null)} data-testid="liberacao-cancelar">
                    {ocupadoNaRede ? t('liberacaoVenda.cancelarPedido') : t('liberacaoVenda.cancelar')}
                  </Button>
                  {rede.fase === 'aguardando' ? (
                    <Button ref={refEnviar} onClick={() => void espera.current?.conferir()} data-testid="liberacao-conferir">
                      {t('liberacaoVenda.rede.verSeRespondeu')}
                    </Button>
                  ) : (
                    <Button
                      ref={refEnviar}
                      onClick={() => void enviar().catch((e) => void logUi.general('useLiberacaoEmRede', e))}
                      loading={rede.fase === 'enviando'}
                      data-autofocus
                      data-testid="liberacao-enviar-gestor"
                    >
                      {rede.fase === 'ocioso' || rede.fase === 'enviando' ? t('liberacaoVenda.rede.enviar') : t('liberacaoVenda.rede.pedirDeNovo')}
                    </Button>
                  )}
                </Group>
              </>
            )}
            {!alvos && (
              <Group justify="flex-end">
                <Button variant="default" onClick={() => concluir(null)} data-testid="liberacao-cancelar">
                  {t('liberacaoVenda.cancelar')}
                </Button>
              </Group>
            )}
          </Stack>
        )}
      </Stack>
    </Modal>
  );
}

function EstadoDaRede({ rede, agora }: { rede: EstadoRede; agora: number }) {
  const { t } = useTranslation();
  switch (rede.fase) {
    case 'ocioso':
      return <Text size="sm">{t('liberacaoVenda.rede.ocioso')}</Text>;
    case 'enviando':
      return (
        <Group gap="xs">
          <Loader size="xs" />
          <Text size="sm">{t('liberacaoVenda.rede.enviando')}</Text>
        </Group>
      );
    case 'aguardando':
      return (
        <Stack gap={2} data-testid="liberacao-rede-aguardando">
          <Group gap="xs">
            <Loader size="xs" />
            <Text size="sm" fw={500}>
              {t('liberacaoVenda.rede.aguardando')}
            </Text>
          </Group>
          <Text size="xs" c="dimmed">
            {t('liberacaoVenda.rede.esperandoHa', { tempo: mmss(agora - rede.desde) })} · <Kbd size="xs">Esc</Kbd> {t('liberacaoVenda.rede.escCancela')}
          </Text>
          {rede.conferidoEm !== null && (
            <Text size="xs" c="dimmed">
              {t('liberacaoVenda.rede.aindaSemResposta', { hora: hora(rede.conferidoEm) })}
            </Text>
          )}
        </Stack>
      );
    default: {
      const texto = rede.fase === 'erro' ? rede.mensagem : t(`liberacaoVenda.rede.${rede.fase}`);
      return (
        <Alert color={rede.fase === 'negado' ? 'red' : 'orange'} p="xs" data-testid="liberacao-rede-fim">
          {texto}
        </Alert>
      );
    }
  }
}
