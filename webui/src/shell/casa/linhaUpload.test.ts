import { describe, expect, it } from 'vitest';
import { iniciarIdiomas } from '../../i18n';
import { textoDaLinhaUpload } from './linhaUpload';

describe('the home upload row', () => {
  const t = iniciarIdiomas().getFixedT('pt-BR');
  const hora = (iso: string) => iso.slice(11, 16);
  it.each([
    ['sending wins over everything', { rodando: true, ultimoEnvioEm: '2026-12-17T10:00:00Z' }, { pendentes: 3, comErro: 1, ultimoErro: 'HTTP 500' }, 'Enviando… 3 na fila'],
    ['a failure shows the last error', { rodando: false }, { pendentes: 2, comErro: 1, ultimoErro: 'PDV sem token' }, '2 na fila · falhou · PDV sem token'],
    ['a failure without text', { rodando: false }, { pendentes: 1, comErro: 1 }, '1 na fila · falhou'],
    ['waiting rows', { rodando: false, ultimoEnvioEm: '2026-12-17T10:00:00Z' }, { pendentes: 4, comErro: 0 }, '4 a enviar'],
    ['sent, with the time of the last pass that sent', { rodando: false, ultimoEnvioEm: '2026-12-17T10:42:00Z' }, { pendentes: 0, comErro: 0 }, 'Sincronizado · 10:42'],
    ['nothing ever sent', { rodando: false }, { pendentes: 0, comErro: 0 }, 'Nada a enviar'],
  ])('%s', (_, estado, resumo, texto) => {
    expect(textoDaLinhaUpload(t, estado, resumo, hora)).toBe(texto);
  });
});
