// "Quitação — {cliente}": the payment kinds of the sale closing (cash, PIX, card, cheque,
// voucher) with their own panels, change as a voucher, the NFC-e option with the receipt
// tax id, the totals of the chosen sales, and F6 to settle.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ActionIcon, Alert, Box, Button, Checkbox, Divider, Grid, Group, Kbd, Loader, Modal, Stack, Switch, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { dec } from '../../../domain/decimais';
import { formatarTotal } from '../../../domain/numeros';
import { complementoDoPagamento, saldoDosPagamentos, type Pagamento } from '../../../domain/pagamentos';
import { cpfDaNota, nfceTravada, problemaDaQuitacao, totalDasLinhas, type LinhaPendente, type RespostaDaQuitacao } from '../../../domain/quitacao';
import { aviso } from '../../../shell/avisos';
import { confirmar } from '../../../shell/confirmacao';
import { logUi } from '../../../shell/log';
import { focarInicio, useFocoInicial, useTeclaConcluir } from '../../../shell/teclado';
import { PainelCartao, PainelCheque, PainelDinheiro, PainelPix, PainelVale, useTextoDoProblema } from '../../fechamento/Paineis';
import { ListaDeOpcoes, useListaDeOpcoes } from '../../fechamento/ListaDeOpcoes';
import { RASCUNHO_VAZIO, type Preparo } from '../../fechamento/servico';
import { conferirCheque, ErroDaQuitacao, novoUuidDaQuitacao, prepararPainel, quitar } from './servico';

const ROTULOS: Record<string, string> = {
  dinheiro: 'fechamento.opcoes.dinheiro',
  pix: 'fechamento.opcoes.pix',
  cartao: 'fechamento.opcoes.cartao',
  cheque: 'fechamento.opcoes.cheque',
  vale: 'fechamento.opcoes.vale',
  nfce: 'quitacao.nfce.opcao',
  trocoContraVale: 'fechamento.opcoes.trocoContraVale',
};

const hoje = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

export function PainelQuitacao({ linhas, aoQuitar, aoFechar }: { linhas: LinhaPendente[]; aoQuitar: (r: RespostaDaQuitacao) => void; aoFechar: () => void }) {
  const { t } = useTranslation();
  const textoDoProblema = useTextoDoProblema();
  const [preparo, setPreparo] = useState<Preparo | null>(null);
  const [pagamentos, setPagamentos] = useState<Pagamento[]>([]);
  const [trocoContraVale, setTrocoContraVale] = useState(false);
  const [gerarNfc, setGerarNfc] = useState(false);
  const [cpf, setCpf] = useState('');
  const [aberto, setAberto] = useState<string | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [concluindo, setConcluindo] = useState(false);
  const [pdvUuid] = useState(novoUuidDaQuitacao);
  const conteudo = useRef<HTMLDivElement>(null);
  const listaDeOpcoes = useRef<HTMLDivElement>(null);
  const painelAberto = useRef<HTMLDivElement>(null);
  const focarLista = () => setTimeout(() => focarInicio(listaDeOpcoes.current), 0);

  useEffect(() => {
    let vivo = true;
    prepararPainel(linhas).then(
      (p) => vivo && setPreparo(p),
      (e) => {
        aviso.erro(e instanceof Error ? e.message : String(e));
        aoFechar();
      },
    );
    return () => {
      vivo = false;
    };
  }, []);

  const total = useMemo(() => totalDasLinhas(linhas), [linhas]);
  const saldo = useMemo(() => saldoDosPagamentos(total, pagamentos), [total, pagamentos]);
  const travada = nfceTravada(linhas);
  const paraguai = !!preparo?.terminal.paraguai;
  const gerar = gerarNfc && !travada && !paraguai;
  const opcoes = useMemo(
    () => [
      'dinheiro',
      'pix',
      'cartao',
      ...(preparo?.clienteId !== null ? ['cheque'] : []),
      'vale',
      ...(paraguai ? [] : ['nfce']),
      ...(dec(saldo.troco).gt(0) || trocoContraVale ? ['trocoContraVale'] : []),
    ],
    [preparo, paraguai, saldo.troco, trocoContraVale],
  );
  const prob = problemaDaQuitacao({ total, pagamentos, trocoContraVale, gerarNfc: gerar, cpf });

  const adicionar = (p: Pagamento) => {
    setPagamentos((atual) => [...atual, { ...p, chave: `${Date.now()}-${atual.length}` }]);
    setErro(null);
    setAberto(null);
  };

  const remover = async (i: number) => {
    const p = pagamentos[i];
    const ok = await confirmar({
      titulo: t('fechamento.remover.titulo'),
      descricao: t('fechamento.remover.descricao', { forma: t(ROTULOS[p.tipo] ?? p.tipo), valor: formatarTotal(p.valor, preparo?.moeda) }),
      destrutivo: true,
    });
    if (ok) setPagamentos((atual) => atual.filter((_, k) => k !== i));
    focarLista();
  };

  const abrirOpcao = async (op: string) => {
    if (!preparo || concluindo) return;
    setErro(null);
    if (op === 'trocoContraVale') return setTrocoContraVale((v) => !v);
    if (op === 'cheque') {
      const recusa = await conferirCheque(linhas);
      if (recusa) return void aviso.atencao(textoDoProblema(recusa));
    }
    setAberto(op);
  };

  const concluir = async () => {
    if (!preparo || concluindo || aberto) return;
    if (prob) return setErro(textoDoProblema(prob));
    setConcluindo(true);
    setErro(null);
    try {
      const r = await quitar({ linhas, pagamentos: pagamentos.map(({ chave: _c, ...p }) => p as Pagamento), trocoContraVale, gerarNfc: gerar, cpf, preparo, pdvUuid });
      if (r) aoQuitar(r);
    } catch (e) {
      const msg = e instanceof ErroDaQuitacao ? textoDoProblema(e.problema) : e instanceof Error ? e.message : String(e);
      setErro(msg);
      void logUi.general('quitacao.quitar', msg);
    } finally {
      setConcluindo(false);
    }
  };

  useTeclaConcluir(() => void concluir(), { ativo: !!preparo && !aberto, container: conteudo });
  useFocoInicial(listaDeOpcoes, !!preparo && !aberto);
  useFocoInicial(painelAberto, aberto);

  // Arrows move in the option list, Enter opens the kind's panel (keys over the list of
  // pending sales behind are that list's).
  const { foco, setFoco } = useListaDeOpcoes({ opcoes, ativa: !!preparo && !aberto, abrir: abrirOpcao, conteudo, alcance: 'painel' });

  const voltar = () => {
    if (concluindo) return;
    if (aberto) return setAberto(null);
    aoFechar();
  };

  const moeda = preparo?.moeda;
  const cliente = linhas[0]?.cliente || t('quitacao.consumidor');
  const props = preparo ? { preparo, rascunho: { ...RASCUNHO_VAZIO, pagamentos }, saldo, total, hoje: hoje(), adicionar, voltar: () => setAberto(null) } : null;

  return (
    <Modal opened onClose={voltar} size="75rem" title={<Text fw={700}>{t('quitacao.painel.titulo', { cliente })}</Text>} closeOnEscape zIndex={300}>
      <div ref={conteudo} data-testid="painel-quitacao">
        {!preparo || !props ? (
          <Group justify="center" p="xl">
            <Loader />
          </Group>
        ) : (
          <Grid>
            <Grid.Col span={3}>
              <ListaDeOpcoes
                opcoes={opcoes}
                foco={foco}
                setFoco={setFoco}
                abrir={abrirOpcao}
                rotulo={(op) => t(ROTULOS[op])}
                marca={(op) =>
                  op === 'trocoContraVale' ? (
                    <Checkbox readOnly checked={trocoContraVale} tabIndex={-1} />
                  ) : op === 'nfce' ? (
                    <Checkbox readOnly checked={gerar} disabled={travada} tabIndex={-1} data-testid="nfce-marcada" />
                  ) : undefined
                }
                lista={listaDeOpcoes}
              />
            </Grid.Col>
            <Grid.Col span={5} ref={painelAberto}>
              {aberto === 'dinheiro' && <PainelDinheiro {...props} />}
              {aberto === 'pix' && <PainelPix {...props} />}
              {aberto === 'cartao' && <PainelCartao {...props} />}
              {aberto === 'cheque' && <PainelCheque {...props} />}
              {aberto === 'vale' && <PainelVale {...props} clienteId={preparo.clienteId} />}
              {aberto === 'nfce' && (
                <PainelNfce
                  travada={travada}
                  gerar={gerar}
                  cpf={cpf}
                  aplicar={(g, c) => {
                    setGerarNfc(g);
                    setCpf(c);
                    setAberto(null);
                  }}
                  voltar={() => setAberto(null)}
                />
              )}
              {!aberto && (
                <Stack gap="xs">
                  <Text size="sm" c="dimmed">
                    {t('fechamento.painel.dica')}
                  </Text>
                  <Table data-testid="lancamentos">
                    <Table.Tbody>
                      {pagamentos.map((p, i) => (
                        <Table.Tr key={p.chave ?? i} data-testid="lancamento">
                          <Table.Td>{t(ROTULOS[p.tipo] ?? p.tipo)}</Table.Td>
                          <Table.Td>
                            <Text size="xs" c="dimmed">
                              {complementoDoPagamento(p, { moedas: preparo.moedas, simbolo: moeda?.simbolo, moedaEmpresaId: preparo.moedaEmpresa.id }) ?? ''}
                            </Text>
                          </Table.Td>
                          <Table.Td ta="right">{formatarTotal(p.valor, moeda)}</Table.Td>
                          <Table.Td w={40}>
                            <ActionIcon variant="subtle" color="red" onClick={() => void remover(i)} aria-label={t('fechamento.remover.titulo')}>
                              ×
                            </ActionIcon>
                          </Table.Td>
                        </Table.Tr>
                      ))}
                    </Table.Tbody>
                  </Table>
                  {gerar && (
                    <Text size="sm" data-testid="nfce-resumo">
                      {cpf.trim() ? t('quitacao.nfce.comCpf', { cpf: cpf.trim() }) : t('quitacao.nfce.consumidor')}
                    </Text>
                  )}
                  {travada && !paraguai && (
                    <Text size="sm" c="dimmed" data-testid="nfce-travada">
                      {t('quitacao.nfce.travada')}
                    </Text>
                  )}
                </Stack>
              )}
            </Grid.Col>
            <Grid.Col span={4}>
              <Box data-testid="totais-quitacao">
                <Linha rotulo={t('quitacao.painel.vendas', { count: linhas.length })} valor="" />
                <Divider my={4} />
                <Linha rotulo={t('fechamento.totais.aPagar')} valor={formatarTotal(total, moeda)} forte testid="total-a-pagar" />
                <Linha rotulo={t('fechamento.totais.pago')} valor={formatarTotal(saldo.pago, moeda)} />
                {saldo.estado === 'troco' && <Linha rotulo={t('fechamento.totais.troco')} valor={formatarTotal(saldo.troco, moeda)} forte cor="blue" testid="troco" />}
                {saldo.estado === 'falta' && <Linha rotulo={t('fechamento.totais.falta')} valor={formatarTotal(saldo.falta, moeda)} forte cor="red" testid="falta" />}
                {saldo.estado === 'pago' && <Text c="green" fw={700}>{t('fechamento.totais.quitado')}</Text>}
              </Box>
              {(erro || prob) && (
                <Alert mt="sm" color={erro ? 'red' : 'yellow'} data-testid="quitacao-problema">
                  {erro ?? textoDoProblema(prob)}
                </Alert>
              )}
              <Button fullWidth mt="md" size="md" onClick={() => void concluir()} loading={concluindo} disabled={concluindo || !!aberto} data-testid="quitacao-concluir" rightSection={<Kbd>F6</Kbd>}>
                {t('quitacao.painel.concluir')}
              </Button>
            </Grid.Col>
          </Grid>
        )}
      </div>
    </Modal>
  );
}

/** "Gerar NFC-e" and the optional receipt tax id; Ctrl+Enter applies. */
function PainelNfce({ travada, gerar, cpf, aplicar, voltar }: { travada: boolean; gerar: boolean; cpf: string; aplicar: (gerar: boolean, cpf: string) => void; voltar: () => void }) {
  const { t } = useTranslation();
  const [marcado, setMarcado] = useState(gerar || !travada);
  const [texto, setTexto] = useState(cpf);
  const invalido = texto.trim() !== '' && !cpfDaNota(texto).ok;
  const ok = () => aplicar(!travada && marcado, texto);
  return (
    <Stack
      data-testid="painel-nfce"
      onKeyDown={(e) => {
        if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
          e.preventDefault();
          e.stopPropagation();
          ok();
        }
      }}
    >
      {travada && (
        <Alert color="yellow" data-testid="nfce-travada">
          {t('quitacao.nfce.travada')}
        </Alert>
      )}
      <Switch label={t('quitacao.nfce.opcao')} checked={!travada && marcado} disabled={travada} onChange={(e) => setMarcado(e.currentTarget.checked)} data-autofocus={travada ? undefined : true} data-testid="nfce-gerar" />
      <TextInput
        label={t('quitacao.nfce.cpf')}
        description={t('quitacao.nfce.cpfDica')}
        value={texto}
        onChange={(e) => setTexto(e.currentTarget.value)}
        error={invalido ? t('quitacao.nfce.cpfInvalido') : undefined}
        disabled={travada || !marcado}
        data-testid="nfce-cpf"
      />
      <Group justify="flex-end">
        <Button variant="default" onClick={voltar} data-autofocus={travada ? true : undefined}>
          {t('fechamento.painel.voltar')}
        </Button>
        <Button onClick={ok} disabled={travada} rightSection={<Kbd>Ctrl+Enter</Kbd>} data-testid="nfce-aplicar">
          {t('quitacao.nfce.aplicar')}
        </Button>
      </Group>
    </Stack>
  );
}

function Linha({ rotulo, valor, forte, cor, testid }: { rotulo: string; valor: string; forte?: boolean; cor?: string; testid?: string }) {
  return (
    <Group justify="space-between" gap="xs">
      <Text size={forte ? 'lg' : 'sm'} fw={forte ? 700 : 400} c={cor} data-testid={testid ? `${testid}-rotulo` : undefined}>
        {rotulo}
      </Text>
      <Text size={forte ? 'lg' : 'sm'} fw={forte ? 700 : 400} c={cor} data-testid={testid}>
        {valor}
      </Text>
    </Group>
  );
}
