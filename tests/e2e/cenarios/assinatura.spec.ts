// Terminal signatures made by the host (as servidorHttp asks for them) are accepted by
// the stand-in ERP; forged, replayed or re-targeted ones are refused.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';

const pular = erpDisponivel() ? false : 'o ERP substituto não está instalado (standins/erp/node_modules)';

let amb: Ambiente;
let p: Page;

before(async () => {
  if (pular) return;
  amb = await iniciarAmbiente({ erp: true, argsErp: ['--produtos', '20', '--clientes', '5'] });
  p = await amb.novaPagina();
  await p.getByTestId('tela-login').waitFor();
});
after(async () => {
  await amb?.parar();
});

/** Runs in the page: a host command through the serve-mode bridge, as shell/host.ts does. */
function hostNaPagina(comando: string, argumentos: object): Promise<unknown> {
  return p.evaluate(
    async ([c, a]) => {
      const token = new URLSearchParams(location.search).get('token') ?? sessionStorage.getItem('zelvio.servirToken');
      const r = await fetch(`/__host/invoke/${c}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify(a),
      });
      const corpo = await r.json();
      if (!r.ok) throw new Error(corpo.erro);
      return corpo;
    },
    [comando, argumentos] as const,
  );
}

/** Runs in the page: a request to the ERP with the given headers; answers the status. */
function pedirAoErp(caminho: string, cabecalhos: Record<string, string>): Promise<{ status: number; corpo: string }> {
  return p.evaluate(
    async ([url, h]) => {
      const r = await fetch(url, { headers: h });
      return { status: r.status, corpo: await r.text() };
    },
    [amb.erpUrl + caminho, cabecalhos] as const,
  );
}

describe('sha256 kind against the stand-in ERP', { skip: pular }, () => {
  const CAMINHO = '/general/pdv/table/full-ddl';

  test('a request signed by the host is accepted, a replay refused', async () => {
    const auth = String(await hostNaPagina('passaporte_auth', { metodo: 'GET', caminho: CAMINHO, corpo: '' }));
    assert.match(auth, /^HMAC key_id=pdv, /);
    const ok = await pedirAoErp(CAMINHO, { Authorization: auth });
    assert.equal(ok.status, 200, ok.corpo);
    const repetido = await pedirAoErp(CAMINHO, { Authorization: auth });
    assert.equal(repetido.status, 401);
  });

  test('a forged signature is refused', async () => {
    const auth = String(await hostNaPagina('passaporte_auth', { metodo: 'GET', caminho: CAMINHO, corpo: '' }));
    const forjada = auth.replace(/sig=([0-9a-f])/, (_m, c: string) => `sig=${c === '0' ? '1' : '0'}`);
    assert.notEqual(forjada, auth);
    const r = await pedirAoErp(CAMINHO, { Authorization: forjada });
    assert.equal(r.status, 401);
  });

  test('the query string is part of what is signed', async () => {
    const auth = String(await hostNaPagina('passaporte_auth', { metodo: 'GET', caminho: `${CAMINHO}?versao=2`, corpo: '' }));
    assert.equal((await pedirAoErp(CAMINHO, { Authorization: auth })).status, 401);
    const auth2 = String(await hostNaPagina('passaporte_auth', { metodo: 'GET', caminho: `${CAMINHO}?versao=2`, corpo: '' }));
    assert.equal((await pedirAoErp(`${CAMINHO}?versao=2`, { Authorization: auth2 })).status, 200);
  });

  test('the wb-signature pair (assinarSha256) is accepted, a forged one refused', async () => {
    const dataAuth = `${Math.floor(Date.now() / 1000)}.${crypto.randomUUID()}`;
    const sig = String(await hostNaPagina('wb_signature', { dataAuth }));
    assert.equal((await pedirAoErp(CAMINHO, { 'wb-signature': sig, 'data-auth': dataAuth })).status, 200);
    const outro = `${dataAuth}x`;
    assert.equal((await pedirAoErp(CAMINHO, { 'wb-signature': sig, 'data-auth': outro })).status, 401);
  });
});
