// conf.ini: reading, the fixed layout the terminal writes, and the rules of the
// remembered-login list. Pure functions; the store that talks to the host lives in
// the session feature.

export type LoginLembrado = { email: string; senha: string; atualizado: string };

export type ConfigLocal = {
  tefHost: string;
  manterHistoricoItens: boolean;
  requisitarDelivery: boolean;
  usuarioComoVendedor: boolean;
  naoEnviarEnderecoCupom: boolean;
  imprimirDavDireto: boolean;
  imprimirDevolucaoDireto: boolean;
  impressoraA4: string;
  davFormato: 'cupom' | 'a4';
  davAcao: 'imprimir' | 'visualizar';
  davSegundaVia: boolean;
  confissaoFormato: 'cupom' | 'a4';
  buscaProdutoFoco: 'descricao' | 'marca';
  impressoraEscPos: string;
  impressoraModelo: string;
  impressoraPaginaCodigo: string;
  impressoraColunas: number;
  impressoraPular: number;
  impressoraCortarPapel: boolean;
  logins: LoginLembrado[];
};

export const CONFIG_PADRAO: Readonly<ConfigLocal> = Object.freeze({
  tefHost: '',
  manterHistoricoItens: false,
  requisitarDelivery: false,
  usuarioComoVendedor: false,
  naoEnviarEnderecoCupom: false,
  imprimirDavDireto: true,
  imprimirDevolucaoDireto: true,
  impressoraA4: '',
  davFormato: 'cupom',
  davAcao: 'imprimir',
  davSegundaVia: false,
  confissaoFormato: 'cupom',
  buscaProdutoFoco: 'descricao',
  impressoraEscPos: '',
  impressoraModelo: 'epson',
  impressoraPaginaCodigo: 'pc850',
  impressoraColunas: 48,
  impressoraPular: 3,
  impressoraCortarPapel: true,
  logins: [] as LoginLembrado[],
});

export const MAX_LOGINS = 20;
export const MAX_SENHAS = 8;
export const DIAS_VALIDADE = 60;
export const PREFIXO_CIFRADO = 'enc:v1:';

/** Key → value, by the reading rules: trimmed lines, comments and sections skipped, later lines win. */
export function lerPares(texto: string): Map<string, string> {
  const pares = new Map<string, string>();
  for (const bruta of texto.split('\n')) {
    const linha = bruta.replace(/\r$/, '').trim();
    if (!linha || linha.startsWith(';') || linha.startsWith('#') || linha.startsWith('[')) continue;
    const i = linha.indexOf('=');
    if (i < 0) continue;
    const chave = linha.slice(0, i).trim();
    if (!chave) continue;
    pares.set(chave, linha.slice(i + 1).trim());
  }
  return pares;
}

function booleano(v: string | undefined, padrao: boolean): boolean {
  if (v === undefined || v.trim() === '') return padrao;
  return ['true', '1', 'sim', 'yes'].includes(v.trim().toLowerCase());
}

function texto(v: string | undefined, padrao: string): string {
  return v === undefined ? padrao : v;
}

function textoNaoVazio(v: string | undefined, padrao: string): string {
  return v === undefined || v.trim() === '' ? padrao : v;
}

function inteiro(v: string | undefined, padrao: number, minimo: number): number {
  if (v === undefined || v.trim() === '') return padrao;
  const n = Number(v.trim());
  if (!Number.isFinite(n)) return padrao;
  const t = Math.trunc(n);
  return t >= minimo ? t : padrao;
}

const dois = (n: number) => String(n).padStart(2, '0');

/** Local date as `YYYY-MM-DD`. */
export function dataLocal(d: Date): string {
  return `${d.getFullYear()}-${dois(d.getMonth() + 1)}-${dois(d.getDate())}`;
}

/** Calendar days from `de` (YYYY-MM-DD) to `ate`; NaN when `de` is not a date. */
export function diasEntre(de: string, ate: Date): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(de.trim());
  if (!m) return Number.NaN;
  const a = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const b = Date.UTC(ate.getFullYear(), ate.getMonth(), ate.getDate());
  return Math.round((b - a) / 86_400_000);
}

/** Shared terminal logins ("vendas", "terminal@12", "vendas.3"…) become "vendas@"; others trimmed and lower-cased. */
export function normalizarEmailLembrado(email: string): string {
  const e = email.trim().toLowerCase();
  return /^(vendas|terminal)([@.]\d*)?$/.test(e) ? 'vendas@' : e;
}

/** Whether an entry may still be used (not older than 60 days; a date that does not read counts as today). */
export function loginValido(l: LoginLembrado, hoje: Date): boolean {
  const d = diasEntre(l.atualizado, hoje);
  return Number.isNaN(d) || d <= DIAS_VALIDADE;
}

/** The remembered logins of a parsed file, in file order. */
export function lerLogins(pares: Map<string, string>, hoje: Date): LoginLembrado[] {
  const saida: LoginLembrado[] = [];
  const vistos = new Set<string>();
  const incluir = (email: string | undefined, senha: string | undefined, atualizado: string | undefined) => {
    const e = normalizarEmailLembrado(email ?? '');
    if (!e || vistos.has(e)) return;
    vistos.add(e);
    const data = (atualizado ?? '').trim();
    saida.push({ email: e, senha: senha ?? '', atualizado: data || dataLocal(hoje) });
  };
  const antigoEmail = pares.get('LOGIN_EMAIL');
  const antigaSenha = pares.get('LOGIN_SENHA');
  if (antigoEmail && antigaSenha) incluir(antigoEmail, antigaSenha, undefined);
  for (let n = 1; n <= MAX_LOGINS; n++) incluir(pares.get(`LOGIN_${n}_EMAIL`), pares.get(`LOGIN_${n}_SENHA`), pares.get(`LOGIN_${n}_ATUALIZADO`));
  return saida;
}

export function lerConfig(textoArquivo: string | null | undefined, hoje: Date = new Date()): ConfigLocal {
  const p = lerPares(textoArquivo ?? '');
  const d = CONFIG_PADRAO;
  return {
    tefHost: texto(p.get('TEF_HOST'), d.tefHost),
    manterHistoricoItens: booleano(p.get('MANTER_HISTORICO_ITENS'), d.manterHistoricoItens),
    requisitarDelivery: booleano(p.get('REQUISITAR_DELIVERY'), d.requisitarDelivery),
    usuarioComoVendedor: booleano(p.get('USUARIO_LOGADO_VENDEDOR'), d.usuarioComoVendedor),
    naoEnviarEnderecoCupom: booleano(p.get('NAO_ENVIAR_ENDERECO_CUPOM'), d.naoEnviarEnderecoCupom),
    imprimirDavDireto: booleano(p.get('IMPRIMIR_DAV_DIRETO'), d.imprimirDavDireto),
    imprimirDevolucaoDireto: booleano(p.get('IMPRIMIR_DEVOLUCAO_DIRETO'), d.imprimirDevolucaoDireto),
    impressoraA4: texto(p.get('IMPRESSORA_A4'), d.impressoraA4),
    davFormato: p.get('DAV_ULTIMO_FORMATO') === 'a4' ? 'a4' : 'cupom',
    davAcao: p.get('DAV_ULTIMA_ACAO') === 'visualizar' ? 'visualizar' : 'imprimir',
    davSegundaVia: booleano(p.get('DAV_SEGUNDA_VIA'), d.davSegundaVia),
    confissaoFormato: p.get('CONFISSAO_FORMATO') === 'a4' ? 'a4' : 'cupom',
    buscaProdutoFoco: (p.get('BUSCA_PRODUTO_FOCO') ?? '').toLowerCase() === 'marca' ? 'marca' : 'descricao',
    impressoraEscPos: texto(p.get('IMPRESSORA_ESC_POS'), d.impressoraEscPos),
    impressoraModelo: textoNaoVazio(p.get('IMPRESSORA_MODELO'), d.impressoraModelo),
    impressoraPaginaCodigo: textoNaoVazio(p.get('IMPRESSORA_PAGINA_CODIGO'), d.impressoraPaginaCodigo),
    impressoraColunas: inteiro(p.get('IMPRESSORA_COLUNAS'), d.impressoraColunas, 1),
    impressoraPular: inteiro(p.get('IMPRESSORA_PULAR'), d.impressoraPular, 0),
    impressoraCortarPapel: booleano(p.get('IMPRESSORA_CORTAR_PAPEL'), d.impressoraCortarPapel),
    logins: lerLogins(p, hoje),
  };
}

// Values are written on one line: line breaks would start a new key.
const umaLinha = (v: string) => v.replace(/[\r\n]+/g, ' ');
const par = (k: string, v: string | number | boolean) => `${k}=${umaLinha(String(v))}`;

export function escreverConfig(c: ConfigLocal): string {
  const linhas: string[] = [
    '; Configuração do PDV Zelvio — lido em runtime, ao lado do executável.',
    '',
    '; Operação',
    '; TEF_HOST: onde está o cliente TEF — vazio = nesta máquina (127.0.0.1)',
    par('TEF_HOST', c.tefHost),
    par('MANTER_HISTORICO_ITENS', c.manterHistoricoItens),
    par('REQUISITAR_DELIVERY', c.requisitarDelivery),
    par('USUARIO_LOGADO_VENDEDOR', c.usuarioComoVendedor),
    par('NAO_ENVIAR_ENDERECO_CUPOM', c.naoEnviarEnderecoCupom),
    '',
    '; Imprimir direto ao concluir (desligado = pergunta antes)',
    par('IMPRIMIR_DAV_DIRETO', c.imprimirDavDireto),
    par('IMPRIMIR_DEVOLUCAO_DIRETO', c.imprimirDevolucaoDireto),
    '',
    '; DAV com as opções (IMPRIMIR_DAV_DIRETO=false): a impressora A4 e a última escolha',
    par('IMPRESSORA_A4', c.impressoraA4),
    par('DAV_ULTIMO_FORMATO', c.davFormato),
    par('DAV_ULTIMA_ACAO', c.davAcao),
    par('DAV_SEGUNDA_VIA', c.davSegundaVia),
    '',
    '; Confissão de dívida ao concluir: cupom (térmica) ou a4 (IMPRESSORA_A4)',
    par('CONFISSAO_FORMATO', c.confissaoFormato),
    '',
    '; Busca de produtos: o campo que recebe o foco ao abrir — descricao (padrão) ou marca',
    par('BUSCA_PRODUTO_FOCO', c.buscaProdutoFoco),
    '',
    '; Impressora ESC-POS',
    par('IMPRESSORA_ESC_POS', c.impressoraEscPos),
    par('IMPRESSORA_MODELO', c.impressoraModelo),
    par('IMPRESSORA_PAGINA_CODIGO', c.impressoraPaginaCodigo),
    par('IMPRESSORA_COLUNAS', c.impressoraColunas),
    par('IMPRESSORA_PULAR', c.impressoraPular),
    par('IMPRESSORA_CORTAR_PAPEL', c.impressoraCortarPapel),
    '',
    '; Lembrar-me do login — UM POR OPERADOR (o caixa é compartilhado).',
    '; A senha vai CIFRADA. Apagar as 3 linhas de um número = esquecer aquele operador.',
  ];
  c.logins.slice(0, MAX_LOGINS).forEach((l, i) => {
    const n = i + 1;
    linhas.push(par(`LOGIN_${n}_EMAIL`, l.email), par(`LOGIN_${n}_SENHA`, l.senha), par(`LOGIN_${n}_ATUALIZADO`, l.atualizado));
  });
  return `${linhas.join('\n')}\n`;
}

/**
 * The list after saving one login: the new entry (dated today) first, then the other
 * entries still valid without its e-mail, cut to 20; only the first 8 entries that
 * have a password keep it.
 */
export function listaAposSalvar(lista: LoginLembrado[], email: string, senha: string, hoje: Date): LoginLembrado[] {
  const e = normalizarEmailLembrado(email);
  const novo: LoginLembrado = { email: e, senha, atualizado: dataLocal(hoje) };
  const demais = lista.filter((l) => normalizarEmailLembrado(l.email) !== e && loginValido(l, hoje));
  let comSenha = 0;
  return [novo, ...demais].slice(0, MAX_LOGINS).map((l) => {
    if (!l.senha) return l;
    comSenha++;
    return comSenha <= MAX_SENHAS ? l : { ...l, senha: '' };
  });
}

/** Remembered e-mails still in use, newest first (list order). */
export function emailsValidos(lista: LoginLembrado[], hoje: Date): string[] {
  return lista.filter((l) => loginValido(l, hoje)).map((l) => l.email);
}

/** Suggestions for the typed text: prefix matches, then matches elsewhere, at most 6. */
export function sugestoesDeEmail(lembrados: string[], digitado: string): string[] {
  const t = digitado.trim().toLowerCase();
  if (!t || lembrados.includes(t)) return [];
  const comeca = lembrados.filter((e) => e.startsWith(t));
  const contem = lembrados.filter((e) => !e.startsWith(t) && e.includes(t));
  return [...comeca, ...contem].slice(0, 6);
}

/** A password stored by older versions: the base64 of its UTF-8 bytes; empty when invalid. */
export function lerSenhaBase64(valor: string): string {
  const v = valor.trim();
  if (!v || v.length % 4 === 1 || !/^[A-Za-z0-9+/]*={0,2}$/.test(v)) return '';
  try {
    const bin = atob(v);
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return '';
  }
}
