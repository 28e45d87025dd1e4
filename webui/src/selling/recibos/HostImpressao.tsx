// Printing dialogs: the DAV choice (thermal or A4, with the remembered options), the
// "Montando o DAV…" overlay, the PDF preview and the exchange-receipt count. Asked
// from anywhere with promises; shown by `HostImpressao`, mounted once at the root.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, Checkbox, Group, Kbd, Loader, Modal, NumberInput, Overlay, SegmentedControl, Select, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { criarLoja, useLoja } from '../../shell/loja';

export type EscolhaDav = {
  formato: 'cupom' | 'a4';
  impressoraA4: string;
  segundaVia: boolean;
  acao: 'imprimir' | 'visualizar';
};

type PedidoDav = {
  id: number;
  inicial: EscolhaDav;
  impressoras: () => Promise<string[]>;
  /** Whether one copy fits in half a page (measured on demand for A4). */
  meiaFolha?: () => Promise<boolean | null>;
  responder: (e: EscolhaDav | null) => void;
};
type PedidoPdf = { id: number; titulo: string; url: string; responder: (imprimir: boolean) => void };
type PedidoQuantidade = { id: number; titulo: string; descricao?: string; minimo: number; maximo: number; inicial: number; responder: (n: number | null) => void };

type Estado = { dav?: PedidoDav; pdf?: PedidoPdf; quantidade?: PedidoQuantidade; montando: number };
const loja = criarLoja<Estado>({ montando: 0 });
let proximo = 1;

/** Opens the DAV dialog; resolves with the choice, or null when cancelled. */
export function pedirEscolhaDav(p: Omit<PedidoDav, 'id' | 'responder'>): Promise<EscolhaDav | null> {
  return new Promise((resolve) => {
    const id = proximo++;
    let feito = false;
    const responder = (e: EscolhaDav | null) => {
      if (feito) return;
      feito = true;
      loja.definir((s) => ({ ...s, dav: s.dav?.id === id ? undefined : s.dav }));
      resolve(e);
    };
    loja.definir((s) => ({ ...s, dav: { ...p, id, responder } }));
  });
}

/** Shows a PDF; resolves true when the operator asks to print it. */
export function mostrarPdf(bytes: Uint8Array, titulo: string): Promise<boolean> {
  return new Promise((resolve) => {
    const id = proximo++;
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
    let feito = false;
    const responder = (imprimir: boolean) => {
      if (feito) return;
      feito = true;
      URL.revokeObjectURL(url);
      loja.definir((s) => ({ ...s, pdf: s.pdf?.id === id ? undefined : s.pdf }));
      resolve(imprimir);
    };
    loja.definir((s) => ({ ...s, pdf: { id, titulo, url, responder } }));
  });
}

/** Asks a number in a range (exchange receipts: 0 to 20); null when cancelled. */
export function pedirQuantidade(p: Omit<PedidoQuantidade, 'id' | 'responder'>): Promise<number | null> {
  return new Promise((resolve) => {
    const id = proximo++;
    let feito = false;
    const responder = (n: number | null) => {
      if (feito) return;
      feito = true;
      loja.definir((s) => ({ ...s, quantidade: s.quantidade?.id === id ? undefined : s.quantidade }));
      resolve(n);
    };
    loja.definir((s) => ({ ...s, quantidade: { ...p, id, responder } }));
  });
}

/** Runs `f` with the "Montando o DAV…" overlay shown. */
export async function comMontagem<T>(f: () => Promise<T>): Promise<T> {
  loja.definir((s) => ({ ...s, montando: s.montando + 1 }));
  try {
    return await f();
  } finally {
    loja.definir((s) => ({ ...s, montando: Math.max(0, s.montando - 1) }));
  }
}

export type PropsDialogoDav = {
  inicial: EscolhaDav;
  impressoras: string[];
  carregando?: boolean;
  meiaFolha?: boolean | null;
  onConfirmar: (e: EscolhaDav) => void;
  onCancelar: () => void;
};

/** The DAV dialog itself (also usable on its own). Keys: 1 thermal, 2 A4, F6 confirms. */
export function DialogoImpressaoDav({ inicial, impressoras, carregando, meiaFolha, onConfirmar, onCancelar }: PropsDialogoDav) {
  const { t } = useTranslation();
  const [escolha, setEscolha] = useState<EscolhaDav>(inicial);
  const a4SemImpressora = escolha.formato === 'a4' && !escolha.impressoraA4.trim();
  const ref = useRef({ escolha, a4SemImpressora, onConfirmar });
  ref.current = { escolha, a4SemImpressora, onConfirmar };

  const opcoes = useMemo(() => {
    const lista = [...impressoras];
    if (inicial.impressoraA4 && !lista.includes(inicial.impressoraA4)) lista.unshift(inicial.impressoraA4);
    return [{ value: '', label: t('davImpressao.nenhuma') }, ...lista.map((n) => ({ value: n, label: n }))];
  }, [impressoras, inicial.impressoraA4, t]);

  useEffect(() => {
    const ouvir = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const alvo = e.target as HTMLElement | null;
      const digitando = alvo?.tagName === 'INPUT' && (alvo as HTMLInputElement).type !== 'checkbox';
      if (e.key === 'F6') {
        e.preventDefault();
        e.stopPropagation();
        if (!ref.current.a4SemImpressora) ref.current.onConfirmar(ref.current.escolha);
      } else if (!digitando && (e.key === '1' || e.key === '2')) {
        e.preventDefault();
        setEscolha((s) => ({ ...s, formato: e.key === '1' ? 'cupom' : 'a4' }));
      }
    };
    document.addEventListener('keydown', ouvir, true);
    return () => document.removeEventListener('keydown', ouvir, true);
  }, []);

  return (
    <Modal opened onClose={onCancelar} centered zIndex={400} title={<Text fw={700}>{t('davImpressao.titulo')}</Text>} data-testid="dialogo-dav">
      <Stack>
        <Text size="sm" c="dimmed">
          {t('davImpressao.descricao')}
        </Text>
        <SegmentedControl
          fullWidth
          value={escolha.formato}
          onChange={(v) => setEscolha((s) => ({ ...s, formato: v === 'a4' ? 'a4' : 'cupom' }))}
          data={[
            { value: 'cupom', label: `${t('davImpressao.termica')} (1)` },
            { value: 'a4', label: `${t('davImpressao.a4')} (2)` },
          ]}
        />
        {escolha.formato === 'a4' && (
          <>
            <Select
              label={t('davImpressao.impressoraA4')}
              data={opcoes}
              value={escolha.impressoraA4}
              onChange={(v) => setEscolha((s) => ({ ...s, impressoraA4: v ?? '' }))}
              allowDeselect={false}
              disabled={carregando}
              error={a4SemImpressora && escolha.acao === 'imprimir' ? t('impressao.escolhaA4') : undefined}
              data-testid="dav-impressora-a4"
            />
            <Checkbox
              label={t('davImpressao.segundaVia')}
              checked={escolha.segundaVia}
              onChange={(e) => {
                const marcado = e.currentTarget.checked;
                setEscolha((s) => ({ ...s, segundaVia: marcado }));
              }}
            />
            <Checkbox
              label={t('davImpressao.visualizar')}
              checked={escolha.acao === 'visualizar'}
              onChange={(e) => {
                const marcado = e.currentTarget.checked;
                setEscolha((s) => ({ ...s, acao: marcado ? 'visualizar' : 'imprimir' }));
              }}
            />
            {meiaFolha !== undefined && meiaFolha !== null && (
              <Text size="xs" c="dimmed">
                {meiaFolha ? t('davImpressao.meiaFolha') : t('davImpressao.folhaInteira')}
              </Text>
            )}
          </>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onCancelar}>
            {t('davImpressao.cancelar')}
          </Button>
          <Button onClick={() => onConfirmar(escolha)} disabled={a4SemImpressora} rightSection={<Kbd size="xs">F6</Kbd>} data-autofocus>
            {t('davImpressao.imprimir')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function DavPendente({ p }: { p: PedidoDav }) {
  const [impressoras, setImpressoras] = useState<string[]>([]);
  const [carregando, setCarregando] = useState(true);
  const [meiaFolha, setMeiaFolha] = useState<boolean | null>(null);
  useEffect(() => {
    let vivo = true;
    p.impressoras()
      .catch(() => [] as string[])
      .then((l) => {
        if (vivo) setImpressoras(l);
      })
      .finally(() => {
        if (vivo) setCarregando(false);
      });
    p.meiaFolha?.()
      .catch(() => null)
      .then((m) => {
        if (vivo) setMeiaFolha(m);
      });
    return () => {
      vivo = false;
    };
  }, [p]);
  return (
    <DialogoImpressaoDav
      inicial={p.inicial}
      impressoras={impressoras}
      carregando={carregando}
      meiaFolha={meiaFolha}
      onConfirmar={(e) => p.responder(e)}
      onCancelar={() => p.responder(null)}
    />
  );
}

function VisualizarPdf({ p }: { p: PedidoPdf }) {
  const { t } = useTranslation();
  return (
    <Modal opened onClose={() => p.responder(false)} size="90%" centered zIndex={400} title={<Text fw={700}>{p.titulo}</Text>} data-testid="visualizar-pdf">
      <Stack>
        <iframe title={p.titulo} src={p.url} style={{ width: '100%', height: '70vh', border: 0 }} />
        <Group justify="flex-end">
          <Button variant="default" onClick={() => p.responder(false)}>
            {t('davImpressao.fechar')}
          </Button>
          <Button onClick={() => p.responder(true)} data-autofocus>
            {t('davImpressao.imprimir')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function Quantidade({ p }: { p: PedidoQuantidade }) {
  const { t } = useTranslation();
  const [n, setN] = useState<number>(p.inicial);
  const confirmar = () => p.responder(Math.max(p.minimo, Math.min(p.maximo, Math.trunc(n) || 0)));
  return (
    <Modal opened onClose={() => p.responder(null)} centered zIndex={400} title={<Text fw={700}>{p.titulo}</Text>} data-testid="pedir-quantidade">
      <Stack>
        {p.descricao && <Text size="sm">{p.descricao}</Text>}
        <NumberInput
          label={t('impressao.quantidade')}
          min={p.minimo}
          max={p.maximo}
          value={n}
          allowDecimal={false}
          onChange={(v) => setN(typeof v === 'number' ? v : Number(v) || 0)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === 'F6') {
              e.preventDefault();
              confirmar();
            }
          }}
          data-autofocus
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={() => p.responder(null)}>
            {t('davImpressao.cancelar')}
          </Button>
          <Button onClick={confirmar}>{t('davImpressao.imprimir')}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** Mounted once at the root (see `instalarImpressao`). */
export function HostImpressao() {
  const { t } = useTranslation();
  const s = useLoja(loja);
  return (
    <>
      {s.dav && <DavPendente key={s.dav.id} p={s.dav} />}
      {s.pdf && <VisualizarPdf key={s.pdf.id} p={s.pdf} />}
      {s.quantidade && <Quantidade key={s.quantidade.id} p={s.quantidade} />}
      {s.montando > 0 && (
        <Overlay fixed center zIndex={450} backgroundOpacity={0.35} data-testid="montando-dav">
          <Stack align="center" gap="xs">
            <Loader color="white" />
            <Text fw={600} c="white">
              {t('davImpressao.montando')}
            </Text>
          </Stack>
        </Overlay>
      )}
    </>
  );
}
