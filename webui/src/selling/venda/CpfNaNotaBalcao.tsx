// The counter layout asks no tax id at the sale start: the header card offers the switch
// "CPF na nota?". On, the sale converts to NFC-e (for the consumer until a tax id is
// typed in the field under it); off, the question counts as never asked.
import { Switch } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { vendasAbertas } from './estado';
import { vendaService, type VendaAberta } from './servico';

/** Whether the sale carries the receipt tax id answer (converting, or with a tax id). */
export const comCpfNaNota = (v: VendaAberta) => v.cabecalho.modelo_conversao_id !== null || !!v.cabecalho.cpf;

export function CpfNaNotaBalcao({ venda, onErro }: { venda: VendaAberta; onErro: (e: unknown) => void }) {
  const { t } = useTranslation();
  return (
    <Switch
      label={t('venda.novaOperacao.cpf')}
      checked={comCpfNaNota(venda)}
      onChange={(e) => void vendasAbertas.mudarCabecalho(venda.numero, (x) => vendaService.alterarCpfNota(x, e.currentTarget.checked ? '' : null)).catch(onErro)}
      data-testid="cpf-nota-chave"
    />
  );
}
