// "Alterar Câmbio": the company currency's rates, saved on the server, then a data
// download so the local table follows.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { Button, Group, Kbd, Loader, Modal, Stack, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { sincronizador } from '../../data';
import { formatarNumero } from '../../domain/numeros';
import { aviso } from '../../shell/avisos';
import { logUi } from '../../shell/log';
import { lerTabelaDeCambio, salvarCambio, type TabelaDeCambio } from './cambio';

/** "1.380,50" → "1380.50"; without a comma the dot is the decimal point; empty → "0". */
const lerTaxa = (v: string) => {
  const s = v.trim();
  if (!s) return '0';
  return s.includes(',') ? s.replace(/\./g, '').replace(',', '.') : s;
};

export function DialogoCambio({ onFechar }: { onFechar: () => void }) {
  const { t } = useTranslation();
  const [tabela, setTabela] = useState<TabelaDeCambio | null>(null);
  const [taxas, setTaxas] = useState<Record<number, string>>({});
  const [ocupado, setOcupado] = useState(false);

  useEffect(() => {
    let vivo = true;
    lerTabelaDeCambio()
      .then((tb) => {
        if (!vivo) return;
        setTabela(tb);
        setTaxas(Object.fromEntries(tb.moedas.map((m) => [m.moeda_id, Number(m.cambio) ? formatarNumero(m.cambio, 2, 7) : ''])));
      })
      .catch((e) => {
        void logUi.general('venda/cambio', e);
        if (vivo) setTabela({ base: null, moedas: [] });
      });
    return () => {
      vivo = false;
    };
  }, []);

  const salvar = async () => {
    if (!tabela?.base || ocupado) return;
    setOcupado(true);
    try {
      const lidas = tabela.moedas.map((m) => ({ moeda_id: m.moeda_id, cambio: lerTaxa(taxas[m.moeda_id] ?? '') }));
      const r = await salvarCambio(tabela.base.id, lidas);
      if (r.ok) {
        aviso.sucesso(t('venda.cambio.salvo'));
        void sincronizador.agora('dados');
        onFechar();
      } else aviso.erro(r.chave ? t(r.chave) : r.texto);
    } finally {
      setOcupado(false);
    }
  };

  const tecla = (e: KeyboardEvent, ultimo: boolean) => {
    if (e.key === 'F6' || (e.key === 'Enter' && ultimo)) {
      e.preventDefault();
      void salvar();
    }
  };

  return (
    <Modal opened onClose={onFechar} title={t('checkout.acoes.alterarCambio')} centered size="lg">
      <Stack data-testid="dialogo-cambio" onKeyDown={(e) => e.key === 'F6' && tecla(e, false)}>
        {!tabela ? (
          <Loader size="sm" />
        ) : (
          <>
            {tabela.base && <Text size="sm">{t('venda.cambio.moedaBase', { nome: tabela.base.descricao })}</Text>}
            {tabela.moedas.length === 0 ? (
              <Text size="sm" c="dimmed">
                {t('venda.cambio.vazio')}
              </Text>
            ) : (
              <Table>
                <Table.Tbody>
                  {tabela.moedas.map((m, i) => (
                    <Table.Tr key={m.moeda_id}>
                      <Table.Td>{m.descricao}</Table.Td>
                      <Table.Td>{m.simbolo}</Table.Td>
                      <Table.Td>{m.operacao === '/' ? '÷' : '×'}</Table.Td>
                      <Table.Td>
                        <TextInput
                          data-autofocus={i === 0 || undefined}
                          inputMode="decimal"
                          placeholder="0,00"
                          value={taxas[m.moeda_id] ?? ''}
                          onChange={(e) => {
                            const v = e.currentTarget.value;
                            setTaxas((x) => ({ ...x, [m.moeda_id]: v }));
                          }}
                          onKeyDown={(e) => tecla(e, i === tabela.moedas.length - 1)}
                          data-testid="cambio-taxa"
                        />
                      </Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            )}
            <Group justify="flex-end">
              <Button onClick={() => void salvar()} loading={ocupado} disabled={!tabela.base || tabela.moedas.length === 0} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="cambio-salvar">
                {t('venda.cambio.salvar')}
              </Button>
            </Group>
          </>
        )}
      </Stack>
    </Modal>
  );
}
