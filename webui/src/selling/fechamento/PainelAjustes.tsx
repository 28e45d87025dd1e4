// The closing's adjustments: discount, surcharge and freight, typed as amounts or percentages.
import { useState } from 'react';
import { Checkbox, Group, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { CampoTotal } from '../../shell/campos';
import { dec } from '../../domain/decimais';
import { type Preparo, type Rascunho } from './servico';
import { Rodape, useEnterLanca } from './Paineis';

// --- adjustments --------------------------------------------------------------------

export function PainelAjustes(p: {
  preparo: Preparo;
  rascunho: Rascunho;
  baseDesconto: string;
  somaLinhas: string;
  aplicar: (a: Rascunho['ajustes']) => void;
  voltar: () => void;
}) {
  const { t } = useTranslation();
  const [comoPct, setComoPct] = useState<Record<string, boolean>>({ desconto: false, acrescimo: false, frete: false });
  const [v, setV] = useState<Record<string, string | null>>({ ...p.rascunho.ajustes });
  const base = (k: string) => (k === 'desconto' ? p.baseDesconto : p.somaLinhas);
  const valor = (k: string) => (comoPct[k] ? dec(base(k)).mul(dec(v[k] ?? '0')).div(100).toDecimalPlaces(2).toFixed() : (v[k] ?? '0'));
  const aplicar = () => p.aplicar({ desconto: valor('desconto'), acrescimo: valor('acrescimo'), frete: valor('frete') });
  const ref = useEnterLanca(aplicar);
  const semBase = !dec(p.baseDesconto).gt(0);
  return (
    <Stack ref={ref} data-testid="painel-ajustes">
      {(['desconto', 'acrescimo', 'frete'] as const).map((k) => (
        <Group key={k} align="end" grow>
          <CampoTotal
            label={t(`fechamento.ajustes.${k}`)}
            value={v[k]}
            onChange={(x) => setV({ ...v, [k]: x })}
            disabled={k === 'desconto' && semBase}
            simbolo={comoPct[k] ? '%' : undefined}
            data-testid={`campo-${k}`}
          />
          <Checkbox label={t('fechamento.ajustes.percentual')} checked={comoPct[k]} onChange={(e) => setComoPct({ ...comoPct, [k]: e.currentTarget.checked })} />
        </Group>
      ))}
      {semBase && <Text size="sm" c="dimmed">{t('fechamento.ajustes.semBase')}</Text>}
      <Rodape lancar={aplicar} voltar={p.voltar} />
    </Stack>
  );
}
