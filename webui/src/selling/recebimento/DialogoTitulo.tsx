// "Liquidação de Valor": how much of one title is paid, with interest and fine waived
// or a discount. Enter (or "Confirmar") applies it and the list moves to the next title.
import { useRef, useState, type KeyboardEvent } from 'react';
import { Alert, Button, Group, Kbd, Modal, SimpleGrid, Stack, Switch, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { confirmarDecisao, contaDaDecisao, decisaoInicial, ErroDeRecebimento, mudarDecisao, type Decisao, type TituloAberto } from '../../domain/recebimento';
import { CampoTotal } from '../../shell/campos';
import { dataBr } from '../recibos';

function Valor({ rotulo, valor, cor, nota, testid }: { rotulo: string; valor: string; cor?: string; nota?: string; testid?: string }) {
  return (
    <Stack gap={0}>
      <Text size="xs" c="dimmed">
        {rotulo}
      </Text>
      <Text fw={600} c={cor} data-testid={testid}>
        {valor}
        {nota ? <Text span size="xs" c="dimmed">{` ${nota}`}</Text> : null}
      </Text>
    </Stack>
  );
}

export function DialogoTitulo({ titulo, onConfirmar, onFechar }: { titulo: TituloAberto; onConfirmar: (t: TituloAberto) => void; onFechar: () => void }) {
  const { t } = useTranslation();
  const [d, setD] = useState<Decisao>(() => decisaoInicial(titulo));
  const [erro, setErro] = useState<string | null>(null);
  // the handlers read the newest decision, whatever React has rendered so far
  const atual = useRef(d);
  atual.current = d;
  const ref = titulo.referencia;
  const conta = contaDaDecisao(ref, d);

  const mudar = (m: Partial<Pick<Decisao, 'dispensar' | 'desconto'>>) => {
    const novo = mudarDecisao(ref, atual.current, m);
    atual.current = novo;
    setD(novo);
    setErro(null);
  };
  const confirmar = () => {
    try {
      onConfirmar(confirmarDecisao(titulo, atual.current));
    } catch (e) {
      setErro(e instanceof ErroDeRecebimento ? t(e.chave, { defaultValue: e.message }) : String(e));
    }
  };
  const tecla = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === 'F6') {
      e.preventDefault();
      e.stopPropagation();
      // a number field commits its text on input; let the last keystroke land first
      setTimeout(confirmar, 0);
    }
  };

  return (
    <Modal opened onClose={onFechar} centered size="lg" returnFocus={false} title={<Text fw={700}>{t('recebimento.decisao.titulo')}</Text>}>
      <Stack onKeyDown={tecla} data-testid="dialogo-titulo">
        <Text size="sm" c="dimmed">
          {t('recebimento.decisao.subtitulo')}
        </Text>
        <Group gap="lg">
          <Text fw={700}>{`#${titulo.financeiro_id}`}</Text>
          <Text>{titulo.documento ?? '—'}</Text>
          <Text>{titulo.vencimento ? dataBr(titulo.vencimento) : '—'}</Text>
          {titulo.dias_atraso > 0 && (
            <Text c="red">
              {titulo.dias_atraso} {t('recebimento.decisao.diasAtraso')}
            </Text>
          )}
        </Group>
        <SimpleGrid cols={4}>
          <Valor rotulo={t('recebimento.decisao.valorSemEncargos')} valor={formatarTotal(ref.valor)} />
          {Number(titulo.juros_diario) > 0 && (
            <Valor rotulo={t('recebimento.decisao.moraDiaria')} valor={formatarTotal(titulo.juros_diario)} nota={t('recebimento.decisao.vezes', { dias: titulo.dias_atraso })} />
          )}
          <Valor rotulo={t('recebimento.decisao.totalJuros')} valor={formatarTotal(conta.juros)} cor={Number(conta.juros) > 0 ? 'red' : undefined} />
          <Valor rotulo={t('recebimento.decisao.totalMulta')} valor={formatarTotal(conta.multa)} cor={Number(conta.multa) > 0 ? 'red' : undefined} />
        </SimpleGrid>
        <Switch
          data-autofocus
          label={t('recebimento.decisao.dispensar')}
          checked={d.dispensar}
          onChange={(e) => mudar({ dispensar: e.currentTarget.checked })}
          data-testid="titulo-dispensar"
        />
        <Group grow align="flex-end">
          <CampoTotal label={t('recebimento.decisao.desconto')} value={d.desconto} onChange={(v) => mudar({ desconto: v ?? '0' })} data-testid="titulo-desconto" />
          <Valor rotulo={t('recebimento.decisao.totalAPagar')} valor={formatarTotal(conta.total)} testid="titulo-total" />
          <CampoTotal
            label={t('recebimento.decisao.totalPago')}
            value={d.pago}
            onChange={(v) => {
              const novo = { ...atual.current, pago: v ?? '0' };
              atual.current = novo;
              setD(novo);
            }}
            data-testid="titulo-pago"
          />
        </Group>
        {Number(conta.resta) > 0 && (
          <Text c="orange" data-testid="titulo-restara">
            {t('recebimento.decisao.restara', { valor: formatarTotal(conta.resta) })}
          </Text>
        )}
        {erro && (
          <Alert color="red" data-testid="titulo-erro">
            {erro}
          </Alert>
        )}
        <Group justify="space-between">
          <Text size="xs" c="dimmed">
            <Kbd size="xs">Enter</Kbd> {t('recebimento.decisao.dicaConfirmar')}
          </Text>
          <Group>
            <Button variant="default" onClick={onFechar}>
              {t('recebimento.decisao.cancelar')}
            </Button>
            <Button onClick={confirmar} data-testid="titulo-confirmar">
              {t('recebimento.decisao.confirmar')}
            </Button>
          </Group>
        </Group>
      </Stack>
    </Modal>
  );
}
