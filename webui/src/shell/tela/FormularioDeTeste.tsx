// A small form screen offered only in serve mode (demo and end-to-end runs): it
// exercises the frame's leave guard, F6 and Enter-as-Tab without any business data.
import { useRef, useState } from 'react';
import { Stack, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useEnterComoTab, useTeclaConcluir } from '../teclado';
import { aviso } from '../avisos';
import { AppScreen, useGuardaDeSaida } from './AppScreen';

function Conteudo() {
  const { t } = useTranslation();
  const [a, setA] = useState('');
  const [b, setB] = useState('');
  const form = useRef<HTMLFormElement>(null);
  useGuardaDeSaida(a !== '' || b !== '');
  useEnterComoTab(form);
  useTeclaConcluir(() => {
    aviso.sucesso(t('app.teste.concluido', { texto: [a, b].filter(Boolean).join(' / ') }));
    setA('');
    setB('');
  });
  return (
    <form ref={form} onSubmit={(e) => e.preventDefault()}>
      <Stack maw={420}>
        <TextInput label={t('app.teste.campo')} value={a} onChange={(e) => setA(e.currentTarget.value)} data-testid="campo-a" autoFocus />
        <TextInput label={t('app.teste.campo')} value={b} onChange={(e) => setB(e.currentTarget.value)} data-testid="campo-b" />
      </Stack>
    </form>
  );
}

export default function FormularioDeTeste() {
  const { t } = useTranslation();
  return (
    <AppScreen titulo={t('app.teste.titulo')}>
      <Conteudo />
    </AppScreen>
  );
}
