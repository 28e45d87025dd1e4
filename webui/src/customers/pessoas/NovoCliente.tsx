// Quick registration ("Novo cliente") used from the sale: phone, name, sex and, when the
// operator wants it, the document; then the customer is created (and written to the local
// tables at once) or the full form opens prefilled. Mounted at the root and opened
// through `novoClienteRapido`.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Button, Group, Kbd, Modal, Progress, Stack, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { cpfValido, somenteDigitos } from '../../domain/documentos';
import { foneVazio, PAIS_BRASIL, PAIS_PARAGUAI, pessoaVazia, temSobrenome, type PessoaForm } from '../../domain/pessoas';
import { validarTelefone } from '../../domain/telefones';
import { criarLoja, useLoja } from '../../shell/loja';
import { mensagemDeErro } from '../../shell/log';
import { montarNaRaiz } from '../../shell/servicos';
import { DialogoDuplicados } from './dialogos';
import { rascunhoDeCliente } from './rascunho';
import { DocumentoJaCadastrado, guardarLocalmente, pessoaServidor, type Cadastro, type PessoaDoServidor } from './servidor';

export type ResultadoNovoCliente = { id: number; nome: string; documento: string } | null;
export interface OpcoesNovoCliente {
  paraguai?: boolean;
  /** What the operator had typed in the chooser: digits go to the phone, text to the name. */
  inicial?: string;
  /** Opens the full form (prefilled); `aoSalvar` must be called with the saved customer. */
  abrirFormulario: () => void;
}

type Estado = { opcoes: OpcoesNovoCliente; fim: (r: ResultadoNovoCliente) => void } | null;
const loja = criarLoja<Estado>(null);

/** Opens the quick registration; answers the customer created (or chosen), or null. */
export function novoClienteRapido(opcoes: OpcoesNovoCliente): Promise<ResultadoNovoCliente> {
  return new Promise((fim) => loja.definir({ opcoes, fim }));
}

const TOTAL = 4;

/** The customer the wizard sends: the typed answers over an empty record. */
export function pessoaDoAssistente(r: { fone: string; nome: string; sexo: 'M' | 'F' | null; documento: string }, paraguai: boolean): PessoaForm {
  return {
    ...pessoaVazia(),
    pais_id: paraguai ? PAIS_PARAGUAI : PAIS_BRASIL,
    nome: r.nome.trim().replace(/\s+/g, ' '),
    sexo: r.sexo,
    cpf_cnpj: somenteDigitos(r.documento),
    fones: [{ ...foneVazio(paraguai ? '595' : '55'), fone: somenteDigitos(r.fone), principal: true }],
  };
}

function Assistente({ opcoes, fim, esconder }: { opcoes: OpcoesNovoCliente; fim: (r: ResultadoNovoCliente) => void; esconder: () => void }) {
  const { t } = useTranslation();
  const paraguai = !!opcoes.paraguai;
  const inicial = (opcoes.inicial ?? '').trim();
  const soDigitos = !!inicial && !/[^\d\s()+\-.]/.test(inicial);
  const [etapa, setEtapa] = useState(1);
  const [fone, setFone] = useState(soDigitos ? inicial : '');
  const [nome, setNome] = useState(soDigitos ? '' : inicial);
  const [sexo, setSexo] = useState<'M' | 'F' | null>(null);
  const [informar, setInformar] = useState(false);
  const [documento, setDocumento] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [duplicados, setDuplicados] = useState<Cadastro[] | null>(null);
  const campo = useRef<HTMLInputElement | null>(null);
  const nomeDoc = paraguai ? 'CI' : 'CPF';

  const respostas = () => pessoaDoAssistente({ fone, nome, sexo, documento: informar ? documento : '' }, paraguai);
  const concluir = (p: PessoaDoServidor | { id: number; nome: string; cpf_cnpj: string | null }) =>
    fim({ id: Number(p.id), nome: p.nome, documento: p.cpf_cnpj ?? '' });

  const criar = async (forcar = false) => {
    setOcupado(true);
    setErro(null);
    try {
      const salvo = await pessoaServidor.salvar(respostas(), forcar);
      // Usable on the sale (and in local searches) before the next download brings it.
      await guardarLocalmente(salvo).catch(() => undefined);
      concluir(salvo);
    } catch (e) {
      if (e instanceof DocumentoJaCadastrado) setDuplicados(e.cadastros);
      else setErro(mensagemDeErro(e, t('novoCliente.erroCriar')));
    } finally {
      setOcupado(false);
    }
  };

  const avancar = () => {
    setErro(null);
    if (etapa === 1) {
      if (!somenteDigitos(fone)) return setErro(t('novoCliente.foneObrigatorio'));
      const e = validarTelefone(fone, paraguai ? '595' : '55');
      if (e) return setErro(t(`telefone.${e}`));
    }
    if (etapa === 2 && !temSobrenome(nome)) return setErro(t('novoCliente.nomeSobrenome'));
    if (etapa === 4) {
      if (!informar) return void criar();
      const d = somenteDigitos(documento);
      if (paraguai ? d.length < 5 : !cpfValido(d)) return setErro(t('novoCliente.documentoInvalido', { documento: nomeDoc }));
      return void criar();
    }
    setEtapa((n) => n + 1);
    setTimeout(() => campo.current?.focus(), 0);
  };
  const escolherSexo = (s: 'M' | 'F' | null) => {
    setSexo(s);
    setEtapa(4);
  };
  const abrirFormulario = () => {
    const p = respostas();
    rascunhoDeCliente.definir({ dados: { ...p, fones: somenteDigitos(fone) ? p.fones : [] }, aoSalvar: (salvo) => concluir(salvo) });
    esconder();
    opcoes.abrirFormulario();
  };
  // Single-letter answers of the sex and document questions.
  const letras = useRef<(k: string) => boolean>(() => false);
  letras.current = (k) => {
    if (ocupado || duplicados) return false;
    if (etapa === 3 && (k === 'm' || k === 'f' || k === 'n')) escolherSexo(k === 'n' ? null : (k.toUpperCase() as 'M' | 'F'));
    else if (etapa === 4 && !informar && k === 'n') void criar();
    else if (etapa === 4 && !informar && k === 's') {
      setInformar(true);
      setTimeout(() => campo.current?.focus(), 0);
    } else return false;
    return true;
  };
  useEffect(() => {
    const ouvir = (e: globalThis.KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || (e.target as HTMLElement | null)?.tagName === 'INPUT') return;
      if (letras.current(e.key.toLowerCase())) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, []);

  const tecla = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      avancar();
    }
  };

  return (
    <Modal opened onClose={() => fim(null)} title={t('novoCliente.titulo')} centered>
      <Stack data-testid="novo-cliente" data-etapa={etapa}>
        <Text size="xs" c="dimmed" data-testid="novo-cliente-etapa">
          {t('novoCliente.etapa', { atual: etapa, total: TOTAL })}
        </Text>
        <Progress value={(etapa / TOTAL) * 100} size="xs" />
        {etapa === 1 && (
          <TextInput ref={campo} label={t('novoCliente.perguntaFone')} value={fone} onChange={(e) => setFone(e.currentTarget.value)} onKeyDown={tecla} data-autofocus inputMode="tel" data-testid="novo-cliente-fone" />
        )}
        {etapa === 2 && <TextInput ref={campo} label={t('novoCliente.perguntaNome')} value={nome} onChange={(e) => setNome(e.currentTarget.value)} onKeyDown={tecla} data-autofocus data-testid="novo-cliente-nome" />}
        {etapa === 3 && (
          <Stack gap="xs">
            <Text size="sm">{t('novoCliente.perguntaSexo')}</Text>
            <Group grow>
              <Button variant={sexo === 'M' ? 'filled' : 'light'} onClick={() => escolherSexo('M')} data-autofocus rightSection={<Kbd size="xs">M</Kbd>} data-testid="novo-cliente-sexo-M">
                {t('novoCliente.masculino')}
              </Button>
              <Button variant={sexo === 'F' ? 'filled' : 'light'} onClick={() => escolherSexo('F')} rightSection={<Kbd size="xs">F</Kbd>} data-testid="novo-cliente-sexo-F">
                {t('novoCliente.feminino')}
              </Button>
              <Button variant="default" onClick={() => escolherSexo(null)} rightSection={<Kbd size="xs">N</Kbd>} data-testid="novo-cliente-sexo-N">
                {t('novoCliente.naoInformar')}
              </Button>
            </Group>
          </Stack>
        )}
        {etapa === 4 && !informar && (
          <Stack gap="xs">
            <Text size="sm">{t('novoCliente.perguntaDocumento', { documento: nomeDoc })}</Text>
            <Text size="xs" c="dimmed">
              {t('novoCliente.semDocumento')}
            </Text>
            <Group grow>
              <Button onClick={() => void criar()} loading={ocupado} data-autofocus rightSection={<Kbd size="xs">N</Kbd>} data-testid="novo-cliente-nao">
                {t('novoCliente.nao')}
              </Button>
              <Button
                variant="light"
                onClick={() => {
                  setInformar(true);
                  setTimeout(() => campo.current?.focus(), 0);
                }}
                rightSection={<Kbd size="xs">S</Kbd>}
                data-testid="novo-cliente-sim"
              >
                {t('novoCliente.sim')}
              </Button>
            </Group>
          </Stack>
        )}
        {etapa === 4 && informar && (
          <TextInput ref={campo} label={nomeDoc} value={documento} onChange={(e) => setDocumento(e.currentTarget.value)} onKeyDown={tecla} data-autofocus data-testid="novo-cliente-documento" />
        )}
        {erro && (
          <Text c="red" size="sm" data-testid="novo-cliente-erro">
            {erro}
          </Text>
        )}
        <Group justify="space-between">
          <Button variant="subtle" size="xs" onClick={abrirFormulario} data-testid="novo-cliente-completo">
            {t('novoCliente.completo')}
          </Button>
          <Group gap="xs">
            {etapa > 1 && (
              <Button variant="default" onClick={() => setEtapa((n) => n - 1)} disabled={ocupado}>
                {t('novoCliente.voltar')}
              </Button>
            )}
            {(etapa <= 2 || (etapa === 4 && informar)) && (
              <Button onClick={avancar} loading={ocupado} rightSection={<Kbd size="xs">Enter</Kbd>} data-testid="novo-cliente-avancar">
                {etapa === 4 ? t('novoCliente.cadastrar') : t('novoCliente.avancar')}
              </Button>
            )}
          </Group>
        </Group>
      </Stack>
      {duplicados && (
        <DialogoDuplicados
          cadastros={duplicados}
          novo
          onFim={(r) => {
            setDuplicados(null);
            if (r === 'novo') void criar(true);
            else if (r !== null) {
              const c = duplicados.find((x) => x.id === r)!;
              concluir({ id: c.id, nome: c.nome, cpf_cnpj: c.cpf_cnpj });
            }
          }}
        />
      )}
    </Modal>
  );
}

function HostNovoCliente() {
  const estado = useLoja(loja);
  if (!estado) return null;
  const fim = (r: ResultadoNovoCliente) => {
    loja.definir(null);
    estado.fim(r);
  };
  // The full form answers later, through the draft's `aoSalvar`.
  return <Assistente opcoes={estado.opcoes} fim={fim} esconder={() => loja.definir(null)} />;
}

montarNaRaiz('novoCliente', HostNovoCliente);
