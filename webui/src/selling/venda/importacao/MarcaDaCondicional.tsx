// The mark of a sale line brought from a conditional or reservation.
import { Badge, Tooltip } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import type { LinhaVenda } from '../../../domain/venda';

export function MarcaDaCondicional({ l }: { l: LinhaVenda }) {
  const { t } = useTranslation();
  if (!l.condicional_item_id) return null;
  return (
    <Tooltip label={t('condicionalImportar.dicaMarca')} multiline w={260} withinPortal>
      <Badge size="xs" color="grape" variant="light" data-testid="marca-condicional">
        {t('condicionalImportar.marca')} #{l.condicional_id ?? ''}
      </Badge>
    </Tooltip>
  );
}
