import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { definirEscritorDeLog } from '../shell/log';
import { configLocal, RECUSA_GRAVACAO } from './configLocal';
import { loginsLembrados, usarCofre } from './loginsLembrados';

const HOJE = () => new Date(2026, 2, 15);
let arquivo: string | null;
let falharLeitura: boolean;
let gravacoes: number;
let logs: string[];

beforeEach(() => {
  arquivo = null;
  falharLeitura = false;
  gravacoes = 0;
  logs = [];
  definirEscritorDeLog(async (_d, _n, linha) => void logs.push(linha.split(' | ').slice(2).join(' | ')));
  configLocal.usarArquivo({
    dentroDoHost: true,
    ler: async () => {
      if (falharLeitura) throw new Error('permissão negada');
      return arquivo;
    },
    gravar: async (t) => {
      gravacoes++;
      arquivo = t;
    },
  });
  // A reversible stand-in for the host's cipher: the store must keep only what it returns, prefixed.
  usarCofre(
    {
      dentroDoHost: true,
      cifrar: async (t) => `X${Buffer.from(t).toString('hex')}`,
      decifrar: async (c) => (c.startsWith('X') ? Buffer.from(c.slice(1), 'hex').toString() : ''),
    },
    HOJE,
  );
});
afterEach(() => {
  configLocal.usarArquivo(undefined);
  usarCofre(undefined);
  definirEscritorDeLog(undefined);
});

describe('remembered logins through conf.ini', () => {
  test('a password is written only encrypted, and read back in clear', async () => {
    await configLocal.load();
    await loginsLembrados.salvarLogin(' Ana@Loja.com ', 'segredo', true);
    expect(arquivo).toMatch(/^LOGIN_1_EMAIL=ana@loja\.com$/m);
    expect(arquivo).toMatch(/^LOGIN_1_SENHA=enc:v1:X[0-9a-f]+$/m);
    expect(arquivo).not.toContain('segredo');
    expect(await loginsLembrados.senhaLembrada('ANA@loja.com')).toBe('segredo');
    expect(await loginsLembrados.lembrarLogin()).toEqual({ email: 'ana@loja.com', senha: 'segredo' });
  });

  test('without "Lembrar senha" the e-mail is kept and the password is not', async () => {
    await configLocal.load();
    await loginsLembrados.salvarLogin('bia@loja.com', 'segredo', false);
    expect(arquivo).toMatch(/^LOGIN_1_SENHA=$/m);
    expect(loginsLembrados.emailsLembrados()).toEqual(['bia@loja.com']);
  });

  test('older entries hold base64; invalid base64 and an undecipherable text read empty', async () => {
    arquivo = [
      'LOGIN_EMAIL=velho@loja.com',
      'LOGIN_SENHA=c2VuaGE=',
      'LOGIN_1_EMAIL=ruim@loja.com',
      'LOGIN_1_SENHA=%%%',
      'LOGIN_2_EMAIL=quebrado@loja.com',
      'LOGIN_2_SENHA=enc:v1:lixo',
      'LOGIN_3_EMAIL=antigo@loja.com',
      'LOGIN_3_SENHA=c2VuaGE=',
      'LOGIN_3_ATUALIZADO=2026-01-13',
    ].join('\n');
    await configLocal.load();
    expect(await loginsLembrados.senhaLembrada('velho@loja.com')).toBe('senha');
    expect(await loginsLembrados.senhaLembrada('ruim@loja.com')).toBe('');
    expect(await loginsLembrados.senhaLembrada('quebrado@loja.com')).toBe('');
    expect(logs).toContain('segredo.decifrar | senha ilegível — descartada');
    // 61 days old: neither suggested nor filled
    expect(loginsLembrados.emailsLembrados()).not.toContain('antigo@loja.com');
    expect(await loginsLembrados.senhaLembrada('antigo@loja.com')).toBe('');
  });

  test('when encryption fails the login is saved without its password', async () => {
    usarCofre({ dentroDoHost: true, cifrar: async () => Promise.reject(new Error('chave_mestra ausente')), decifrar: async () => '' }, HOJE);
    await configLocal.load();
    await loginsLembrados.salvarLogin('ana@loja.com', 'segredo', true);
    expect(arquivo).toMatch(/^LOGIN_1_SENHA=$/m);
    expect(logs).toContain('segredo.cifrar | chave_mestra ausente');
  });

  test('after a failed read, saving is refused and the file is left alone', async () => {
    falharLeitura = true;
    await configLocal.load();
    expect(configLocal.carregou()).toBe(false);
    await expect(configLocal.save(configLocal.getSettings())).rejects.toThrow(RECUSA_GRAVACAO);
    await loginsLembrados.salvarLogin('ana@loja.com', 'x', true);
    expect(gravacoes).toBe(0);
    expect(logs.some((l) => l.startsWith('config/salvarLogin | ') && l.includes('gravação foi recusada'))).toBe(true);
  });
});
