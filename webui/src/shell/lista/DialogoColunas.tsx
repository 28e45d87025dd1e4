// "Configuração da Grid": the columns in their current order, each with a drag handle,
// its name and a switch. Alt+↑/↓ on a switch moves its line. "Salvar" (also F6) applies
// and saves; "Fechar" discards.
import { useEffect, useRef, useState } from 'react';
import { Button, Group, Modal, Stack, Switch, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useTeclaConcluir } from '../teclado';
import { IconeArrastar } from '../campos/icones';
import { moverNaOrdem, moverPara, type LayoutColunas } from './preferencias';

export interface PropsDialogoColunas {
  aberto: boolean;
  onFechar: () => void;
  layout: LayoutColunas;
  rotulos: Record<string, string>;
  /** Applies and saves; the dialog closes when it resolves to anything but `false`. */
  onSalvar: (layout: LayoutColunas) => Promise<boolean | void> | boolean | void;
}

export function DialogoColunas({ aberto, onFechar, layout, rotulos, onSalvar }: PropsDialogoColunas) {
  const { t } = useTranslation();
  const [ordem, setOrdem] = useState<string[]>(layout.ordem);
  const [visiveis, setVisiveis] = useState<Record<string, boolean>>(layout.visiveis);
  const [arrastando, setArrastando] = useState<number | null>(null);
  const [salvando, setSalvando] = useState(false);
  const conteudo = useRef<HTMLDivElement | null>(null);
  const switches = useRef<Record<string, HTMLInputElement | null>>({});

  useEffect(() => {
    if (aberto) {
      setOrdem(layout.ordem);
      setVisiveis(layout.visiveis);
    }
  }, [aberto, layout]);

  const salvar = async () => {
    if (salvando) return;
    setSalvando(true);
    try {
      const r = await onSalvar({ ...layout, ordem, visiveis });
      if (r !== false) onFechar();
    } finally {
      setSalvando(false);
    }
  };

  useTeclaConcluir(() => void salvar(), { ativo: aberto, container: conteudo });

  const mover = (id: string, passo: -1 | 1) => {
    const i = ordem.indexOf(id);
    const nova = moverNaOrdem(ordem, i, passo);
    if (nova === ordem) return;
    setOrdem(nova);
    requestAnimationFrame(() => switches.current[id]?.focus());
  };

  return (
    <Modal opened={aberto} onClose={onFechar} title={t('common.colunas.titulo')} centered size="md" data-testid="dialogo-colunas">
      <Stack gap="xs" ref={conteudo}>
        <Text size="sm" c="dimmed">
          {t('common.colunas.descricao')}
        </Text>
        <Stack gap={2} data-testid="colunas-lista">
          {ordem.map((id, i) => (
            <Group
              key={id}
              gap="xs"
              wrap="nowrap"
              draggable
              data-coluna={id}
              onDragStart={(e) => {
                setArrastando(i);
                e.dataTransfer.effectAllowed = 'move';
                e.dataTransfer.setData('text/plain', id);
              }}
              onDragOver={(e) => {
                e.preventDefault();
                e.dataTransfer.dropEffect = 'move';
              }}
              onDrop={(e) => {
                e.preventDefault();
                if (arrastando !== null) setOrdem((o) => moverPara(o, arrastando, i));
                setArrastando(null);
              }}
              onDragEnd={() => setArrastando(null)}
              style={{
                padding: '4px 6px',
                borderRadius: 4,
                background: arrastando === i ? 'var(--mantine-color-blue-0)' : undefined,
                border: '1px solid var(--mantine-color-gray-2)',
              }}
            >
              <span style={{ cursor: 'grab', display: 'flex' }} title={t('common.colunas.arrastar')}>
                <IconeArrastar />
              </span>
              <Text size="sm" style={{ flex: 1 }}>
                {rotulos[id] ?? id}
              </Text>
              <Switch
                ref={(el) => {
                  switches.current[id] = el;
                }}
                checked={visiveis[id] !== false}
                onChange={(e) => {
                  const marcado = e.currentTarget.checked;
                  setVisiveis((v) => ({ ...v, [id]: marcado }));
                }}
                onKeyDown={(e) => {
                  if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
                    e.preventDefault();
                    mover(id, e.key === 'ArrowUp' ? -1 : 1);
                  }
                }}
                aria-label={rotulos[id] ?? id}
              />
            </Group>
          ))}
        </Stack>
        <Group justify="flex-end" mt="xs">
          <Button variant="default" onClick={onFechar}>
            {t('common.colunas.fechar')}
          </Button>
          <Button onClick={() => void salvar()} loading={salvando} data-testid="colunas-salvar">
            {t('common.colunas.salvar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
