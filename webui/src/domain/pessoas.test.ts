import { describe, expect, it } from 'vitest';
import {
  classeDoScore,
  classificarTermo,
  duplicatas,
  emailVazio,
  enderecoVazio,
  faltaNoMotivo,
  foneVazio,
  normalizarPessoa,
  PAIS_PARAGUAI,
  pessoaVazia,
  textoDuplicatas,
  validarPessoa,
  type PessoaForm,
} from './pessoas';

describe('search term', () => {
  it.each([
    ['', { tipo: 'nenhum' }],
    ['   ', { tipo: 'nenhum' }],
    ['J', { tipo: 'nenhum' }],
    ['Jo', { tipo: 'texto', texto: 'Jo' }],
    ['  maria  ', { tipo: 'texto', texto: 'maria' }],
    ['11 9', { tipo: 'digitos', digitos: '119' }],
    ['12', { tipo: 'nenhum' }],
    ['(41) 9-88', { tipo: 'digitos', digitos: '41988' }],
    ['529.982.247-25', { tipo: 'digitos', digitos: '52998224725' }],
    ['12.345.678/0001-95', { tipo: 'digitos', digitos: '12345678000195' }],
    ['+55', { tipo: 'nenhum' }],
    ['..-', { tipo: 'nenhum' }],
    ['a1', { tipo: 'texto', texto: 'a1' }], // a letter makes it a text
    ['R2D2', { tipo: 'texto', texto: 'R2D2' }],
  ])('%j → %j', (termo, esperado) => expect(classificarTermo(termo)).toEqual(esperado));
});

/** A customer that passes every check; each case below breaks one thing. */
function valida(): PessoaForm {
  return {
    ...pessoaVazia(),
    nome: 'MARIA DA SILVA',
    fones: [{ ...foneVazio(), fone: '11987654321', principal: true }],
  };
}

describe('form checks, in their order', () => {
  const casos: Array<[string, (p: PessoaForm) => PessoaForm, string | null, string?]> = [
    ['a valid customer', (p) => p, null],
    ['short name', (p) => ({ ...p, nome: 'AB' }), 'razaoSocial', 'dados'],
    ['short name wins over everything else', (p) => ({ ...p, nome: 'AB', tipo_pessoa: '', cliente: false, fones: [] }), 'razaoSocial', 'dados'],
    ['person without surname', (p) => ({ ...p, nome: 'MARIA' }), 'sobrenome', 'dados'],
    ['a lead may go without surname', (p) => ({ ...p, nome: 'MARIA', lead: true }), null],
    ['a company needs no surname', (p) => ({ ...p, nome: 'ACME', tipo_pessoa: 'J' }), null],
    ['no person type', (p) => ({ ...p, tipo_pessoa: '' }), 'tipoPessoa', 'dados'],
    ['Paraguay: name of 3 characters', (p) => ({ ...p, tipo_pessoa: 'J', nome: 'ABC', pais_id: PAIS_PARAGUAI }), 'nomeParaguai', 'dados'],
    ['Paraguay: name longer than 255', (p) => ({ ...p, tipo_pessoa: 'J', nome: 'A'.repeat(256), pais_id: PAIS_PARAGUAI }), 'nomeParaguai', 'dados'],
    ['rural producer without state registration', (p) => ({ ...p, produtor_rural: 'S' }), 'produtorRural', 'dados'],
    ['state registration ISENTO', (p) => ({ ...p, tipo_pessoa: 'J', rg_ie: ' isento ' }), 'isento', 'dados'],
    ['Paraguay: nature missing', (p) => ({ ...p, pais_id: PAIS_PARAGUAI }), 'natureza', 'dados'],
    ['Paraguay: contributor without RUC', (p) => ({ ...p, pais_id: PAIS_PARAGUAI, natureza: 'C' }), 'ruc', 'dados'],
    ['Paraguay: document type missing', (p) => ({ ...p, pais_id: PAIS_PARAGUAI, natureza: 'N' }), 'tipoDocumento', 'dados'],
    ['Paraguay: document number missing', (p) => ({ ...p, pais_id: PAIS_PARAGUAI, natureza: 'N', tipo_documento: 'CI' }), 'numeroDocumento', 'dados'],
    [
      'Paraguay: complete',
      (p) => ({ ...p, pais_id: PAIS_PARAGUAI, natureza: 'N', tipo_documento: 'CI', numero_documento: '1234567', fones: [{ ...foneVazio('595'), fone: '0981123456' }] }),
      null,
    ],
    ['neither customer nor supplier', (p) => ({ ...p, cliente: false }), 'relacao', 'dados'],
    ['a supplier only is fine', (p) => ({ ...p, cliente: false, fornecedor: true }), null],
    ['empty responsible person', (p) => ({ ...p, responsaveis: [{ nome: ' ', cargo_id: null }] }), 'responsaveisVazios', 'responsaveis'],
    ['responsible person without job', (p) => ({ ...p, responsaveis: [{ nome: 'JOAO', cargo_id: null }] }), 'responsaveisCargo', 'responsaveis'],
    ['empty phone', (p) => ({ ...p, fones: [...p.fones, { ...foneVazio(), codigo_pais: '' }] }), 'fonesVazios', 'contatos'],
    ['phone without number', (p) => ({ ...p, fones: [...p.fones, foneVazio()] }), 'foneObrigatorio', 'contatos'],
    ['phone without country code', (p) => ({ ...p, fones: [...p.fones, { ...foneVazio(), codigo_pais: '', fone: '11987654322' }] }), 'fonePais', 'contatos'],
    ['a new phone with a wrong area code', (p) => ({ ...p, fones: [...p.fones, { ...foneVazio(), fone: '20987654321' }] }), 'foneInvalido', 'contatos'],
    ['an inactive wrong phone is not checked', (p) => ({ ...p, fones: [...p.fones, { ...foneVazio(), fone: '20987654321', ativo: false }] }), null],
    ['no phone', (p) => ({ ...p, fones: [] }), 'foneAtivo', 'contatos'],
    ['only inactive phones', (p) => ({ ...p, fones: p.fones.map((f) => ({ ...f, ativo: false })) }), 'foneAtivo', 'contatos'],
    ['empty e-mail', (p) => ({ ...p, emails: [emailVazio()] }), 'emailsVazios', 'contatos'],
    ['e-mail without address', (p) => ({ ...p, emails: [{ ...emailVazio(), departamento_id: 1 }] }), 'emailObrigatorio', 'contatos'],
    ['e-mail without department', (p) => ({ ...p, emails: [{ ...emailVazio(), email: 'a@b.com' }] }), 'emailDepartamento', 'contatos'],
    ['social network without link', (p) => ({ ...p, redes: [{ midia_id: 1, link: '' }] }), 'redeLink', 'redes'],
    ['attachment being sent', (p) => ({ ...p, anexos: [{ nome: 'contrato.pdf', enviando: true }] }), 'anexoPendente', 'anexos'],
    [
      'two e-mails, none main',
      (p) => ({ ...p, emails: [{ ...emailVazio(), email: 'a@b.com', departamento_id: 1 }, { ...emailVazio(), email: 'c@d.com', departamento_id: 1 }] }),
      'emailPrincipal',
      'contatos',
    ],
    ['an empty new address', (p) => ({ ...p, enderecos: [enderecoVazio()] }), 'enderecosVazios', 'enderecos'],
    [
      'the same phone twice',
      (p) => ({ ...p, fones: [...p.fones, { ...foneVazio(), fone: '(11) 98765-4321' }] }),
      'duplicata',
      'contatos',
    ],
    [
      'two addresses, none main',
      (p) => ({ ...p, enderecos: [{ ...enderecoVazio(), cep: '80010000', endereco: 'RUA A', numero: '1' }, { ...enderecoVazio(), cep: '80010000', endereco: 'RUA B', numero: '1' }] }),
      'enderecoPrincipal',
      'enderecos',
    ],
  ];
  it.each(casos)('%s', (_nome, mudar, chave, aba) => {
    const r = validarPessoa(normalizarPessoa(mudar(valida())));
    expect(r?.chave ?? null).toBe(chave);
    if (aba) expect(r?.aba).toBe(aba);
  });

  it('kept phones are not checked against the numbering plan again', () => {
    const p = { ...valida(), fones: [{ ...foneVazio(), id: 7, fone: '20987654321', principal: true }] };
    expect(validarPessoa(p, (f) => f.id === undefined)).toBeNull();
    expect(validarPessoa(p)?.chave).toBe('foneInvalido');
  });

  it('one e-mail or one address becomes main by itself', () => {
    const p = normalizarPessoa({
      ...valida(),
      emails: [{ ...emailVazio(), email: 'a@b.com', departamento_id: 1 }],
      enderecos: [{ ...enderecoVazio(), cep: '80010000', endereco: 'RUA A' }],
    });
    expect(p.emails[0].principal).toBe(true);
    expect(p.enderecos[0].principal).toBe(true);
    expect(validarPessoa(p)).toBeNull();
  });
});

it('duplicates listed by kind and value, each once', () => {
  const p: PessoaForm = {
    ...valida(),
    fones: [
      { ...foneVazio(), fone: '11987654321' },
      { ...foneVazio(), fone: '(11) 98765-4321' },
      { ...foneVazio(), fone: '11987654321' },
      { ...foneVazio('595'), fone: '11987654321' }, // another country: another number
    ],
    emails: [{ ...emailVazio(), email: 'Ana@x.com' }, { ...emailVazio(), email: 'ana@X.com ' }],
    enderecos: [
      { ...enderecoVazio(), cep: '80010-000', endereco: 'Rua A', numero: '10' },
      { ...enderecoVazio(), cep: '80010000', endereco: 'RUA A', numero: '10' },
    ],
  };
  const prefixo = { telefone: 'telefone ', email: 'e-mail ', endereco: 'endereço ' } as const;
  expect(textoDuplicatas(duplicatas(p), (t) => prefixo[t])).toBe('telefone (11) 98765-4321 · e-mail ana@X.com · endereço RUA A, 10, 80010000');
});

it.each([
  ['', { caracteres: 15, palavras: 3 }],
  ['cliente pediu', { caracteres: 2, palavras: 1 }],
  ['aumento solicitadoooo', { caracteres: 0, palavras: 1 }],
  ['a b c', { caracteres: 10, palavras: 0 }],
  ['  cliente pediu aumento  ', { caracteres: 0, palavras: 0 }],
])('limit reason %j lacks %j', (motivo, falta) => expect(faltaNoMotivo(motivo)).toEqual(falta));

it.each([
  [0, 'bloqueado'], [100, 'bloqueado'], [101, 'inseguro'], [200, 'inseguro'], [201, 'observacao'], [400, 'observacao'],
  [401, 'regular'], [500, 'regular'], [501, 'confiavel'], [700, 'confiavel'], [701, 'vip'], [900, 'vip'], [901, 'premium'],
])('score %i is %s', (score, classe) => expect(classeDoScore(score)).toBe(classe));
