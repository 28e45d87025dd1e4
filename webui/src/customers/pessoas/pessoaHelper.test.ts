// The local customer search against a real SQLite file.
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { preparar, type Preparo } from '../../data/teste/preparo';
import { inserir } from '../../selling/produtos/__testes__/fixtura';
import { pessoaHelper, type FiltroPessoas } from './pessoaHelper';

let p: Preparo;
let db: Database.Database;

function criarTabelas() {
  db.exec(`
    CREATE TABLE pessoas (id INTEGER PRIMARY KEY, nome TEXT, fantasia TEXT, cpf_cnpj TEXT, nascimento_fundacao TEXT, email TEXT,
      cliente INTEGER, fornecedor INTEGER, colaborador INTEGER, segmentos TEXT, classificacoes TEXT, ativo INTEGER);
    CREATE TABLE pessoas_fone (id INTEGER PRIMARY KEY, pessoa_id INTEGER, codigo_pais TEXT, numero TEXT, principal INTEGER, ativo INTEGER);
    CREATE TABLE pessoas_endereco (id INTEGER PRIMARY KEY, pessoa_id INTEGER, principal INTEGER, cep TEXT, endereco TEXT, numero TEXT,
      complemento TEXT, bairro TEXT, cidade TEXT, uf TEXT, ativo INTEGER);
  `);
  const pessoa = (id: number, nome: string, extra: Record<string, unknown> = {}) =>
    inserir(db, 'pessoas', { id, nome, cliente: 1, fornecedor: 0, colaborador: 0, ativo: 1, segmentos: '[]', classificacoes: '[]', ...extra });
  pessoa(2, 'MARIA SILVA', { cpf_cnpj: '52998224725', nascimento_fundacao: '1980-03-15', segmentos: '[1]', email: 'maria@x.com' });
  pessoa(3, 'JOAO SOUZA', { cpf_cnpj: '11144477735', nascimento_fundacao: '1975-11-02', segmentos: '[2,4]', classificacoes: '["bom_pagador"]' });
  pessoa(4, 'ACME COMERCIO LTDA', { fantasia: 'JOIAS ACME', cpf_cnpj: '12345678000195', cliente: 0, fornecedor: 1 });
  pessoa(5, 'ANA INATIVA', { ativo: 0 });
  // Maria: the second phone (lower id, not main) comes after the main one.
  inserir(db, 'pessoas_fone', { id: 10, pessoa_id: 2, codigo_pais: '55', numero: '4133221100', principal: 0, ativo: 1 });
  inserir(db, 'pessoas_fone', { id: 11, pessoa_id: 2, codigo_pais: '55', numero: '41987651234', principal: 1, ativo: 1 });
  inserir(db, 'pessoas_fone', { id: 12, pessoa_id: 3, codigo_pais: '55', numero: '11912345678', principal: 0, ativo: 1 });
  inserir(db, 'pessoas_endereco', { id: 20, pessoa_id: 3, principal: 0, cep: '01001000', endereco: 'PRACA DA SE', numero: '1', bairro: 'SE', cidade: 'SAO PAULO', uf: 'SP', ativo: 1 });
  inserir(db, 'pessoas_endereco', { id: 21, pessoa_id: 3, principal: 0, cep: '80010000', endereco: 'RUA XV', numero: '2', bairro: 'CENTRO', cidade: 'CURITIBA', uf: 'PR', ativo: 1 });
}

beforeEach(() => {
  p = preparar();
  db = new Database(p.motor.arquivo);
});
afterEach(() => {
  db.close();
  p.fim();
});

describe('with the tables', () => {
  beforeEach(criarTabelas);
  const ids = async (f: FiltroPessoas) => (await pessoaHelper.listar(f)).map((x) => x.id);

  it.each<[string, FiltroPessoas, number[]]>([
    ['phone digits in the middle of the number', { termo: '8765' }, [2]],
    ['a typed phone with marks', { termo: '(41) 3322' }, [2]],
    ['a CPF fragment', { termo: '982.247' }, [2]],
    ['CNPJ digits', { termo: '5678000' }, [4]],
    ['"11 9" is the digits 119', { termo: '11 9' }, [3]],
    ['text on the name', { termo: 'souza' }, [3]],
    ['text on the trade name', { termo: 'Joias' }, [4]],
    ['"Jo" is a text', { termo: 'Jo' }, [4, 3]],
    ['"J" searches nothing: every row, by name', { termo: 'J' }, [4, 5, 3, 2]],
    ['active only', { ativo: true }, [4, 3, 2]],
    ['inactive only', { ativo: false }, [5]],
    ['birthday month', { mesAniversario: 3 }, [2]],
    ['customer or supplier', { cliente: true, fornecedor: true }, [4, 5, 3, 2]],
    ['supplier', { fornecedor: true }, [4]],
    ['phone filter', { fone: '12345' }, [3]],
    ['city of any address', { cidade: 'curit' }, [3]],
    ['street', { rua: 'praca' }, [3]],
    ['district', { bairro: 'centro' }, [3]],
    ['any of the segments', { segmentos: [4, 9] }, [3]],
    ['classification', { classificacoes: ['bom_pagador'] }, [3]],
    ['document filter', { documento: '111.444' }, [3]],
    ['id and term together', { id: 2, termo: 'souza' }, []],
    ['limit', { limite: 2 }, [4, 5]],
    ['a limit below 1 counts as 1', { limite: 0 }, [4]],
  ])('%s', async (_n, f, esperado) => expect(await ids(f)).toEqual(esperado));

  it('gives the first phone (main first, then lowest id), the first address and the e-mail', async () => {
    const [maria] = await pessoaHelper.listar({ id: 2 });
    expect(maria).toMatchObject({ fone: '41987651234', codigo_pais: '55', emails: ['maria@x.com'], cep: null });
    const [joao] = await pessoaHelper.listar({ id: 3 });
    expect(joao).toMatchObject({ fone: '11912345678', cep: '01001000', cidade: 'SAO PAULO', emails: [] });
  });

  it('a LIKE wildcard typed in the term matches itself only as text', async () => {
    expect(await ids({ termo: '%%' })).toEqual([]);
  });
});

it('a missing table answers empty without logging; another error is logged', async () => {
  expect(await pessoaHelper.listar({ termo: 'maria' })).toEqual([]);
  expect(p.logs.filter((l) => l.contexto === 'pessoaHelper.listar')).toEqual([]);
  db.exec('CREATE TABLE pessoas (id INTEGER PRIMARY KEY, nome TEXT)');
  db.exec('CREATE TABLE pessoas_fone (id INTEGER PRIMARY KEY, pessoa_id INTEGER)');
  db.exec('CREATE TABLE pessoas_endereco (id INTEGER PRIMARY KEY, pessoa_id INTEGER)');
  // the columns are missing: also "not synchronised yet"
  expect(await pessoaHelper.listar({ termo: 'maria' })).toEqual([]);
  expect(p.logs.filter((l) => l.contexto === 'pessoaHelper.listar')).toEqual([]);
  const quebrado = { select: async () => Promise.reject(new Error('database disk image is malformed')) } as never;
  expect(await pessoaHelper.listar({ termo: 'maria' }, quebrado)).toEqual([]);
  expect(p.logs.filter((l) => l.contexto === 'pessoaHelper.listar').map((l) => l.mensagem)).toEqual(['database disk image is malformed']);
});
