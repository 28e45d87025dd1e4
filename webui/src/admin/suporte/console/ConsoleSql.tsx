// The support SQL console, loaded on first use: a gate that asks the host whether the
// typed text is the support password, then an editor that runs SQL against the local
// database. Everything lives in the dialog: closing it discards the unlocked state.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Badge, Button, Group, Modal, PasswordInput, ScrollArea, Stack, Text, Textarea, Title } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { bancoLocal } from '../../../data';
import { host } from '../../../shell/comandosHost';
import { confirmar } from '../../../shell/confirmacao';
import { dentroDoHost } from '../../../shell/host';
import { logUi, mensagemDeErro } from '../../../shell/log';
import { classificar, textoDetalhado, type Linha } from './comandoSql';
import { GradeSql } from './GradeSql';

function Portao({ aoLiberar }: { aoLiberar: () => void }) {
  const { t } = useTranslation();
  const [senha, setSenha] = useState('');
  const [erro, setErro] = useState(false);
  const [conferindo, setConferindo] = useState(false);

  const entrar = async (e: FormEvent) => {
    e.preventDefault();
    if (conferindo) return;
    setConferindo(true);
    let ok = false;
    try {
      ok = dentroDoHost && (await host.senhaSuporteOk(senha)) === true;
    } catch (falha) {
      void logUi.general('consoleSql', falha);
    }
    setConferindo(false);
    if (ok) aoLiberar();
    else setErro(true);
  };

  return (
    <form onSubmit={(e) => void entrar(e)} data-testid="sql-portao">
      <Stack gap="sm">
        <Text size="sm">{t('consoleSql.acessoRestrito')}</Text>
        <PasswordInput
          placeholder={t('consoleSql.senha')}
          aria-label={t('consoleSql.senha')}
          value={senha}
          onChange={(e) => {
            setSenha(e.currentTarget.value);
            setErro(false);
          }}
          error={erro ? t('consoleSql.senhaIncorreta') : undefined}
          data-autofocus
          data-testid="sql-senha"
        />
        <Group justify="flex-end">
          <Button type="submit" loading={conferindo} data-testid="sql-entrar">
            {t('consoleSql.entrar')}
          </Button>
        </Group>
      </Stack>
    </form>
  );
}

type Resultado =
  | { tipo: 'nada' }
  | { tipo: 'erro'; texto: string }
  | { tipo: 'comando'; linhas: number; id: number }
  | { tipo: 'consulta'; linhas: Linha[] };

function BotaoCopiar({ texto, rotulo, foco }: { texto: string; rotulo: string; foco?: boolean }) {
  const { t } = useTranslation();
  const [copiado, setCopiado] = useState(false);
  const copiar = () =>
    void navigator.clipboard
      ?.writeText(texto)
      .then(() => {
        setCopiado(true);
        setTimeout(() => setCopiado(false), 1500);
      })
      .catch((e) => void logUi.general('consoleSql/copiar', e));
  return (
    <Button size="compact-xs" variant="light" onClick={copiar} data-autofocus={foco || undefined}>
      {copiado ? t('consoleSql.copiado') : rotulo}
    </Button>
  );
}

function DialogoLinha({ linha, aoFechar }: { linha: Linha; aoFechar: () => void }) {
  const { t } = useTranslation();
  return (
    <Modal opened onClose={aoFechar} title={t('consoleSql.linha')} size="lg" data-testid="sql-dialogo-linha">
      <Stack gap="sm">
        <Group justify="flex-end">
          <BotaoCopiar texto={JSON.stringify(linha, null, 2)} rotulo={t('consoleSql.copiarLinha')} foco />
        </Group>
        {Object.entries(linha).map(([campo, v]) => {
          const texto = textoDetalhado(v);
          return (
            <Stack key={campo} gap={2}>
              <Group justify="space-between">
                <Text size="sm" fw={600}>
                  {campo}
                </Text>
                <BotaoCopiar texto={texto} rotulo={t('consoleSql.copiar')} />
              </Group>
              <pre style={{ margin: 0, fontSize: 12, whiteSpace: 'pre-wrap', wordBreak: 'break-all' }}>{texto}</pre>
            </Stack>
          );
        })}
      </Stack>
    </Modal>
  );
}

function Console() {
  const { t } = useTranslation();
  const [sql, setSql] = useState('');
  const [rodando, setRodando] = useState(false);
  const [resultado, setResultado] = useState<Resultado>({ tipo: 'nada' });
  const [linhaAberta, setLinhaAberta] = useState<Linha | undefined>();
  const rodandoRef = useRef(false);
  const editor = useRef<HTMLTextAreaElement | null>(null);
  useEffect(() => editor.current?.focus(), []);

  const executar = async (texto: string) => {
    if (rodandoRef.current) return;
    const comando = texto.trim();
    if (!comando) return setResultado({ tipo: 'erro', texto: t('consoleSql.vazio') });
    if (!dentroDoHost) return setResultado({ tipo: 'erro', texto: t('consoleSql.foraDoHost') });
    const c = classificar(comando);
    rodandoRef.current = true;
    try {
      if (c.destrutivo) {
        const sim = await confirmar({
          titulo: t('consoleSql.confirmarTitulo'),
          descricao: t('consoleSql.confirmarTexto'),
          destrutivo: true,
          conteudo: (
            <Stack gap="xs">
              <pre style={{ margin: 0, fontSize: 12, whiteSpace: 'pre-wrap' }} data-testid="sql-confirmar-comando">
                {comando}
              </pre>
              {c.semWhere && (
                <Text c="red" fw={600} size="sm" data-testid="sql-sem-where">
                  {t('consoleSql.semWhere')}
                </Text>
              )}
            </Stack>
          ),
        });
        if (!sim) return;
      }
      setRodando(true);
      if (c.consulta) setResultado({ tipo: 'consulta', linhas: await bancoLocal.select<Linha>(comando) });
      else {
        const r = await bancoLocal.execute(comando);
        setResultado({ tipo: 'comando', linhas: Number(r?.rowsAffected ?? 0), id: Number(r?.lastInsertId ?? 0) });
      }
    } catch (e) {
      setResultado({ tipo: 'erro', texto: mensagemDeErro(e) });
    } finally {
      rodandoRef.current = false;
      setRodando(false);
    }
  };

  return (
    <Stack gap="sm" data-testid="sql-console">
      <Group gap="xs">
        <Title order={5}>{t('consoleSql.titulo')}</Title>
        <Badge variant="light" tt="none">
          data.db
        </Badge>
        <Badge variant="outline" color="gray" tt="none">
          {t('consoleSql.atalho')}
        </Badge>
      </Group>
      <Textarea
        ref={editor}
        autosize
        minRows={4}
        maxRows={10}
        placeholder="SELECT * FROM pdv;"
        value={sql}
        onChange={(e) => setSql(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void executar(e.currentTarget.value);
          }
        }}
        styles={{ input: { fontFamily: 'ui-monospace, Menlo, monospace' } }}
        data-testid="sql-editor"
      />
      <Group justify="flex-end">
        <Button onClick={() => void executar(sql)} disabled={rodando} data-testid="sql-executar">
          {rodando ? t('consoleSql.executando') : t('consoleSql.executar')}
        </Button>
      </Group>
      <div data-testid="sql-resultado">
        {resultado.tipo === 'nada' && (
          <Text size="sm" c="dimmed">
            {t('consoleSql.dica')}
          </Text>
        )}
        {resultado.tipo === 'erro' && (
          <Text size="sm" c="red" data-testid="sql-erro" style={{ whiteSpace: 'pre-wrap' }}>
            {resultado.texto}
          </Text>
        )}
        {resultado.tipo === 'comando' && (
          <Text size="sm" data-testid="sql-afetadas">
            {t('consoleSql.afetadas', { n: resultado.linhas })}
            {resultado.id > 0 && t('consoleSql.ultimoId', { id: resultado.id })}
          </Text>
        )}
        {resultado.tipo === 'consulta' && resultado.linhas.length === 0 && (
          <Text size="sm" data-testid="sql-sem-linhas">
            {t('consoleSql.semLinhas')}
          </Text>
        )}
        {resultado.tipo === 'consulta' && resultado.linhas.length > 0 && (
          <Stack gap={4}>
            <GradeSql linhas={resultado.linhas} aoAbrir={setLinhaAberta} />
            <Text size="xs" c="dimmed" data-testid="sql-rodape">
              {t('consoleSql.rodape', { n: resultado.linhas.length })}
            </Text>
          </Stack>
        )}
      </div>
      {linhaAberta && <DialogoLinha linha={linhaAberta} aoFechar={() => setLinhaAberta(undefined)} />}
    </Stack>
  );
}

export default function ConsoleSql({ aoFechar }: { aoFechar: () => void }) {
  const { t } = useTranslation();
  const [liberado, setLiberado] = useState(false);
  return (
    <Modal
      opened
      onClose={aoFechar}
      size={liberado ? '90%' : 'sm'}
      title={liberado ? undefined : t('consoleSql.tituloPortao')}
      scrollAreaComponent={ScrollArea.Autosize}
      data-testid="sql-dialogo"
    >
      {liberado ? <Console /> : <Portao aoLiberar={() => setLiberado(true)} />}
    </Modal>
  );
}
