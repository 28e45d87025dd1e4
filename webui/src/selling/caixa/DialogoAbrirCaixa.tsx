// "Abrir Caixa": asks the server's plan, then the balance (inherited or typed), then
// opens the register locally and queues its upload.
import { useEffect, useRef, useState } from 'react';
import { useFocoInicial } from '../../shell/teclado';
import { Alert, Button, Group, Loader, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { sincronizador } from '../../data';
import { formatarTotal } from '../../domain/numeros';
import { aviso } from '../../shell/avisos';
import { logUi, mensagemDeErro } from '../../shell/log';
import type { RegistroDeLiberacao } from '../liberacao/entrada';
import { gavetaAutomatica, registrarLiberacaoNoCaixa } from './acoes';
import { caixaStore } from './loja';
import { abrirCaixa, ErroDoCaixa, planoParaAbrir, type PlanoDeAbertura } from './situacao';

export function DialogoAbrirCaixa({ liberacao, aoFechar }: { liberacao: RegistroDeLiberacao; aoFechar: () => void }) {
  const { t } = useTranslation();
  const [plano, setPlano] = useState<PlanoDeAbertura | null>(null);
  const [saldo, setSaldo] = useState('');
  const [erro, setErro] = useState('');
  const [abrindo, setAbrindo] = useState(false);
  const ocupado = useRef(false);
  const aberto = useRef(false);
  // The plan arrives after the dialog opened: the focus goes to its field or its action then.
  const corpo = useRef<HTMLDivElement>(null);
  useFocoInicial(corpo, plano);

  useEffect(() => {
    let vivo = true;
    void (async () => {
      const s = await caixaStore.garantirCarga();
      const p = s.terminal ? await planoParaAbrir(s.terminal.id) : ({ tipo: 'informar', offline: true } as const);
      if (vivo) setPlano(p);
    })();
    return () => {
      vivo = false;
    };
  }, []);

  const sair = () => {
    // Abandoned: the release stays in the log only.
    if (!aberto.current) void registrarLiberacaoNoCaixa(liberacao, null);
    aoFechar();
  };

  const confirmar = async () => {
    if (ocupado.current || !plano || plano.tipo === 'servidorTemAberto') return;
    ocupado.current = true;
    setAbrindo(true);
    setErro('');
    try {
      const novo = await abrirCaixa(plano.tipo === 'herdado' ? { saldo: plano.saldo, origem: 'herdado' } : { saldo, origem: 'informado' });
      aberto.current = true;
      const s = await caixaStore.recarregar();
      aviso.sucesso(t('cashier.abrir.aberto'));
      void gavetaAutomatica('aberturaCaixa', s);
      void registrarLiberacaoNoCaixa(liberacao, novo.pdvUuid);
      aoFechar();
    } catch (e) {
      if (!(e instanceof ErroDoCaixa)) void logUi.general('caixaService.abrir', e);
      setErro(mensagemDeErro(e));
    } finally {
      ocupado.current = false;
      setAbrindo(false);
    }
  };

  const sincronizar = () => {
    aviso.info(t('cashier.abrir.sincronizando'));
    void sincronizador.agora('dados');
    sair();
  };

  return (
    <Modal opened onClose={sair} title={t('cashier.abrir.titulo')} centered data-testid="dialogo-abrir-caixa">
      <div ref={corpo}>
      {!plano ? (
        <Group gap="sm" data-testid="abrir-consultando">
          <Loader size="sm" />
          <Text size="sm">{t('cashier.abrir.consultando')}</Text>
        </Group>
      ) : plano.tipo === 'servidorTemAberto' ? (
        <Stack>
          <Alert color="orange" title={t('cashier.abrir.servidorTemAberto', { id: plano.id })} data-testid="abrir-servidor-tem">
            {t('cashier.abrir.abertoPor', { operador: plano.operador })}
          </Alert>
          <Group justify="flex-end">
            <Button onClick={sincronizar} data-autofocus data-testid="abrir-sincronizar">
              {t('cashier.abrir.sincronizar')}
            </Button>
          </Group>
        </Stack>
      ) : (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void confirmar();
          }}
        >
          <Stack>
            {plano.tipo === 'herdado' ? (
              <>
                <Text size="sm">{t('cashier.abrir.confiraHerdado')}</Text>
                <TextInput
                  label={t('cashier.abrir.saldoHerdado')}
                  description={t('cashier.abrir.saldoHerdadoDica')}
                  value={formatarTotal(plano.saldo)}
                  readOnly
                  data-testid="abrir-saldo-herdado"
                />
              </>
            ) : (
              <>
                <Text size="sm">{t('cashier.abrir.informeDica')}</Text>
                {plano.offline && (
                  <Text size="xs" c="orange.8" data-testid="abrir-offline">
                    {t('cashier.abrir.semConexao')}
                  </Text>
                )}
                <TextInput
                  label={t('cashier.abrir.saldoInformado')}
                  value={saldo}
                  onChange={(e) => setSaldo(e.currentTarget.value)}
                  inputMode="decimal"
                  data-autofocus
                  data-testid="abrir-saldo"
                />
              </>
            )}
            {erro && (
              <Text c="red" size="sm" data-testid="abrir-erro">
                {erro}
              </Text>
            )}
            <Group justify="flex-end">
              <Button variant="default" onClick={sair}>
                {t('cashier.cancelar')}
              </Button>
              <Button type="submit" loading={abrindo} data-autofocus={plano.tipo === 'herdado' || undefined} data-testid="abrir-confirmar">
                {t('cashier.abrir.confirmar')}
              </Button>
            </Group>
          </Stack>
        </form>
      )}
      </div>
    </Modal>
  );
}
