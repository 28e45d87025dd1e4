// The customer's standing at a glance: credit score and its class, open titles and the
// credit limit. Read from the server; a failure leaves the line out.
import { useEffect, useState } from 'react';
import { Badge, Group, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarTotal } from '../../domain/numeros';
import { classeDoScore } from '../../domain/pessoas';
import { pessoaServidor } from './servidor';

type Perfil = { score?: number; titulos_abertos?: number; valor_em_aberto?: string; crediario?: { limite?: string; status?: string } | null };
const COR = { bloqueado: 'red', inseguro: 'orange', observacao: 'yellow', regular: 'gray', confiavel: 'teal', vip: 'indigo', premium: 'grape' } as const;

export function CartaoPerfil({ id, versao }: { id: number; versao: number }) {
  const { t } = useTranslation();
  const [perfil, setPerfil] = useState<Perfil | null>(null);
  useEffect(() => {
    let vivo = true;
    pessoaServidor.perfil(id).then(
      (p) => vivo && setPerfil(p as Perfil),
      () => vivo && setPerfil(null),
    );
    return () => {
      vivo = false;
    };
  }, [id, versao]);
  if (!perfil) return <span />;
  const classe = typeof perfil.score === 'number' ? classeDoScore(perfil.score) : null;
  return (
    <Group gap="xs" data-testid="perfil-cliente">
      {classe && (
        <Badge color={COR[classe]} variant="light">
          {t('pessoa.score.rotulo', { score: perfil.score })} · {t(`pessoa.score.${classe}`)}
        </Badge>
      )}
      <Text size="xs" c="dimmed">
        {t('pessoa.perfil.abertos', { count: perfil.titulos_abertos ?? 0, valor: formatarTotal(perfil.valor_em_aberto ?? '0') })}
        {perfil.crediario?.limite ? ` · ${t('pessoa.perfil.limite', { valor: formatarTotal(perfil.crediario.limite) })}` : ''}
      </Text>
    </Group>
  );
}
