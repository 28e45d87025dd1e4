import { describe, expect, test } from 'vitest';
import {
  CONFIG_PADRAO,
  dataLocal,
  emailsValidos,
  escreverConfig,
  lerConfig,
  lerSenhaBase64,
  listaAposSalvar,
  normalizarEmailLembrado,
  sugestoesDeEmail,
  type LoginLembrado,
} from './confIni';

const HOJE = new Date(2026, 2, 15, 10, 0, 0);
const diasAtras = (n: number) => dataLocal(new Date(2026, 2, 15 - n));

describe('reading conf.ini', () => {
  test.each([
    ['spaces around key, sign and value', '  TEF_HOST  =  10.0.0.5  ', { tefHost: '10.0.0.5' }],
    ['section and comment lines are ignored', '[geral]\nTEF_HOST=a\n; TEF_HOST=b\n# TEF_HOST=c', { tefHost: 'a' }],
    ['the later line wins, CRLF accepted', 'TEF_HOST=a\r\nTEF_HOST=b\r\n', { tefHost: 'b' }],
    ['keys are case-sensitive', 'tef_host=x', { tefHost: '' }],
    ['columns 0 reads as default, 42.9 as 42', 'IMPRESSORA_COLUNAS=0\nIMPRESSORA_PULAR=0', { impressoraColunas: 48, impressoraPular: 0 }],
    ['columns with a fraction', 'IMPRESSORA_COLUNAS=42.9', { impressoraColunas: 42 }],
    ['Sim reads true, verdadeiro false', 'MANTER_HISTORICO_ITENS=SiM\nIMPRIMIR_DAV_DIRETO=verdadeiro', { manterHistoricoItens: true, imprimirDavDireto: false }],
    ['blank boolean gives the default', 'IMPRESSORA_CORTAR_PAPEL=  ', { impressoraCortarPapel: true }],
    ['enumerations', 'DAV_ULTIMO_FORMATO=A4\nDAV_ULTIMA_ACAO=visualizar\nBUSCA_PRODUTO_FOCO=MARCA', { davFormato: 'cupom', davAcao: 'visualizar', buscaProdutoFoco: 'marca' }],
    ['blank model gives the default', 'IMPRESSORA_MODELO=\nIMPRESSORA_PAGINA_CODIGO=pc437', { impressoraModelo: 'epson', impressoraPaginaCodigo: 'pc437' }],
  ])('%s', (_nome, texto, esperado) => {
    expect(lerConfig(texto, HOJE)).toMatchObject(esperado);
  });

  test('no file gives every default', () => {
    expect(lerConfig(null, HOJE)).toEqual({ ...CONFIG_PADRAO, logins: [] });
  });

  test('remembered logins: the older pair first, duplicates and blanks skipped, aliases folded', () => {
    const texto = [
      'LOGIN_EMAIL=Antigo@Loja.com',
      'LOGIN_SENHA=c2VuaGE=',
      'LOGIN_1_EMAIL=antigo@loja.com',
      'LOGIN_1_SENHA=enc:v1:xx',
      'LOGIN_2_EMAIL=',
      'LOGIN_3_EMAIL=Terminal.1001',
      'LOGIN_3_SENHA=',
      'LOGIN_3_ATUALIZADO=2026-03-01',
    ].join('\n');
    expect(lerConfig(texto, HOJE).logins).toEqual([
      { email: 'antigo@loja.com', senha: 'c2VuaGE=', atualizado: '2026-03-15' },
      { email: 'vendas@', senha: '', atualizado: '2026-03-01' },
    ]);
  });

  test('what is written reads back the same, logins included', () => {
    const c = {
      ...CONFIG_PADRAO,
      tefHost: '192.168.0.9',
      imprimirDavDireto: false,
      davFormato: 'a4' as const,
      impressoraColunas: 42,
      impressoraPular: 0,
      logins: [
        { email: 'ana@loja.com', senha: 'enc:v1:abc', atualizado: '2026-03-10' },
        { email: 'vendas@', senha: '', atualizado: '2026-03-01' },
      ],
    };
    const texto = escreverConfig(c);
    expect(texto.startsWith('; Configuração do PDV Zelvio — lido em runtime, ao lado do executável.\n\n; Operação\n')).toBe(true);
    expect(texto.endsWith('LOGIN_2_ATUALIZADO=2026-03-01\n')).toBe(true);
    expect(texto).toContain('IMPRIMIR_DAV_DIRETO=false\nIMPRIMIR_DEVOLUCAO_DIRETO=true\n');
    expect(lerConfig(texto, HOJE)).toEqual(c);
  });

  test('a value with a line break cannot smuggle a key in', () => {
    const texto = escreverConfig({ ...CONFIG_PADRAO, tefHost: 'x\nIMPRIMIR_DAV_DIRETO=false' });
    expect(lerConfig(texto, HOJE).imprimirDavDireto).toBe(true);
  });
});

describe('remembered-login list', () => {
  const lista = (n: number, comSenha: (i: number) => boolean = () => true): LoginLembrado[] =>
    Array.from({ length: n }, (_, i) => ({ email: `op${i + 1}@loja.com`, senha: comSenha(i) ? `enc:v1:${i + 1}` : '', atualizado: diasAtras(1) }));

  test('with 20 remembered, saving a new one keeps 20 and the last drops out', () => {
    const r = listaAposSalvar(lista(20, () => false), 'novo@loja.com', '', HOJE);
    expect(r).toHaveLength(20);
    expect(r[0]).toEqual({ email: 'novo@loja.com', senha: '', atualizado: '2026-03-15' });
    expect(r.map((l) => l.email)).not.toContain('op20@loja.com');
  });

  test('after the 8th entry with a password, later ones lose it', () => {
    const r = listaAposSalvar(lista(10), 'op11@loja.com', 'enc:v1:11', HOJE);
    expect(r.filter((l) => l.senha).map((l) => l.email)).toEqual(['op11@loja.com', ...lista(7).map((l) => l.email)]);
    expect(r[8].senha).toBe('');
    // entries without a password do not count towards the 8
    const misturada = listaAposSalvar(lista(12, (i) => i % 2 === 0), 'x@loja.com', '', HOJE);
    expect(misturada.filter((l) => l.senha)).toHaveLength(6);
  });

  test('saving again moves the operator to the top, and the same alias counts as one', () => {
    const r = listaAposSalvar(lista(3), 'OP2@loja.com ', 'enc:v1:novo', HOJE);
    expect(r.map((l) => l.email)).toEqual(['op2@loja.com', 'op1@loja.com', 'op3@loja.com']);
    const t = listaAposSalvar([{ email: 'vendas@', senha: 'enc:v1:a', atualizado: diasAtras(3) }], 'terminal@1001', '', HOJE);
    expect(t).toEqual([{ email: 'vendas@', senha: '', atualizado: '2026-03-15' }]);
  });

  test('entries of 61 days are neither suggested nor kept; 60 days still are', () => {
    const l: LoginLembrado[] = [
      { email: 'velho@loja.com', senha: 'enc:v1:a', atualizado: diasAtras(61) },
      { email: 'limite@loja.com', senha: 'enc:v1:b', atualizado: diasAtras(60) },
    ];
    expect(emailsValidos(l, HOJE)).toEqual(['limite@loja.com']);
    expect(listaAposSalvar(l, 'novo@loja.com', '', HOJE).map((x) => x.email)).toEqual(['novo@loja.com', 'limite@loja.com']);
  });

  test.each([
    ['vendas', 'vendas@'],
    ['TERMINAL@', 'vendas@'],
    ['terminal.1001', 'vendas@'],
    ['vendas@1001', 'vendas@'],
    [' Maria@Loja.COM ', 'maria@loja.com'],
    ['vendas@loja.com', 'vendas@loja.com'],
  ])('alias %s → %s', (e, r) => expect(normalizarEmailLembrado(e)).toBe(r));

  test('suggestions: none for empty or exact; prefix matches first, at most 6', () => {
    const lembrados = ['ana@a.com', 'mariana@a.com', 'anabela@a.com', 'joana@a.com', 'an1@a', 'an2@a', 'an3@a', 'an4@a'];
    expect(sugestoesDeEmail(lembrados, '')).toEqual([]);
    expect(sugestoesDeEmail(lembrados, 'ana@a.com')).toEqual([]);
    expect(sugestoesDeEmail(lembrados, 'ana')).toEqual(['ana@a.com', 'anabela@a.com', 'mariana@a.com', 'joana@a.com']);
    expect(sugestoesDeEmail(lembrados, 'an')).toHaveLength(6);
  });

  test.each([
    ['c2VuaGE=', 'senha'],
    ['w6fDo28=', 'ção'],
    ['', ''],
    ['não é base64!', ''],
    ['abcde', ''],
    ['/w==', ''],
  ])('older password %j reads %j', (v, r) => expect(lerSenhaBase64(v)).toBe(r));
});
