// The wizard's last step: everything the terminal will be created with.
import { Alert, Card, SimpleGrid, Stack, Text } from '@mantine/core';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNumeros } from '../../shell/campos';
import { descricaoDe, type ListasPdv } from './proposta';
import {
  FLAGS_COMPORTAMENTO,
  FLAGS_EXPEDICAO,
  condicaoAtacado,
  flagsDesativadas,
  layoutDe,
  lerFlag,
  modelosEmitidos,
  tabelasPermitidas,
  type Flag,
  type Registro,
} from './regras';

type Props = { registro: Registro; listas: ListasPdv; paraguai: boolean; empresa: string; apelido: string };

function Cartao({ titulo, children, id }: { titulo: string; children: ReactNode; id: string }) {
  return (
    <Card withBorder padding="sm" data-testid={`resumo-${id}`}>
      <Text fw={600} mb={4}>
        {titulo}
      </Text>
      {children}
    </Card>
  );
}

function Par({ rotulo, valor }: { rotulo: string; valor: ReactNode }) {
  // label and value flow as one sentence: a long value wraps at its spaces under the
  // label instead of squeezing into a narrow column word by word
  return (
    <Text size="sm">
      <Text span c="dimmed">
        {rotulo}:
      </Text>{' '}
      {valor}
    </Text>
  );
}

export function Resumo({ registro: r, listas, paraguai, empresa, apelido }: Props) {
  const { t } = useTranslation();
  const numeros = useNumeros();
  const fora = flagsDesativadas(r, paraguai);
  const listaDeFlags = (flags: Flag[]) =>
    flags
      .filter((f) => !fora.has(f))
      .map((f) => {
        const ligado = lerFlag(r[f]);
        return (
          <Text key={f} size="sm" c={ligado ? undefined : 'dimmed'} data-testid={`resumo-flag-${f}`}>
            <span aria-label={t(ligado ? 'instalacao.resumo.ligado' : 'instalacao.resumo.desligado')} style={{ color: ligado ? 'var(--mantine-color-green-7)' : 'var(--mantine-color-red-7)' }}>
              {ligado ? '✓' : '✗'}
            </span>{' '}
            {t(`instalacao.flags.${f}.rotulo`)}
          </Text>
        );
      });
  const c = condicaoAtacado(r);
  const permitidas = tabelasPermitidas(r);
  return (
    <Stack gap="sm" data-testid="resumo">
      {/* the wizard's panel is narrow whatever the screen: one card per row */}
      <SimpleGrid cols={1} spacing="sm">
        <Cartao id="empresa" titulo={t('instalacao.passos.empresa')}>
          <Par rotulo={t('instalacao.resumo.empresa')} valor={empresa} />
          <Par rotulo={t('instalacao.resumo.nome')} valor={apelido} />
        </Cartao>
        <Cartao id="operacao" titulo={t('instalacao.resumo.operacao')}>
          <Par
            rotulo={t('instalacao.operacao.layout')}
            valor={t(layoutDe(r) === 'balcao' ? 'instalacao.operacao.layoutBalcao' : 'instalacao.operacao.layoutPdv')}
          />
          <Par rotulo={t('instalacao.operacao.armazem')} valor={descricaoDe(listas.produto_armazenamento, r.produtos_armazenamento_id)} />
          <Par rotulo={t('instalacao.operacao.tabelaPadrao')} valor={descricaoDe(listas.tabela_preco, r.tabela_preco_id)} />
          <Par
            rotulo={t('instalacao.operacao.tabelasPermitidas')}
            valor={permitidas.length ? permitidas.map((id) => descricaoDe(listas.tabela_preco, id)).join(', ') : '—'}
          />
          <Par rotulo={t('instalacao.operacao.canal')} valor={descricaoDe(listas.canal_venda, r.canal_venda_id)} />
          <Par rotulo={t('instalacao.operacao.conta')} valor={descricaoDe(listas.conta_corrente, r.conta_corrente_id)} />
        </Cartao>
        <Cartao id="comportamento" titulo={t('instalacao.grupos.comportamento')}>
          {listaDeFlags(FLAGS_COMPORTAMENTO)}
        </Cartao>
        <Cartao id="expedicao" titulo={t('instalacao.grupos.expedicao')}>
          {listaDeFlags(FLAGS_EXPEDICAO)}
        </Cartao>
        <Cartao id="atacado" titulo={t('instalacao.atacado.titulo')}>
          <Par
            rotulo={t('instalacao.atacado.condicao')}
            valor={t(c === 'P' ? 'instalacao.atacado.valor' : c === 'Q' ? 'instalacao.atacado.quantidade' : 'instalacao.atacado.semCondicao')}
          />
          {c !== null && (
            <>
              <Par
                rotulo={t(c === 'P' ? 'instalacao.atacado.valorMinimo' : 'instalacao.atacado.quantidadeMinima')}
                valor={c === 'P' ? numeros.total(r.acima_de as string | number) : numeros.quantidade(r.acima_de as string | number)}
              />
              <Par rotulo={t('instalacao.atacado.tabela')} valor={descricaoDe(listas.tabela_preco, r.tabela_acima_de)} />
            </>
          )}
        </Cartao>
        <Cartao id="documentos" titulo={t('instalacao.resumo.emite')}>
          <Text size="sm">{modelosEmitidos(r).join(', ')}</Text>
        </Cartao>
      </SimpleGrid>
      <Alert color="blue" variant="light">
        {t('instalacao.resumo.aviso')}
      </Alert>
    </Stack>
  );
}
