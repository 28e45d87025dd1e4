// The reference prompt, mounted once at the root: sale screens ask it for the reference
// of products that require one.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Group, Kbd, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { t as traduzir } from '../../i18n';
import { veioDoLeitor } from './deteccao';

export type ProdutoComReferencia = { produto_id: number; descricao: string };
type Pedir = (produto: ProdutoComReferencia, atual?: string) => Promise<string | undefined>;

const Contexto = createContext<Pedir | null>(null);
let proximoId = 1;

type Aberto = { id: number; produto: ProdutoComReferencia; atual: string; responder: (v: string | undefined) => void };

export function ReferenciaProvider({ children }: { children: ReactNode }) {
  const [aberto, setAberto] = useState<Aberto | null>(null);
  const abertoRef = useRef<Aberto | null>(null);
  abertoRef.current = aberto;

  const pedir = useCallback<Pedir>((produto, atual) => {
    abertoRef.current?.responder(undefined);
    return new Promise((resolve) => {
      let feito = false;
      const novo: Aberto = {
        id: proximoId++,
        produto,
        atual: atual ?? '',
        responder: (v) => {
          if (feito) return;
          feito = true;
          setAberto((a) => (a === novo ? null : a));
          resolve(v);
        },
      };
      abertoRef.current = novo;
      setAberto(novo);
    });
  }, []);

  return (
    <Contexto.Provider value={pedir}>
      {children}
      {aberto && <Dialogo key={aberto.id} aberto={aberto} />}
    </Contexto.Provider>
  );
}

function Dialogo({ aberto }: { aberto: Aberto }) {
  const { t } = useTranslation();
  const [texto, setTexto] = useState(aberto.atual);
  const [erro, setErro] = useState<string | null>(null);
  const tempos = useRef<number[]>([]);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const el = input.current;
    if (!el) return;
    el.focus();
    el.select();
  }, []);

  const lancar = () => {
    const limpo = texto.trim();
    if (!limpo) {
      setErro(t('referencia.obrigatoria'));
      return;
    }
    if (veioDoLeitor(limpo, tempos.current)) {
      setErro(t('referencia.codigoDeBarras'));
      setTexto('');
      tempos.current = [];
      return;
    }
    aberto.responder(limpo);
  };

  return (
    <Modal opened onClose={() => aberto.responder(undefined)} title={<Text fw={700}>{t('referencia.titulo')}</Text>} centered zIndex={350}>
      <Stack>
        <Text size="sm" c="dimmed">
          {aberto.produto.produto_id} · {aberto.produto.descricao}
        </Text>
        <TextInput
          ref={input}
          value={texto}
          placeholder={t('referencia.placeholder')}
          error={erro}
          data-testid="referencia-input"
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              lancar();
              return;
            }
            if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) tempos.current.push(performance.now());
          }}
          onChange={(e) => {
            const v = e.currentTarget.value;
            setTexto(v);
            setErro(null);
            if (v === '') tempos.current = [];
          }}
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={() => aberto.responder(undefined)} rightSection={<Kbd size="xs">Esc</Kbd>}>
            {t('actions.cancelar')}
          </Button>
          <Button onClick={lancar} rightSection={<Kbd size="xs">Enter</Kbd>}>
            {t('actions.lancar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** Asks the reference of a product; answers the typed text or nothing. */
export function useReferencia(): Pedir {
  const pedir = useContext(Contexto);
  if (!pedir) throw new Error(traduzir('referencia.foraDoProvider'));
  return pedir;
}
