// The badge of a sale line with pieces reserved at another store.
import { Badge, Tooltip } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarQuantidade } from '../../domain/numeros';
import { reservaDaLinha } from '../../domain/reservas';

export function MarcaDaReserva({ dados }: { dados: Record<string, unknown> }) {
  const { t } = useTranslation();
  const r = reservaDaLinha({ dados });
  if (!r) return null;
  return (
    <Tooltip label={t('consultaPreco.reserva.marcaDica')}>
      <Badge size="xs" color="teal" variant="light" data-testid="marca-reserva">
        {t('consultaPreco.reserva.marca', { quantidade: formatarQuantidade(r.quantidade), loja: r.loja })}
      </Badge>
    </Tooltip>
  );
}
