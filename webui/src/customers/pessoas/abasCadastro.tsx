// The editable tabs of the customer form: identification, phones and e-mails, addresses,
// responsible people, social networks and attachments. Each tab edits its part of the
// record through `mudar`; the form itself checks and saves.
import { useState, type ReactNode } from 'react';
import { ActionIcon, Badge, Button, Checkbox, Group, Radio, Select, SimpleGrid, Stack, Switch, Table, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { lerCpfCnpj } from '../../domain/documentos';
import {
  emailVazio,
  enderecoVazio,
  foneVazio,
  PAIS_BRASIL,
  PAIS_PARAGUAI,
  type EnderecoForm,
  type PessoaForm,
} from '../../domain/pessoas';
import { validarTelefone } from '../../domain/telefones';
import { CampoData } from '../../shell/campos';
import { aviso } from '../../shell/avisos';
import { mensagemDeErro } from '../../shell/log';
import { pessoaServidor, type Opcoes } from './servidor';

export interface PropsAba {
  pessoa: PessoaForm;
  mudar: (f: (p: PessoaForm) => PessoaForm) => void;
  opcoes: Opcoes;
}

const Remover = ({ onClick, rotulo }: { onClick: () => void; rotulo: string }) => (
  <ActionIcon variant="subtle" color="red" onClick={onClick} aria-label={rotulo} title={rotulo} data-testid="remover-linha">
    ×
  </ActionIcon>
);

/** Sets one item of a list inside the record. */
function trocar<T>(lista: T[], i: number, parcial: Partial<T>): T[] {
  return lista.map((x, k) => (k === i ? { ...x, ...parcial } : x));
}
/** Marks item i as the main one and clears the others. */
function principal<T extends { principal: boolean }>(lista: T[], i: number): T[] {
  return lista.map((x, k) => ({ ...x, principal: k === i }));
}

export function AbaDados({ pessoa: p, mudar, opcoes, aoConsultarDocumento, acoes }: PropsAba & { aoConsultarDocumento: (doc: string) => void; acoes?: ReactNode }) {
  const { t } = useTranslation();
  const [erroDoc, setErroDoc] = useState<string | null>(null);
  const paraguai = p.pais_id === PAIS_PARAGUAI;
  const set = <K extends keyof PessoaForm>(k: K, v: PessoaForm[K]) => mudar((x) => ({ ...x, [k]: v }));
  const nomeDoc = p.tipo_pessoa === 'J' ? 'CNPJ' : 'CPF';
  const conferirDocumento = () => {
    const d = p.cpf_cnpj.replace(/\D/g, '');
    if (!d || paraguai) return setErroDoc(null);
    const lido = lerCpfCnpj(d);
    if (!lido) return setErroDoc(t('pessoa.documentoInvalido', { documento: d.length > 11 ? 'CNPJ' : 'CPF' }));
    setErroDoc(null);
    aoConsultarDocumento(lido.digitos);
  };
  return (
    <Stack gap="sm">
      {acoes}
      <Group>
        <Radio.Group label={t('pessoa.campos.tipo_pessoa')} value={p.tipo_pessoa} onChange={(v) => set('tipo_pessoa', v as PessoaForm['tipo_pessoa'])}>
          <Group mt={4}>
            <Radio value="F" label={t('pessoa.fisica')} data-testid="tipo-F" />
            <Radio value="J" label={t('pessoa.juridica')} data-testid="tipo-J" />
          </Group>
        </Radio.Group>
        <Select
          label={t('pessoa.campos.pais')}
          w={180}
          data={opcoes.paises.map((x) => ({ value: String(x.id), label: x.nome }))}
          value={String(p.pais_id)}
          onChange={(v) => set('pais_id', Number(v) || PAIS_BRASIL)}
          allowDeselect={false}
          data-testid="campo-pais"
        />
        <Checkbox label={t('pessoa.campos.cliente')} checked={p.cliente} onChange={(e) => set('cliente', e.currentTarget.checked)} mt="lg" data-testid="campo-cliente" />
        <Checkbox label={t('pessoa.campos.fornecedor')} checked={p.fornecedor} onChange={(e) => set('fornecedor', e.currentTarget.checked)} mt="lg" data-testid="campo-fornecedor" />
        <Checkbox label={t('pessoa.campos.lead')} checked={p.lead} onChange={(e) => set('lead', e.currentTarget.checked)} mt="lg" />
      </Group>
      <SimpleGrid cols={{ base: 1, sm: 3 }}>
        <TextInput
          label={paraguai ? t('pessoa.campos.documentoPy') : nomeDoc}
          value={p.cpf_cnpj}
          onChange={(e) => set('cpf_cnpj', e.currentTarget.value)}
          onBlur={conferirDocumento}
          error={erroDoc}
          data-testid="campo-cpf_cnpj"
        />
        <TextInput
          label={p.tipo_pessoa === 'J' ? t('pessoa.campos.razao') : t('pessoa.campos.nome')}
          value={p.nome}
          onChange={(e) => set('nome', e.currentTarget.value)}
          data-autofocus
          data-testid="campo-nome"
          style={{ gridColumn: 'span 2' }}
        />
        <TextInput label={t('pessoa.campos.fantasia')} value={p.fantasia} onChange={(e) => set('fantasia', e.currentTarget.value)} data-testid="campo-fantasia" />
        <TextInput label={t('pessoa.campos.apelido')} value={p.apelido} onChange={(e) => set('apelido', e.currentTarget.value)} />
        <TextInput
          label={p.tipo_pessoa === 'J' ? t('pessoa.campos.ie') : t('pessoa.campos.rg')}
          value={p.rg_ie}
          onChange={(e) => set('rg_ie', e.currentTarget.value)}
          data-testid="campo-rg_ie"
        />
        <CampoData
          label={p.tipo_pessoa === 'J' ? t('pessoa.campos.fundacao') : t('pessoa.campos.nascimento')}
          value={p.nascimento_fundacao}
          onChange={(v) => set('nascimento_fundacao', v)}
          mostrarIdade={p.tipo_pessoa !== 'J'}
        />
        {p.tipo_pessoa !== 'J' && (
          <>
            <Select
              label={t('pessoa.campos.sexo')}
              data={[
                { value: 'M', label: t('pessoa.sexo.M') },
                { value: 'F', label: t('pessoa.sexo.F') },
                { value: 'N', label: t('pessoa.sexo.N') },
              ]}
              value={p.sexo ?? 'N'}
              onChange={(v) => set('sexo', v === 'M' || v === 'F' ? v : null)}
              allowDeselect={false}
            />
            <TextInput label={t('pessoa.campos.nome_mae')} value={p.nome_mae} onChange={(e) => set('nome_mae', e.currentTarget.value)} />
            <TextInput label={t('pessoa.campos.cnh')} value={p.cnh} onChange={(e) => set('cnh', e.currentTarget.value)} />
          </>
        )}
      </SimpleGrid>
      {paraguai ? (
        <SimpleGrid cols={{ base: 1, sm: 4 }}>
          <Select
            label={t('pessoa.campos.natureza')}
            data={[
              { value: 'C', label: t('pessoa.natureza.C') },
              { value: 'N', label: t('pessoa.natureza.N') },
            ]}
            value={p.natureza || null}
            onChange={(v) => set('natureza', v === 'C' || v === 'N' ? v : '')}
          />
          <TextInput label="RUC" value={p.ruc} onChange={(e) => set('ruc', e.currentTarget.value)} />
          <TextInput label={t('pessoa.campos.tipo_documento')} value={p.tipo_documento} onChange={(e) => set('tipo_documento', e.currentTarget.value)} />
          <TextInput label={t('pessoa.campos.numero_documento')} value={p.numero_documento} onChange={(e) => set('numero_documento', e.currentTarget.value)} />
        </SimpleGrid>
      ) : (
        <Group>
          <Checkbox label={t('pessoa.campos.produtor_rural')} checked={p.produtor_rural === 'S'} onChange={(e) => set('produtor_rural', e.currentTarget.checked ? 'S' : 'N')} />
          <Checkbox label={t('pessoa.campos.contribuinte_icms')} checked={p.contribuinte_icms} onChange={(e) => set('contribuinte_icms', e.currentTarget.checked)} />
        </Group>
      )}
    </Stack>
  );
}

export function AbaContatos({ pessoa: p, mudar, opcoes, originais }: PropsAba & { originais: Map<number, string> }) {
  const { t } = useTranslation();
  const [tocados, setTocados] = useState<Set<number>>(new Set());
  const ddis = [...new Set(['55', '595', ...opcoes.paises.map((x) => x.ddi)])];
  return (
    <Stack gap="md">
      <Text fw={600}>{t('pessoa.abas.telefones')}</Text>
      <Table data-testid="tabela-fones">
        <Table.Tbody>
          {p.fones.map((f, i) => {
            const mudou = f.id === undefined || originais.get(f.id) !== f.fone;
            const erro = tocados.has(i) && mudou && f.fone.trim() ? validarTelefone(f.fone, f.codigo_pais) : null;
            return (
              <Table.Tr key={i} data-testid="linha-fone">
                <Table.Td w={110}>
                  <Select
                    aria-label={t('pessoa.campos.ddi')}
                    data={ddis.map((d) => ({ value: d, label: `+${d}` }))}
                    value={f.codigo_pais || null}
                    onChange={(v) => mudar((x) => ({ ...x, fones: trocar(x.fones, i, { codigo_pais: v ?? '' }) }))}
                  />
                </Table.Td>
                <Table.Td>
                  <TextInput
                    aria-label={t('pessoa.campos.fone')}
                    placeholder={t('pessoa.campos.fone')}
                    value={f.fone}
                    onChange={(e) => { const v = e.currentTarget.value; mudar((x) => ({ ...x, fones: trocar(x.fones, i, { fone: v }) })); }}
                    onBlur={() => setTocados((s) => new Set(s).add(i))}
                    error={erro ? t(`telefone.${erro}`) : null}
                    data-testid="campo-fone"
                  />
                </Table.Td>
                <Table.Td>
                  <Radio checked={f.principal} onChange={() => mudar((x) => ({ ...x, fones: principal(x.fones, i) }))} label={t('pessoa.campos.principal')} />
                </Table.Td>
                <Table.Td>
                  <Switch checked={f.ativo} onChange={(e) => { const v = e.currentTarget.checked; mudar((x) => ({ ...x, fones: trocar(x.fones, i, { ativo: v }) })); }} label={t('pessoa.campos.ativo')} />
                </Table.Td>
                <Table.Td>{f.id === undefined && <Remover rotulo={t('pessoa.remover')} onClick={() => mudar((x) => ({ ...x, fones: x.fones.filter((_, k) => k !== i) }))} />}</Table.Td>
              </Table.Tr>
            );
          })}
        </Table.Tbody>
      </Table>
      <Group>
        <Button variant="light" size="xs" onClick={() => mudar((x) => ({ ...x, fones: [...x.fones, foneVazio(x.pais_id === PAIS_PARAGUAI ? '595' : '55')] }))} data-testid="adicionar-fone">
          {t('pessoa.adicionarFone')}
        </Button>
      </Group>

      <Text fw={600}>{t('pessoa.abas.emails')}</Text>
      <Table data-testid="tabela-emails">
        <Table.Tbody>
          {p.emails.map((e, i) => (
            <Table.Tr key={i}>
              <Table.Td>
                <TextInput
                  aria-label={t('pessoa.campos.email')}
                  placeholder={t('pessoa.campos.email')}
                  type="email"
                  value={e.email}
                  onChange={(ev) => { const v = ev.currentTarget.value; mudar((x) => ({ ...x, emails: trocar(x.emails, i, { email: v }) })); }}
                  data-testid="campo-email"
                />
              </Table.Td>
              <Table.Td w={200}>
                <Select
                  aria-label={t('pessoa.campos.departamento')}
                  placeholder={t('pessoa.campos.departamento')}
                  data={opcoes.departamentos.map((d) => ({ value: String(d.id), label: d.descricao }))}
                  value={e.departamento_id === null ? null : String(e.departamento_id)}
                  onChange={(v) => mudar((x) => ({ ...x, emails: trocar(x.emails, i, { departamento_id: v ? Number(v) : null }) }))}
                  data-testid="campo-departamento"
                />
              </Table.Td>
              <Table.Td>
                <Radio checked={e.principal} onChange={() => mudar((x) => ({ ...x, emails: principal(x.emails, i) }))} label={t('pessoa.campos.principal')} />
              </Table.Td>
              <Table.Td>
                <Switch checked={e.ativo} onChange={(ev) => { const v = ev.currentTarget.checked; mudar((x) => ({ ...x, emails: trocar(x.emails, i, { ativo: v }) })); }} label={t('pessoa.campos.ativo')} />
              </Table.Td>
              <Table.Td>{e.id === undefined && <Remover rotulo={t('pessoa.remover')} onClick={() => mudar((x) => ({ ...x, emails: x.emails.filter((_, k) => k !== i) }))} />}</Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
      <Group>
        <Button variant="light" size="xs" onClick={() => mudar((x) => ({ ...x, emails: [...x.emails, emailVazio()] }))} data-testid="adicionar-email">
          {t('pessoa.adicionarEmail')}
        </Button>
      </Group>
    </Stack>
  );
}

export function AbaEnderecos({ pessoa: p, mudar }: PropsAba) {
  const { t } = useTranslation();
  const set = (i: number, parcial: Partial<EnderecoForm>) => mudar((x) => ({ ...x, enderecos: trocar(x.enderecos, i, parcial) }));
  const buscarCep = async (i: number, cep: string) => {
    const d = cep.replace(/\D/g, '');
    if (d.length !== 8 || p.pais_id !== PAIS_BRASIL) return;
    try {
      const r = await pessoaServidor.consultarCep(d);
      set(i, r);
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t('pessoa.cepNaoEncontrado')));
    }
  };
  return (
    <Stack gap="md">
      {p.enderecos.map((e, i) => (
        <Stack key={i} gap={4} data-testid="linha-endereco" p="xs" style={{ border: '1px solid var(--mantine-color-default-border)', borderRadius: 6 }}>
          <Group justify="space-between">
            <Group>
              <Radio checked={e.principal} onChange={() => mudar((x) => ({ ...x, enderecos: principal(x.enderecos, i) }))} label={t('pessoa.campos.principal')} />
              <Switch checked={e.ativo} onChange={(ev) => set(i, { ativo: ev.currentTarget.checked })} label={t('pessoa.campos.ativo')} />
            </Group>
            {e.id === undefined && <Remover rotulo={t('pessoa.remover')} onClick={() => mudar((x) => ({ ...x, enderecos: x.enderecos.filter((_, k) => k !== i) }))} />}
          </Group>
          <SimpleGrid cols={{ base: 2, sm: 4 }}>
            <TextInput label={t('pessoa.campos.cep')} value={e.cep} onChange={(ev) => set(i, { cep: ev.currentTarget.value })} onBlur={(ev) => void buscarCep(i, ev.currentTarget.value)} data-testid="campo-cep" />
            <TextInput label={t('pessoa.campos.endereco')} value={e.endereco} onChange={(ev) => set(i, { endereco: ev.currentTarget.value })} style={{ gridColumn: 'span 2' }} data-testid="campo-endereco" />
            <TextInput label={t('pessoa.campos.numero')} value={e.numero} onChange={(ev) => set(i, { numero: ev.currentTarget.value })} data-testid="campo-numero" />
            <TextInput label={t('pessoa.campos.complemento')} value={e.complemento} onChange={(ev) => set(i, { complemento: ev.currentTarget.value })} />
            <TextInput label={t('pessoa.campos.bairro')} value={e.bairro} onChange={(ev) => set(i, { bairro: ev.currentTarget.value })} data-testid="campo-bairro" />
            <TextInput label={t('pessoa.campos.cidade')} value={e.cidade} onChange={(ev) => set(i, { cidade: ev.currentTarget.value })} data-testid="campo-cidade" />
            <TextInput label={t('pessoa.campos.uf')} value={e.uf} maxLength={2} onChange={(ev) => set(i, { uf: ev.currentTarget.value.toUpperCase() })} data-testid="campo-uf" />
          </SimpleGrid>
        </Stack>
      ))}
      <Group>
        <Button variant="light" size="xs" onClick={() => mudar((x) => ({ ...x, enderecos: [...x.enderecos, enderecoVazio()] }))} data-testid="adicionar-endereco">
          {t('pessoa.adicionarEndereco')}
        </Button>
      </Group>
    </Stack>
  );
}

export function AbaResponsaveis({ pessoa: p, mudar, opcoes }: PropsAba) {
  const { t } = useTranslation();
  return (
    <Stack gap="sm">
      {p.responsaveis.map((r, i) => (
        <Group key={i} align="flex-end">
          <TextInput label={t('pessoa.campos.nome')} value={r.nome} onChange={(e) => { const v = e.currentTarget.value; mudar((x) => ({ ...x, responsaveis: trocar(x.responsaveis, i, { nome: v }) })); }} style={{ flex: 1 }} />
          <Select
            label={t('pessoa.campos.cargo')}
            data={opcoes.cargos.map((c) => ({ value: String(c.id), label: c.descricao }))}
            value={r.cargo_id === null ? null : String(r.cargo_id)}
            onChange={(v) => mudar((x) => ({ ...x, responsaveis: trocar(x.responsaveis, i, { cargo_id: v ? Number(v) : null }) }))}
          />
          <Remover rotulo={t('pessoa.remover')} onClick={() => mudar((x) => ({ ...x, responsaveis: x.responsaveis.filter((_, k) => k !== i) }))} />
        </Group>
      ))}
      <Group>
        <Button variant="light" size="xs" onClick={() => mudar((x) => ({ ...x, responsaveis: [...x.responsaveis, { nome: '', cargo_id: null }] }))}>
          {t('pessoa.adicionarResponsavel')}
        </Button>
      </Group>
    </Stack>
  );
}

export function AbaRedes({ pessoa: p, mudar, opcoes }: PropsAba) {
  const { t } = useTranslation();
  return (
    <Stack gap="sm">
      {p.redes.map((r, i) => (
        <Group key={i} align="flex-end">
          <Select
            label={t('pessoa.campos.midia')}
            data={opcoes.midias.map((c) => ({ value: String(c.id), label: c.descricao }))}
            value={r.midia_id === null ? null : String(r.midia_id)}
            onChange={(v) => mudar((x) => ({ ...x, redes: trocar(x.redes, i, { midia_id: v ? Number(v) : null }) }))}
          />
          <TextInput label={t('pessoa.campos.link')} value={r.link} onChange={(e) => { const v = e.currentTarget.value; mudar((x) => ({ ...x, redes: trocar(x.redes, i, { link: v }) })); }} style={{ flex: 1 }} />
          <Remover rotulo={t('pessoa.remover')} onClick={() => mudar((x) => ({ ...x, redes: x.redes.filter((_, k) => k !== i) }))} />
        </Group>
      ))}
      <Group>
        <Button variant="light" size="xs" onClick={() => mudar((x) => ({ ...x, redes: [...x.redes, { midia_id: opcoes.midias[0]?.id ?? null, link: '' }] }))}>
          {t('pessoa.adicionarRede')}
        </Button>
      </Group>
    </Stack>
  );
}

export function AbaAnexos({ pessoa: p, mudar, enviar }: PropsAba & { enviar: (f: File) => Promise<{ url: string; id?: number }> }) {
  const { t } = useTranslation();
  const escolher = async (arquivo: File | null) => {
    if (!arquivo) return;
    const marca = { nome: arquivo.name, enviando: true };
    mudar((x) => ({ ...x, anexos: [...x.anexos, marca] }));
    try {
      const r = await enviar(arquivo);
      mudar((x) => ({ ...x, anexos: x.anexos.map((a) => (a === marca ? { nome: arquivo.name, url: r.url, id: r.id } : a)) }));
    } catch (e) {
      aviso.erro(mensagemDeErro(e, t('pessoa.anexoFalhou')));
      mudar((x) => ({ ...x, anexos: x.anexos.filter((a) => a !== marca) }));
    }
  };
  return (
    <Stack gap="sm">
      {p.anexos.length === 0 && <Text c="dimmed">{t('pessoa.semAnexos')}</Text>}
      {p.anexos.map((a, i) => (
        <Group key={i} justify="space-between">
          <Group>
            <Text>{a.nome}</Text>
            {a.enviando && <Badge color="yellow">{t('pessoa.enviando')}</Badge>}
          </Group>
          <Remover rotulo={t('pessoa.remover')} onClick={() => mudar((x) => ({ ...x, anexos: x.anexos.filter((_, k) => k !== i) }))} />
        </Group>
      ))}
      <Group>
        <Button component="label" variant="light" size="xs">
          {t('pessoa.adicionarAnexo')}
          <input type="file" hidden onChange={(e) => void escolher(e.currentTarget.files?.[0] ?? null)} />
        </Button>
      </Group>
    </Stack>
  );
}
