// Dialogs of the customer form: the registrations already holding a document, and the
// credit limit change with its reason.
import { useEffect, useState } from 'react';
import { Badge, Button, Group, Modal, Stack, Text, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { formatarCpfCnpj } from '../../domain/documentos';
import { faltaNoMotivo } from '../../domain/pessoas';
import { formatarTotal } from '../../domain/numeros';
import { CampoTotal, TextoInteligente } from '../../shell/campos';
import { aviso } from '../../shell/avisos';
import { mensagemDeErro } from '../../shell/log';
import { pessoaServidor, type Cadastro } from './servidor';

/**
 * "Documento já cadastrado": pick one of the registrations (answers its id) or save the
 * new one anyway (answers "novo"); closing answers null.
 */
export function DialogoDuplicados({ cadastros, novo, onFim }: { cadastros: Cadastro[]; novo: boolean; onFim: (r: number | 'novo' | null) => void }) {
  const { t } = useTranslation();
  return (
    <Modal opened onClose={() => onFim(null)} title={t('pessoa.duplicados.titulo')} centered size="lg">
      <Stack data-testid="dialogo-duplicados">
        <Text size="sm">{t('pessoa.duplicados.texto')}</Text>
        <Stack gap={4}>
          {cadastros.map((c, i) => (
            <UnstyledButton key={c.id} onClick={() => onFim(c.id)} p="xs" data-autofocus={i === 0 || undefined} data-testid="duplicado" style={{ border: '1px solid var(--mantine-color-default-border)', borderRadius: 6 }}>
              <Group justify="space-between">
                <Text size="sm">
                  #{c.id} {c.nome}
                </Text>
                <Group gap="xs">
                  <Text size="xs" c="dimmed">
                    {formatarCpfCnpj(c.cpf_cnpj ?? '')}
                  </Text>
                  {!c.ativo && (
                    <Badge color="gray" size="sm">
                      {t('pessoa.duplicados.inativo')}
                    </Badge>
                  )}
                </Group>
              </Group>
            </UnstyledButton>
          ))}
        </Stack>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => onFim(null)}>
            {t('pessoa.cancelar')}
          </Button>
          <Button color="orange" onClick={() => onFim('novo')} data-testid="salvar-mesmo-assim">
            {novo ? t('pessoa.duplicados.cadastrar') : t('pessoa.duplicados.salvar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** The text of what a limit reason still lacks, or null when it is enough. */
export function textoDaFalta(motivo: string, t: (k: string, o?: Record<string, unknown>) => string): string | null {
  const f = faltaNoMotivo(motivo);
  if (f.caracteres && f.palavras) return t('pessoa.limite.faltamAmbos', { caracteres: f.caracteres, palavras: f.palavras });
  if (f.caracteres) return t('pessoa.limite.faltaCaractere', { count: f.caracteres });
  if (f.palavras) return t('pessoa.limite.faltaPalavra', { count: f.palavras });
  return null;
}

export function DialogoLimite({ id, onFim }: { id: number; onFim: (mudou: boolean) => void }) {
  const { t } = useTranslation();
  const [atual, setAtual] = useState<string | null>(null);
  const [valor, setValor] = useState<string | null>(null);
  const [motivo, setMotivo] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  useEffect(() => {
    void pessoaServidor.limite(id).then(setAtual, (e) => setErro(mensagemDeErro(e)));
  }, [id]);
  const falta = textoDaFalta(motivo, t);
  const gravar = async () => {
    const n = valor === null ? NaN : Number(valor);
    if (!Number.isFinite(n) || n < 0) return setErro(t('pessoa.limite.valorInvalido'));
    if (atual !== null && Math.round(Number(atual) * 100) === Math.round(n * 100)) return setErro(t('pessoa.limite.mesmoValor'));
    if (falta) return setErro(t('pessoa.limite.minimo'));
    setOcupado(true);
    try {
      await pessoaServidor.alterarLimite(id, n, motivo);
      aviso.sucesso(t('pessoa.limite.sucesso'));
      onFim(true);
    } catch (e) {
      setErro(`${t('pessoa.limite.falhou')} ${mensagemDeErro(e, '')}`.trim());
    } finally {
      setOcupado(false);
    }
  };
  return (
    <Modal opened onClose={() => onFim(false)} title={t('pessoa.limite.titulo')} centered>
      <Stack data-testid="dialogo-limite">
        <Text size="sm" data-testid="limite-atual">
          {t('pessoa.limite.atual')}: {atual === null ? '…' : formatarTotal(atual)}
        </Text>
        <CampoTotal label={t('pessoa.limite.novo')} value={valor} onChange={setValor} data-autofocus data-testid="limite-valor" />
        <TextoInteligente value={motivo} onChange={setMotivo} placeholder={t('pessoa.limite.motivo')} data-testid="limite-motivo" />
        <Text size="xs" c={falta ? 'orange' : 'teal'}>
          {t('pessoa.limite.minimo')}
          {falta ? ` — ${falta}` : ''}
        </Text>
        {erro && (
          <Text c="red" size="sm" data-testid="limite-erro">
            {erro}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={() => onFim(false)}>
            {t('pessoa.cancelar')}
          </Button>
          <Button onClick={() => void gravar()} loading={ocupado} data-testid="limite-salvar">
            {t('pessoa.limite.salvar')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
