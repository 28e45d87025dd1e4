// The refusal texts of the customer form as the operator reads them (pt-BR dictionary).
import { beforeAll, describe, expect, it } from 'vitest';
import { emailVazio, enderecoVazio, foneVazio, pessoaVazia, validarPessoa, type PessoaForm } from '../../domain/pessoas';
import { iniciarIdiomas, mudarIdioma, t } from '../../i18n';
import { textoDaFalta } from './dialogos';
import { textoDaFalha } from './TelaPessoa';

beforeAll(() => {
  iniciarIdiomas();
  mudarIdioma('pt-BR');
});

const base = (): PessoaForm => ({ ...pessoaVazia(), nome: 'ANA LIMA', fones: [{ ...foneVazio(), fone: '11987654321', principal: true }] });

describe('duplicate messages', () => {
  it.each<[string, (p: PessoaForm) => PessoaForm, string]>([
    ['a phone typed twice', (p) => ({ ...p, fones: [...p.fones, { ...foneVazio(), fone: '(11) 98765-4321' }] }), 'Remova a duplicata — telefone (11) 98765-4321'],
    [
      'an e-mail and an address',
      (p) => ({
        ...p,
        emails: [{ ...emailVazio(), email: 'a@b.com', departamento_id: 1, principal: true }, { ...emailVazio(), email: 'A@B.com', departamento_id: 2 }],
        enderecos: [
          { ...enderecoVazio(), cep: '80010000', endereco: 'RUA XV', numero: '1', principal: true },
          { ...enderecoVazio(), cep: '80010-000', endereco: 'rua xv', numero: '1' },
        ],
      }),
      'Remova a duplicata — e-mail A@B.com · endereço rua xv, 1, 80010000',
    ],
  ])('%s', (_n, mudar, esperado) => {
    const p = mudar(base());
    const f = validarPessoa(p)!;
    expect(textoDaFalha(f, p, t)).toBe(esperado);
  });

  it('other refusals read their own text', () => {
    const p = { ...base(), nome: 'ANA' };
    expect(textoDaFalha(validarPessoa(p)!, p, t)).toBe('Informe nome e sobrenome.');
  });
});

it.each<[string, string | null]>([
  ['', 'Faltam 15 caractere(s) e 3 palavra(s)'],
  ['a b', 'Faltam 12 caractere(s) e 1 palavra(s)'],
  ['abc de fghijkl', 'Falta 1 caractere'],
  ['a b c d', 'Faltam 8 caracteres'],
  ['aumento solicitado', 'Falta 1 palavra'],
  ['palavrasemespaco', 'Faltam 2 palavras'],
  ['cliente pediu aumento', null],
])('limit reason %j', (motivo, esperado) => expect(textoDaFalta(motivo, t)).toBe(esperado));
