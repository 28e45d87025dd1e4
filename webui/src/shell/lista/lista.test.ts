import { describe, expect, it } from 'vitest';
import { CONFIG_MOEDA_PADRAO } from '../../domain/numeros';
import { corDaAcao, dataHoraAuditoria, entradaExpansivel, lerEntradasAuditoria, usuarioDaEntrada, valorAuditado } from './auditoria';
import { criarCarregador, pedirProximaPagina, type EstadoCarga } from './carregador';
import { aplicarPreferencias, moverNaOrdem, moverPara, preferenciasParaSalvar } from './preferencias';
import { gerarCsv, linhaInativa, nomeDoCsv, textoDaCelula } from './valores';
import type { ColunaLista } from './tipos';

describe('audit entries', () => {
  it.each([
    ['inseriu cliente', 'green'],
    ['Reativou', 'green'],
    ['EDITOU cliente', 'blue'],
    ['cancelou venda', 'red'],
    ['excluiu', 'red'],
    ['inativou cliente', 'red'],
    ['  inativou', 'red'],
    ['aprovou', 'yellow'],
    ['', 'yellow'],
  ])('%j is %s', (acao, cor) => {
    expect(corDaAcao(acao)).toBe(cor);
  });

  it('reads the server answer leniently', () => {
    const [a, b, c] = lerEntradasAuditoria([
      { id: 1, acao: 'editou', usuario: 7, motivo: '  ', itens: '[{"campo":"fone","de":"1","para":{"n":2}}]', obs: 'ok' },
      { id: 2, acao: 'inativou', n_usuario: 'RICARDO', usuario: 3, motivo: 'duplicado', data_request: '2025-12-20T09:00:00Z', itens: null },
      { acao: 'inseriu' },
    ]);
    expect(a).toMatchObject({ motivo: null, itens: [{ campo: 'fone', de: '1', para: { n: 2 } }], obs: 'ok' });
    expect(usuarioDaEntrada(a)).toBe('7');
    expect(usuarioDaEntrada(b)).toBe('RICARDO');
    expect(b.itens).toEqual([]);
    expect(entradaExpansivel(a)).toBe(true);
    expect(entradaExpansivel(b)).toBe(false);
    expect(c.id).toBe(2);
    expect(lerEntradasAuditoria({ itens: [{ id: 9, acao: 'editou' }] })).toHaveLength(1);
    expect(lerEntradasAuditoria('nada')).toEqual([]);
  });

  it('shows values and dates', () => {
    expect(valorAuditado(null)).toBe('—');
    expect(valorAuditado('')).toBe('—');
    expect(valorAuditado(0)).toBe('0');
    expect(valorAuditado(false)).toBe('false');
    expect(valorAuditado({ a: [1] })).toBe('{"a":[1]}');
    expect(dataHoraAuditoria('2025-11-03 14:10:00')).toBe('03/11/2025 14:10');
    const d = new Date(2025, 10, 3, 14, 10);
    expect(dataHoraAuditoria(d.toISOString())).toBe('03/11/2025 14:10');
    expect(dataHoraAuditoria('ontem')).toBe('ontem');
  });
});

type Pendente = { body: Record<string, unknown>; resolver: (l: number[]) => void; rejeitar: (e: unknown) => void };

function fonteManual() {
  const pedidos: Pendente[] = [];
  const listar = (body: Record<string, unknown>) =>
    new Promise<number[]>((resolver, rejeitar) => pedidos.push({ body, resolver, rejeitar }));
  return { pedidos, listar };
}

const linhas = (n: number, desde = 0) => Array.from({ length: n }, (_, i) => desde + i);

describe('list loading', () => {
  it('keeps only the newest load answer', async () => {
    const f = fonteManual();
    const estados: EstadoCarga<number>[] = [];
    let filtro = 'a';
    const c = criarCarregador<number>({ listar: f.listar, corpo: () => ({ busca: filtro }), aoMudar: (e) => estados.push(e), aoErro: () => {} });
    const primeira = c.carregar();
    filtro = 'b';
    const segunda = c.carregar();
    expect(f.pedidos.map((p) => p.body)).toEqual([{ busca: 'a' }, { busca: 'b' }]);
    f.pedidos[1].resolver([2, 2]);
    await segunda;
    f.pedidos[0].resolver([1]);
    await primeira;
    expect(c.estado).toMatchObject({ linhas: [2, 2], carregando: false, temMais: false });
    expect(estados.at(-1)!.linhas).toEqual([2, 2]);
  });

  it('a failure of an older load is not reported', async () => {
    const f = fonteManual();
    const erros: unknown[] = [];
    const c = criarCarregador<number>({ listar: f.listar, corpo: () => ({}), aoMudar: () => {}, aoErro: (e) => erros.push(e) });
    const a = c.carregar();
    const b = c.carregar();
    f.pedidos[0].rejeitar(new Error('velho'));
    f.pedidos[1].rejeitar(new Error('novo'));
    await Promise.all([a, b]);
    expect(erros).toEqual([new Error('novo')]);
    expect(c.estado.carregando).toBe(false);
  });

  it('pages while the answer is full and appends them', async () => {
    const f = fonteManual();
    const c = criarCarregador<number>({ listar: f.listar, porPagina: 1000, corpo: () => ({ ativo: 'true' }), aoMudar: () => {}, aoErro: () => {} });
    const p0 = c.carregar();
    expect(f.pedidos[0].body).toEqual({ ativo: 'true', pagina: 0, limite: 1000 });
    f.pedidos[0].resolver(linhas(1000));
    await p0;
    expect(c.estado.temMais).toBe(true);
    // not near the end yet: row 898 shown of 1000
    expect(pedirProximaPagina(898, 1000, c.estado)).toBe(false);
    expect(pedirProximaPagina(900, 1000, c.estado)).toBe(true);
    const p1 = c.proximaPagina();
    void c.proximaPagina(); // a second request while loading is ignored
    expect(f.pedidos).toHaveLength(2);
    expect(f.pedidos[1].body).toEqual({ ativo: 'true', pagina: 1, limite: 1000 });
    f.pedidos[1].resolver(linhas(999, 1000));
    await p1;
    expect(c.estado).toMatchObject({ pagina: 1, temMais: false, carregando: false });
    expect(c.estado.linhas).toHaveLength(1999);
    await c.proximaPagina();
    expect(f.pedidos).toHaveLength(2);
  });

  it('a page that returns after a new load is dropped', async () => {
    const f = fonteManual();
    const c = criarCarregador<number>({ listar: f.listar, porPagina: 2, corpo: () => ({}), aoMudar: () => {}, aoErro: () => {} });
    const p0 = c.carregar();
    f.pedidos[0].resolver([1, 2]);
    await p0;
    const pagina = c.proximaPagina();
    const nova = c.carregar();
    f.pedidos[2].resolver([9]);
    await nova;
    f.pedidos[1].resolver([3, 4]);
    await pagina;
    expect(c.estado.linhas).toEqual([9]);
  });

  it('without a page size it asks once and sends no paging', async () => {
    const f = fonteManual();
    const c = criarCarregador<number>({ listar: f.listar, corpo: () => ({ length: '75' }), aoMudar: () => {}, aoErro: () => {} });
    const p = c.carregar();
    f.pedidos[0].resolver(linhas(75));
    await p;
    expect(f.pedidos[0].body).toEqual({ length: '75' });
    expect(c.estado.temMais).toBe(false);
  });
});

describe('column preferences', () => {
  const cols = [{ id: 'id', width: 80 }, { id: 'nome' }, { id: 'fone', defaultVisible: false }, { id: 'cidade' }];
  it('applies the saved order, then the columns missing from it', () => {
    const l = aplicarPreferencias(cols, { ativas: { fone: true, nome: false }, ordem: ['cidade', 'sumiu', 'id'] });
    expect(l.ordem).toEqual(['cidade', 'id', 'nome', 'fone']);
    expect(l.visiveis).toEqual({ cidade: true, id: true, nome: false, fone: true });
  });
  it('reads saved column states with widths and hide', () => {
    const l = aplicarPreferencias(cols, { ativas: {}, ordem: [{ colId: 'nome', width: 320, hide: true }, { colId: 'id' }] });
    expect(l.ordem).toEqual(['nome', 'id', 'fone', 'cidade']);
    expect(l.visiveis.nome).toBe(false);
    expect(l.larguras).toEqual({ id: 80, nome: 320 });
  });
  it('empty preferences keep the defaults, and saving round-trips', () => {
    const l = aplicarPreferencias(cols, { ativas: {}, ordem: [] });
    expect(l.visiveis).toEqual({ id: true, nome: true, fone: false, cidade: true });
    const salvo = preferenciasParaSalvar({ ...l, ordem: ['fone', 'id', 'nome', 'cidade'] });
    expect(salvo.ativas).toEqual({ fone: false, id: true, nome: true, cidade: true });
    expect(salvo.ordem[0]).toMatchObject({ colId: 'fone', width: 150, hide: true, rowGroup: false, pivot: false });
    expect(aplicarPreferencias(cols, salvo)).toEqual({ ...l, ordem: ['fone', 'id', 'nome', 'cidade'], larguras: { id: 80, nome: 150, fone: 150, cidade: 150 } });
  });
  it('moves entries', () => {
    expect(moverNaOrdem(['a', 'b', 'c'], 0, -1)).toEqual(['a', 'b', 'c']);
    expect(moverNaOrdem(['a', 'b', 'c'], 2, -1)).toEqual(['a', 'c', 'b']);
    expect(moverPara(['a', 'b', 'c', 'd'], 0, 2)).toEqual(['b', 'c', 'a', 'd']);
  });
});

describe('cells and export', () => {
  const cfg = { ...CONFIG_MOEDA_PADRAO };
  const cols: ColunaLista[] = [
    { field: 'nome', headerName: 'Nome' },
    { field: 'valor', headerName: 'Valor', tipo: 'currency' },
    { field: 'preco', headerName: 'Preço', tipo: 'unitario' },
    { field: 'qtd', headerName: 'Qtd', tipo: 'quantidade' },
    { field: 'desc', headerName: 'Desc', tipo: 'percentual' },
    { field: 'ativo', headerName: 'Ativo', boolean: true },
  ];
  it.each([
    [{ nome: 'A', valor: '1234.5', preco: 1.5, qtd: 2.5, desc: 10.555, ativo: '1' }, ['A', 'R$ 1.234,50', 'R$ 1,50', '2,5', '10,56%', 'Sim']],
    [{ nome: null, valor: null, preco: '', qtd: undefined, desc: null, ativo: 'false' }, ['', '—', '—', '—', '—', 'Não']],
    [{ nome: 'B', valor: 0, preco: 0, qtd: 0, desc: 0, ativo: 1 }, ['B', 'R$ 0,00', 'R$ 0,00', '0', '0%', 'Sim']],
  ])('%j', (linha, esperado) => {
    expect(cols.map((c) => textoDaCelula(c, linha, cfg, { sim: 'Sim', nao: 'Não' }))).toEqual(esperado);
  });
  it('CSV quotes what needs quoting', () => {
    const csv = gerarCsv(cols.slice(0, 2), [{ nome: 'Silva; "Zé"', valor: 10 }], cfg, { sim: 'Sim', nao: 'Não' });
    expect(csv).toBe('Nome;Valor\r\n"Silva; ""Zé""";R$ 10,00\r\n');
    expect(nomeDoCsv('Clientes')).toBe('Clientes.csv');
    expect(nomeDoCsv('a/b:c')).toBe('a_b_c.csv');
  });
  it.each([
    [{ ativo: false }, true],
    [{ ativo: 0 }, true],
    [{ ativo: 'false' }, true],
    [{ ativo: null }, false],
    [{ ativo: true }, false],
    [{}, false],
  ])('row %j inactive: %s', (l, esperado) => {
    expect(linhaInativa(l)).toBe(esperado);
  });
});
