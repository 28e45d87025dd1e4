// The sale's cashback line: the server's balance of the customer ("Cashback disponível"
// and what is still to be released); the locally known balance while the server is away.
import { useEffect, useState } from 'react';
import { Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal, type ConfigMoeda } from '../../domain/numeros';
import { cashbackService, textosDoSaldo, type SaldoCashback } from './servico';

export function CashbackDoCliente({ clienteId, saldoLocal, moeda }: { clienteId: number; saldoLocal?: string | null; moeda?: ConfigMoeda }) {
  const { t } = useTranslation();
  const [saldo, setSaldo] = useState<SaldoCashback | null>(null);
  const [falhou, setFalhou] = useState(false);
  useEffect(() => {
    let vivo = true;
    setSaldo(null);
    setFalhou(false);
    cashbackService.saldoNaVenda(clienteId).then(
      (s) => vivo && setSaldo(s),
      () => vivo && setFalhou(true),
    );
    return () => {
      vivo = false;
    };
  }, [clienteId]);
  const textos = falhou ? textosDoSaldo(saldoLocal ? { participante: true, disponivel: saldoLocal, futuro: '0' } : null) : textosDoSaldo(saldo);
  if (!textos) return null;
  return (
    <Text size="xs" c="teal" data-testid="cliente-cashback">
      {t('cashback.disponivel', { valor: formatarTotal(textos.disponivel, moeda) })}
      {textos.futuro ? ` ${t('cashback.aLiberar', { valor: formatarTotal(textos.futuro, moeda) })}` : ''}
    </Text>
  );
}
