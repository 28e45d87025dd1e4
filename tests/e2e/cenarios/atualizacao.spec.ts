// The mandatory update: the stand-in ERP publishes a newer signed version, and the
// terminal downloads it, installs it and restarts before ever offering the login.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { appendFileSync, copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { acharExecutavel, erpDisponivel, iniciarAmbiente, type Ambiente } from '../apoio/ambiente.ts';

function temMinisign(): boolean {
  try {
    execFileSync('minisign', ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const sha = (f: string) => createHash('sha256').update(readFileSync(f)).digest('hex');

describe('mandatory update', { skip: (!erpDisponivel() && 'stand-in ERP not installed') || (!temMinisign() && 'minisign not installed') }, () => {
  let amb: Ambiente;
  let pasta: string;
  let artefato: string;
  before(async () => {
    pasta = mkdtempSync(join(tmpdir(), 'zelvio-atualizacao-'));
    execFileSync('minisign', ['-G', '-W', '-p', join(pasta, 'chave.pub'), '-s', join(pasta, 'chave.sec')], { stdio: 'ignore' });
    const publica = Buffer.from(readFileSync(join(pasta, 'chave.pub'), 'utf8')).toString('base64');
    // The new version is a copy of this very build with a marker appended, so the restart
    // lands on a working program and the installed file can be told from the original.
    artefato = join(pasta, 'zelvio-pdv-1.26.900-beta.9');
    copyFileSync(acharExecutavel(), artefato);
    appendFileSync(artefato, '\nversao 1.26.900-beta.9\n');
    amb = await iniciarAmbiente({
      erp: true,
      argsErp: [
        '--produtos', '50', '--clientes', '5',
        '--atualizacao-artefato', artefato,
        '--atualizacao-chave', join(pasta, 'chave.sec'),
        '--atualizacao-versao', '1.26.900-beta.9',
      ],
      implantacaoExtra: { atualizacao_chave_publica: publica },
    });
  });
  after(async () => {
    await amb?.parar();
    rmSync(pasta, { recursive: true, force: true });
  });

  test('the newer version is downloaded with progress, installed and the program restarts', async () => {
    const antes = sha(join(amb.pasta, 'zelvio-pdv'));
    const p = await amb.novaPagina();
    await p.getByText('Nova versão disponível — atualizar é obrigatório antes de vender').waitFor({ timeout: 60000 });
    await p.getByText('Instalado. Reiniciando o aplicativo…').waitFor({ timeout: 120000 });
    assert.equal(await p.getByTestId('formulario-login').count(), 0);
    assert.equal(await p.getByTestId('assistente-instalacao').count(), 0);
    const depois = sha(join(amb.pasta, 'zelvio-pdv'));
    assert.notEqual(depois, antes);
    assert.equal(depois, sha(artefato));
  });
});
