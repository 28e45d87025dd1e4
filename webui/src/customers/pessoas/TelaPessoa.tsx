// The customer form (/pessoas/$id; "novo" for a new one): the record's tabs, the checks
// on save (the first failing one selects its tab), the duplicate-document choice, the
// credit limit, notes, history and audit log. CONSUMIDOR (id 1) is only shown.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Alert, Button, Group, Kbd, Loader, Stack, Tabs, Text } from '@mantine/core';
import { useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { desembrulhar, enviarArquivo } from '../../api';
import {
  CONSUMIDOR_ID,
  duplicatas,
  normalizarPessoa,
  pessoaVazia,
  textoDuplicatas,
  validarPessoa,
  type AbaPessoa,
  type FalhaDoFormulario,
  type PessoaForm,
} from '../../domain/pessoas';
import { AppScreen, useGuardaDeSaida, useVoltarPadrao } from '../../shell/tela/AppScreen';
import { aviso } from '../../shell/avisos';
import { mensagemDeErro } from '../../shell/log';
import { useTeclaConcluir } from '../../shell/teclado';
import { AbaAnexos, AbaContatos, AbaDados, AbaEnderecos, AbaRedes, AbaResponsaveis } from './abasCadastro';
import { AbaHistorico, AbaLog, AbaObservacoes } from './abasHistorico';
import { CartaoPerfil } from './CartaoPerfil';
import { DialogoDuplicados, DialogoLimite } from './dialogos';
import { rascunhoDeCliente } from './rascunho';
import { DocumentoJaCadastrado, guardarLocalmente, pessoaServidor, type Cadastro, type Opcoes } from './servidor';

const OPCOES_VAZIAS: Opcoes = { departamentos: [], cargos: [], midias: [], paises: [{ id: 1058, nome: 'BRASIL', ddi: '55' }] };

/** The text of a refusal, with the duplicates spelled out. */
export function textoDaFalha(f: FalhaDoFormulario, p: PessoaForm, t: (k: string, o?: Record<string, unknown>) => string): string {
  if (f.chave === 'duplicata')
    return t('pessoa.validacao.duplicata', { itens: textoDuplicatas(duplicatas(p), (tipo) => t(`pessoa.validacao.prefixo.${tipo}`)) });
  return t(`pessoa.validacao.${f.chave}`, f.valores);
}

export default function TelaPessoa() {
  const { t } = useTranslation();
  const navegar = useNavigate();
  const voltar = useVoltarPadrao();
  const { id: param } = useParams({ strict: false }) as { id?: string };
  const busca = useSearch({ strict: false }) as { historico?: true };
  const id = param && /^\d+$/.test(param) && param !== '0' ? Number(param) : null;
  const consumidor = id === CONSUMIDOR_ID;
  const [pessoa, setPessoa] = useState<PessoaForm | null>(null);
  const [erroCarga, setErroCarga] = useState<string | null>(null);
  const [opcoes, setOpcoes] = useState<Opcoes>(OPCOES_VAZIAS);
  const abaInicial: AbaPessoa = busca.historico && id ? 'historico' : 'dados';
  const [aba, setAba] = useState<AbaPessoa>(abaInicial);
  // Another customer (or a new one) starts again on its first tab.
  useEffect(() => setAba(abaInicial), [id, abaInicial]);
  const [falha, setFalha] = useState<string | null>(null);
  const [sujo, setSujo] = useState(false);
  const [salvando, setSalvando] = useState(false);
  const [duplicados, setDuplicados] = useState<{ cadastros: Cadastro[]; aoSalvar: boolean } | null>(null);
  const [limite, setLimite] = useState(false);
  const [versao, setVersao] = useState(0);
  // Whether the operator already chose to keep a document other registrations hold.
  const permitirDuplicado = useRef(false);
  const originais = useRef(new Map<number, string>());
  const rascunho = useRef(id === null ? rascunhoDeCliente.tomar() : null);

  useEffect(() => {
    void pessoaServidor.opcoes().then(setOpcoes, () => undefined);
  }, []);

  useEffect(() => {
    let vivo = true;
    setErroCarga(null);
    setFalha(null);
    permitirDuplicado.current = false;
    if (id === null) {
      setPessoa({ ...pessoaVazia(), fones: [], ...(rascunho.current?.dados ?? {}) });
      originais.current = new Map();
      return;
    }
    setPessoa(null);
    pessoaServidor.ler(id).then(
      (p) => {
        if (!vivo) return;
        originais.current = new Map(p.fones.filter((f) => f.id !== undefined).map((f) => [f.id!, f.fone]));
        setPessoa(p);
        setSujo(false);
      },
      (e) => vivo && setErroCarga(mensagemDeErro(e, t('pessoa.erroCarregar'))),
    );
    return () => {
      vivo = false;
    };
  }, [id, versao, t]);

  useGuardaDeSaida(sujo && !consumidor);

  const mudar = useCallback((f: (p: PessoaForm) => PessoaForm) => {
    setPessoa((p) => (p ? f(p) : p));
    setSujo(true);
    setFalha(null);
  }, []);

  const consultarDocumento = useCallback(
    async (doc: string) => {
      try {
        const r = await pessoaServidor.consultarDocumento(doc, id ?? undefined);
        if (r.dados)
          mudar((p) => ({
            ...p,
            nome: p.nome.trim() ? p.nome : String(r.dados!.nome ?? ''),
            fantasia: p.fantasia.trim() ? p.fantasia : String(r.dados!.fantasia ?? ''),
            enderecos:
              p.enderecos.length || !r.dados!.cep
                ? p.enderecos
                : [{ cep: String(r.dados!.cep), endereco: String(r.dados!.endereco ?? ''), numero: String(r.dados!.numero ?? ''), complemento: '', bairro: String(r.dados!.bairro ?? ''), cidade: String(r.dados!.cidade ?? ''), uf: String(r.dados!.uf ?? ''), ibge: String(r.dados!.ibge ?? ''), principal: true, ativo: true }],
          }));
        if (r.cadastros.length && !permitirDuplicado.current) setDuplicados({ cadastros: r.cadastros, aoSalvar: false });
      } catch (e) {
        aviso.erro(mensagemDeErro(e, t('pessoa.erroDocumento')));
      }
    },
    [id, mudar, t],
  );

  const salvar = useCallback(
    async (forcar = false) => {
      if (!pessoa || consumidor || salvando) return;
      const p = normalizarPessoa(pessoa);
      setPessoa(p);
      const novos = (f: { id?: number; fone: string }) => f.id === undefined || originais.current.get(f.id) !== f.fone;
      const r = validarPessoa(p, novos);
      if (r) {
        setAba(r.aba);
        const texto = textoDaFalha(r, p, t);
        setFalha(texto);
        aviso.erro(texto);
        return;
      }
      setSalvando(true);
      try {
        const salvo = await pessoaServidor.salvar(p, forcar || permitirDuplicado.current);
        setSujo(false);
        setFalha(null);
        aviso.sucesso(t('pessoa.salvo'));
        const destino = rascunho.current?.aoSalvar;
        if (id === null) {
          // The new customer is usable at once on this terminal, even offline.
          await guardarLocalmente(salvo).catch(() => undefined);
          if (destino) {
            // Opened from the sale: the customer goes on it and the sale comes back.
            rascunho.current = null;
            destino(salvo);
            voltar();
            return;
          }
          void navegar({ to: '/pessoas/$id', params: { id: String(salvo.id) }, replace: true } as never);
        } else {
          originais.current = new Map(salvo.fones.filter((f) => f.id !== undefined).map((f) => [f.id!, f.fone]));
          setPessoa(salvo);
        }
      } catch (e) {
        if (e instanceof DocumentoJaCadastrado) setDuplicados({ cadastros: e.cadastros, aoSalvar: true });
        else {
          const texto = mensagemDeErro(e, t('pessoa.erroSalvar'));
          setFalha(texto);
          aviso.erro(texto);
        }
      } finally {
        setSalvando(false);
      }
    },
    [pessoa, consumidor, salvando, id, navegar, voltar, t],
  );

  useTeclaConcluir(() => void salvar(), { ativo: !!pessoa && !consumidor && !duplicados && !limite });

  const aoEscolherDuplicado = (r: number | 'novo' | null) => {
    const aoSalvar = duplicados?.aoSalvar;
    setDuplicados(null);
    if (r === null) return;
    if (r === 'novo') {
      permitirDuplicado.current = true;
      if (aoSalvar) void salvar(true);
      return;
    }
    setSujo(false);
    void navegar({ to: '/pessoas/$id', params: { id: String(r) } } as never);
  };

  const enviarAnexo = async (f: File) => {
    const r = desembrulhar(await enviarArquivo(f, f.name, 'images'));
    return { url: r.url, id: r.id };
  };

  const abas = useMemo(() => {
    const lista: AbaPessoa[] = ['dados', 'contatos', 'enderecos', 'responsaveis', 'redes', 'anexos'];
    if (id !== null) lista.push('observacoes', 'historico', 'log');
    return lista;
  }, [id]);

  const titulo = id === null ? t('app.titulos.pessoaNova') : t('app.titulos.pessoaCadastro');
  if (erroCarga)
    return (
      <AppScreen titulo={titulo}>
        <Alert color="red" data-testid="erro-carga">
          {erroCarga}
        </Alert>
        <Group mt="md">
          <Button onClick={() => setVersao((v) => v + 1)}>{t('pessoa.tentarDeNovo')}</Button>
        </Group>
      </AppScreen>
    );
  if (!pessoa)
    return (
      <AppScreen titulo={titulo}>
        <Loader />
      </AppScreen>
    );
  const props = { pessoa, mudar, opcoes };
  const editavel = (conteudo: React.ReactNode) => (
    <fieldset disabled={consumidor} style={{ border: 0, padding: 0, margin: 0, minWidth: 0 }}>
      {conteudo}
    </fieldset>
  );
  return (
    <AppScreen titulo={titulo} subtitulo={id !== null ? `#${id} ${pessoa.nome}` : undefined}>
      <Stack data-testid="tela-pessoa" data-id={id ?? ''}>
        {consumidor && (
          <Alert color="blue" data-testid="aviso-consumidor">
            {t('pessoa.consumidor')}
          </Alert>
        )}
        {falha && (
          <Alert color="red" data-testid="erro-formulario">
            {falha}
          </Alert>
        )}
        <Tabs value={aba} onChange={(v) => v && setAba(v as AbaPessoa)} keepMounted={false}>
          <Tabs.List>
            {abas.map((a) => (
              <Tabs.Tab key={a} value={a} data-testid={`aba-pessoa-${a}`}>
                {t(`pessoa.abas.${a}`)}
              </Tabs.Tab>
            ))}
          </Tabs.List>
          <Tabs.Panel value="dados" pt="md">
            {editavel(
              <AbaDados
                {...props}
                aoConsultarDocumento={(d) => void consultarDocumento(d)}
                acoes={
                  id !== null && !consumidor ? (
                    <Group justify="space-between">
                      <CartaoPerfil id={id} versao={versao} />
                      <Button variant="light" onClick={() => setLimite(true)} data-testid="abrir-limite">
                        {t('pessoa.limite.titulo')}
                      </Button>
                    </Group>
                  ) : null
                }
              />,
            )}
          </Tabs.Panel>
          <Tabs.Panel value="contatos" pt="md">
            {editavel(<AbaContatos {...props} originais={originais.current} />)}
          </Tabs.Panel>
          <Tabs.Panel value="enderecos" pt="md">
            {editavel(<AbaEnderecos {...props} />)}
          </Tabs.Panel>
          <Tabs.Panel value="responsaveis" pt="md">
            {editavel(<AbaResponsaveis {...props} />)}
          </Tabs.Panel>
          <Tabs.Panel value="redes" pt="md">
            {editavel(<AbaRedes {...props} />)}
          </Tabs.Panel>
          <Tabs.Panel value="anexos" pt="md">
            {editavel(<AbaAnexos {...props} enviar={enviarAnexo} />)}
          </Tabs.Panel>
          {id !== null && (
            <>
              <Tabs.Panel value="observacoes" pt="md">
                <AbaObservacoes id={id} somenteLeitura={consumidor} />
              </Tabs.Panel>
              <Tabs.Panel value="historico" pt="md">
                <AbaHistorico id={id} />
              </Tabs.Panel>
              <Tabs.Panel value="log" pt="md">
                <AbaLog id={id} />
              </Tabs.Panel>
            </>
          )}
        </Tabs>
        {!consumidor && (
          <Group justify="flex-end">
            <Button variant="default" onClick={voltar}>
              {t('pessoa.cancelar')}
            </Button>
            <Button onClick={() => void salvar()} loading={salvando} rightSection={<Kbd size="xs">F6</Kbd>} data-testid="pessoa-salvar">
              {t('pessoa.salvar')}
            </Button>
          </Group>
        )}
        {sujo && !consumidor && (
          <Text size="xs" c="dimmed">
            {t('pessoa.naoSalvo')}
          </Text>
        )}
      </Stack>
      {duplicados && <DialogoDuplicados cadastros={duplicados.cadastros} novo={id === null} onFim={aoEscolherDuplicado} />}
      {limite && id !== null && (
        <DialogoLimite
          id={id}
          onFim={(mudou) => {
            setLimite(false);
            if (mudou) setVersao((v) => (sujo ? v : v + 1));
          }}
        />
      )}
    </AppScreen>
  );
}
