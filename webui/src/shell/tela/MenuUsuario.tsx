// The user menu: identity, personal screens, settings, support tools, logout and exit.
import { Avatar, Group, Menu, Stack, Text, UnstyledButton } from '@mantine/core';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLoja } from '../loja';
import { lojaMarcador, lojaOperador, encerrarSessao } from '../sessao';
import { lojaAcoes, lojaTerminal } from '../servicos';
import { confirmar } from '../confirmacao';
import { janela } from '../janela';
import { logUi } from '../log';
import { useNavegarDoMenu } from './Cabecalho';
import { aviso } from '../avisos';

/** Initials for an avatar without picture: first and last word ("Juliana Costa" → "JC"). */
export function inicial(nome: string | null | undefined): string {
  const palavras = (nome ?? '').trim().split(/\s+/).filter(Boolean);
  if (palavras.length === 0) return '?';
  const ultima = palavras.length > 1 ? palavras[palavras.length - 1].charAt(0) : '';
  return (palavras[0].charAt(0) + ultima).toUpperCase();
}

/** The ERP's level name in the screen's language, when it is one of the usual ones. */
export function nomeDoNivel(t: (chave: string) => string, existe: (chave: string) => boolean, nivel: string): string {
  const chave = `niveis.${nivel.trim().toUpperCase()}`;
  return existe(chave) ? t(chave) : nivel;
}

export function MenuUsuario() {
  const { t, i18n } = useTranslation();
  const marcador = useLoja(lojaMarcador);
  const operador = useLoja(lojaOperador);
  const terminal = useLoja(lojaTerminal);
  const acoes = useLoja(lojaAcoes);
  const ir = useNavegarDoMenu();
  const navegar = useNavigate();
  const nome = marcador?.name || operador?.nome || marcador?.user || '';

  const sairDaConta = async () => {
    if (!(await confirmar({ titulo: t('app.logout.titulo'), descricao: t('app.logout.texto') }))) return;
    await encerrarSessao();
    await navegar({ to: '/login' });
  };
  const encerrarAplicativo = async () => {
    if (!(await confirmar({ titulo: t('app.encerrar.titulo'), descricao: t('app.encerrar.texto'), destrutivo: true }))) return;
    await encerrarSessao();
    await janela.closeApp().catch((e) => logUi.general('menu/sair', e));
  };

  const itens: { chave: string; rotulo: string; acao: () => void; visivel?: boolean; cor?: string }[] = [
    { chave: 'perfil', rotulo: t('menu.perfil'), acao: () => ir('/perfil') },
    { chave: 'minhasVendas', rotulo: t('menu.minhasVendas'), acao: () => ir('/minhas-vendas') },
    { chave: 'agenda', rotulo: t('menu.agenda'), acao: () => ir('/agenda') },
    { chave: 'expediente', rotulo: t('menu.expediente'), acao: () => ir('/expediente') },
    { chave: 'interesses', rotulo: t('menu.interesses'), acao: () => ir('/interesses') },
    { chave: 'notificacoes', rotulo: t('menu.notificacoes'), acao: () => ir('/notificacoes') },
    { chave: 'configuracao', rotulo: t('menu.configuracaoLocal'), acao: () => ir('/configuracao') },
    { chave: 'configuracaoPdv', rotulo: t('menu.configuracaoPdv'), acao: () => ir('/configuracao-pdv') },
    { chave: 'tef', rotulo: t('menu.tefMenu'), acao: () => acoes.abrirMenuTef?.(), visivel: !!terminal?.tefAtivo && !!acoes.abrirMenuTef },
    {
      chave: 'sql',
      rotulo: t('menu.consoleSql'),
      acao: () => (acoes.abrirConsoleSql ? acoes.abrirConsoleSql() : aviso.info(t('dashboard.indisponivel'))),
    },
    { chave: 'logs', rotulo: t('menu.logs'), acao: () => ir('/logs') },
    { chave: 'logout', rotulo: t('menu.logout'), acao: () => void sairDaConta() },
    { chave: 'sair', rotulo: t('menu.sair'), acao: () => void encerrarAplicativo(), cor: 'red' },
  ];

  return (
    <Menu position="bottom-end" shadow="md" width={220}>
      <Menu.Target>
        <UnstyledButton data-testid="menu-usuario">
          <Group gap="xs" wrap="nowrap">
            {/* white disc with the initials in the brand colour over the coloured header */}
            <Avatar src={operador?.avatarUrl || null} radius="xl" variant="white" color="indigo" data-testid="avatar-usuario">
              {inicial(nome)}
            </Avatar>
            <Stack gap={0}>
              <Text size="sm" c="white" fw={600} data-testid="nome-usuario">
                {nome}
              </Text>
              {operador?.nivelNome && (
                <Text size="xs" c="white" opacity={0.8}>
                  {nomeDoNivel(t, (k) => i18n.exists(k), operador.nivelNome)}
                </Text>
              )}
            </Stack>
          </Group>
        </UnstyledButton>
      </Menu.Target>
      <Menu.Dropdown>
        {itens
          .filter((i) => i.visivel !== false)
          .map((i) => (
            <Menu.Item key={i.chave} color={i.cor} onClick={i.acao} data-testid={`menu-${i.chave}`}>
              {i.rotulo}
            </Menu.Item>
          ))}
      </Menu.Dropdown>
    </Menu>
  );
}
