// Editors of the terminal record's sections: operation, behaviour / dispatch flags,
// wholesale rule and document models. Controlled: each change hands back a new record.
import { Badge, Group, MultiSelect, Paper, Radio, Select, Stack, Switch, Text, Tooltip } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { CampoQuantidade, CampoTotal } from '../../shell/campos';
import { ativos, type ItemDeLista, type ListasPdv } from './proposta';
import {
  FLAGS_COMPORTAMENTO,
  FLAGS_EXPEDICAO,
  condicaoAtacado,
  dependenciaAtendida,
  ehSomentePreVenda,
  flagsDesativadas,
  idPositivo,
  layoutDe,
  lerFlag,
  linhasDeDocumentos,
  modeloPadrao,
  mudarCondicaoAtacado,
  mudarDocumentoAtivo,
  mudarFlag,
  mudarLayout,
  mudarModeloPadrao,
  mudarSomentePreVenda,
  mudarTabelasPermitidas,
  tabelasPermitidas,
  type CondicaoAtacado,
  type Registro,
} from './regras';

export type PropsSecao = {
  registro: Registro;
  listas: ListasPdv;
  paraguai: boolean;
  aoMudar: (r: Registro) => void;
  desabilitado?: boolean;
};

const rotuloDe = (i: ItemDeLista) => (typeof i.descricao === 'string' && i.descricao.trim() ? i.descricao.trim() : `#${i.id}`);
const opcoes = (l: ItemDeLista[]) => l.map((i) => ({ value: String(i.id), label: rotuloDe(i) }));
const valor = (v: unknown) => {
  const n = idPositivo(v);
  return n === undefined ? null : String(n);
};
const numeroOuNulo = (v: string | null) => (v === null || v === '' ? null : Number(v));

export function SecaoOperacao({
  registro: r,
  listas,
  paraguai,
  aoMudar,
  desabilitado,
  armazemEditavel = true,
  faltando = [],
}: PropsSecao & { armazemEditavel?: boolean; faltando?: readonly string[] }) {
  const { t } = useTranslation();
  const marcado = (campo: string) => faltando.includes(campo);
  const permitidas = tabelasPermitidas(r);
  const tabelasAtivas = ativos(listas.tabela_preco);
  const preVenda = ehSomentePreVenda(r);
  return (
    <Stack gap="sm" data-testid="secao-operacao">
      <Radio.Group
        label={t('instalacao.operacao.layout')}
        value={layoutDe(r)}
        onChange={(v) => aoMudar(mudarLayout(r, v === 'balcao' ? 'balcao' : 'pdv', paraguai))}
      >
        <Group mt={4} grow align="stretch">
          <Radio
            value="pdv"
            disabled={desabilitado}
            label={t('instalacao.operacao.layoutPdv')}
            description={t('instalacao.operacao.layoutPdvDescricao')}
            data-testid="layout-pdv"
          />
          <Radio
            value="balcao"
            disabled={desabilitado}
            label={t('instalacao.operacao.layoutBalcao')}
            description={t('instalacao.operacao.layoutBalcaoDescricao')}
            data-testid="layout-balcao"
          />
        </Group>
      </Radio.Group>
      {layoutDe(r) === 'pdv' && (
        <Group>
          <Switch
            label={t('instalacao.operacao.somentePreVenda')}
            checked={preVenda}
            disabled={desabilitado}
            onChange={(e) => aoMudar(mudarSomentePreVenda(r, e.currentTarget.checked, paraguai))}
          />
          {preVenda && (
            <Switch
              label={t('instalacao.operacao.preVendaComanda')}
              checked={lerFlag(r.prevenda_commanda)}
              disabled={desabilitado}
              onChange={(e) => aoMudar({ ...r, prevenda_commanda: e.currentTarget.checked })}
            />
          )}
        </Group>
      )}
      <Select
        label={t('instalacao.operacao.armazem')}
        placeholder={t('instalacao.operacao.selecione')}
        data={opcoes(ativos(listas.produto_armazenamento))}
        value={valor(r.produtos_armazenamento_id)}
        onChange={(v) => aoMudar({ ...r, produtos_armazenamento_id: numeroOuNulo(v) })}
        disabled={desabilitado || !armazemEditavel}
        withAsterisk
        error={marcado('produtos_armazenamento_id')}
        data-testid="campo-armazem"
      />
      <MultiSelect
        label={t('instalacao.operacao.tabelasPermitidas')}
        placeholder={permitidas.length ? undefined : t('instalacao.operacao.selecione')}
        data={opcoes(tabelasAtivas)}
        value={permitidas.map(String)}
        onChange={(v) => aoMudar(mudarTabelasPermitidas(r, v.map(Number)))}
        disabled={desabilitado}
        withAsterisk
        data-testid="campo-tabelas"
      />
      <Select
        label={t('instalacao.operacao.tabelaPadrao')}
        placeholder={t('instalacao.operacao.selecione')}
        data={opcoes(listas.tabela_preco.filter((i) => permitidas.includes(Number(i.id))))}
        value={valor(r.tabela_preco_id)}
        onChange={(v) => aoMudar({ ...r, tabela_preco_id: numeroOuNulo(v) })}
        disabled={desabilitado}
        withAsterisk
        error={marcado('tabela_preco_id')}
        data-testid="campo-tabela-padrao"
      />
      <Select
        label={t('instalacao.operacao.canal')}
        placeholder={t('instalacao.operacao.selecione')}
        data={opcoes(ativos(listas.canal_venda))}
        value={valor(r.canal_venda_id)}
        onChange={(v) => aoMudar({ ...r, canal_venda_id: numeroOuNulo(v) })}
        disabled={desabilitado}
        withAsterisk
        error={marcado('canal_venda_id')}
        data-testid="campo-canal"
      />
      <Select
        label={t('instalacao.operacao.conta')}
        placeholder={t('instalacao.operacao.selecione')}
        data={opcoes(listas.conta_corrente)}
        value={valor(r.conta_corrente_id)}
        onChange={(v) => aoMudar({ ...r, conta_corrente_id: numeroOuNulo(v) })}
        disabled={desabilitado}
        withAsterisk
        error={marcado('conta_corrente_id')}
        data-testid="campo-conta"
      />
    </Stack>
  );
}

export function SecaoFlags({ registro: r, paraguai, aoMudar, desabilitado, grupo }: Omit<PropsSecao, 'listas'> & { grupo: 'comportamento' | 'expedicao' }) {
  const { t } = useTranslation();
  const fora = flagsDesativadas(r, paraguai);
  const flags = (grupo === 'expedicao' ? FLAGS_EXPEDICAO : FLAGS_COMPORTAMENTO).filter((f) => !fora.has(f));
  return (
    <Stack gap="xs" data-testid={`secao-${grupo}`}>
      <Text fw={600}>{t(`instalacao.grupos.${grupo}`)}</Text>
      {flags.map((f) => {
        const livre = dependenciaAtendida(r, f);
        return (
          <Tooltip key={f} label={t(`instalacao.flags.${f}.dica`)} multiline w={360} openDelay={400} position="bottom-start">
            <div style={{ opacity: livre ? 1 : 0.5, width: 'fit-content' }}>
              <Switch
                label={t(`instalacao.flags.${f}.rotulo`)}
                checked={livre && lerFlag(r[f])}
                disabled={desabilitado || !livre}
                onChange={(e) => aoMudar(mudarFlag(r, f, e.currentTarget.checked))}
                data-testid={`flag-${f}`}
              />
            </div>
          </Tooltip>
        );
      })}
    </Stack>
  );
}

export function SecaoAtacado({ registro: r, listas, aoMudar, desabilitado }: PropsSecao) {
  const { t } = useTranslation();
  const c = condicaoAtacado(r);
  const permitidas = tabelasPermitidas(r);
  const limite = r.acima_de === null || r.acima_de === undefined ? null : String(r.acima_de);
  const mudarLimite = (v: string | null) => aoMudar({ ...r, acima_de: v ?? 0 });
  return (
    <Stack gap="sm" data-testid="secao-atacado">
      <Text fw={600}>{t('instalacao.atacado.titulo')}</Text>
      <Text size="sm" c="dimmed">
        {t('instalacao.atacado.explicacao')}
      </Text>
      <Select
        label={t('instalacao.atacado.condicao')}
        data={[
          { value: '', label: t('instalacao.atacado.semCondicao') },
          { value: 'Q', label: t('instalacao.atacado.quantidade') },
          { value: 'P', label: t('instalacao.atacado.valor') },
        ]}
        value={c ?? ''}
        allowDeselect={false}
        onChange={(v) => aoMudar(mudarCondicaoAtacado(r, v === 'P' || v === 'Q' ? (v as CondicaoAtacado) : null))}
        disabled={desabilitado}
        data-testid="campo-condicao-atacado"
      />
      <Group grow align="flex-start">
        {c === 'P' ? (
          <CampoTotal label={t('instalacao.atacado.valorMinimo')} value={limite} onChange={mudarLimite} disabled={desabilitado} />
        ) : (
          <CampoQuantidade
            label={t('instalacao.atacado.quantidadeMinima')}
            value={c === null ? null : limite}
            onChange={mudarLimite}
            disabled={desabilitado || c === null}
          />
        )}
        <Select
          label={t('instalacao.atacado.tabela')}
          placeholder={t('instalacao.operacao.selecione')}
          data={opcoes(listas.tabela_preco.filter((i) => permitidas.includes(Number(i.id))))}
          value={valor(r.tabela_acima_de)}
          onChange={(v) => aoMudar({ ...r, tabela_acima_de: numeroOuNulo(v) })}
          disabled={desabilitado || c === null}
          data-testid="campo-tabela-atacado"
        />
      </Group>
    </Stack>
  );
}

export function SecaoDocumentos({ registro: r, aoMudar, desabilitado }: Omit<PropsSecao, 'listas' | 'paraguai'>) {
  const { t } = useTranslation();
  const preVenda = ehSomentePreVenda(r);
  const padrao = modeloPadrao(r);
  return (
    <Stack gap="xs" data-testid="secao-documentos">
      <Text fw={600}>{t('instalacao.documentos.titulo')}</Text>
      {linhasDeDocumentos(r).map((d) => (
        <Paper key={d.modelo_documento_id} withBorder p="xs" data-testid={`documento-${d.modelo_documento_id}`}>
          <Group justify="space-between" wrap="nowrap">
            <Stack gap={0}>
              <Group gap="xs">
                <Text fw={500}>{d.n_modelo || d.n_modelo_abreviacao || `#${d.modelo_documento_id}`}</Text>
                {d.op_fiscal && (
                  <Badge size="xs" color="grape">
                    {t('instalacao.documentos.fiscal')}
                  </Badge>
                )}
              </Group>
              <Text size="xs" c="dimmed">
                {d.serie || d.serie_id
                  ? t('instalacao.documentos.serie', { serie: d.serie ?? d.serie_id })
                  : t('instalacao.documentos.serieAoSalvar')}
              </Text>
            </Stack>
            <Group gap="md" wrap="nowrap">
              {d.ativoEfetivo && (
                <Tooltip label={t('instalacao.documentos.padraoDica')}>
                  <div>
                    <Switch
                      size="xs"
                      label={t('instalacao.documentos.padrao')}
                      checked={padrao === d.modelo_documento_id}
                      disabled={desabilitado || preVenda || padrao === d.modelo_documento_id}
                      onChange={(e) => e.currentTarget.checked && aoMudar(mudarModeloPadrao(r, d.modelo_documento_id))}
                    />
                  </div>
                </Tooltip>
              )}
              <Switch
                checked={d.ativoEfetivo}
                disabled={desabilitado || d.forcado}
                onChange={(e) => aoMudar(mudarDocumentoAtivo(r, d.modelo_documento_id, e.currentTarget.checked))}
                aria-label={d.n_modelo}
                data-testid={`documento-ativo-${d.modelo_documento_id}`}
              />
            </Group>
          </Group>
        </Paper>
      ))}
    </Stack>
  );
}
