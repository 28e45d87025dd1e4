// Pieces every thermal document shares: company header, title block, observation,
// signature, item count, footer, and the rules that fit names into a line.
import { centro, espaco, par, separador, titulo, type Bloco, type BlocoImagem } from '../../domain/escpos';
import { t } from '../../i18n';
import { formatarCpfCnpj, formatarFone } from './formatos';

/** The maker's address printed under the product name in every footer. */
export const ENDERECO_DO_FABRICANTE = 'www.zelvio.com.br';

export type EmpresaRecibo = {
  razaoSocial: string;
  fantasia?: string | null;
  cnpj?: string | null;
  logradouro?: string | null;
  numero?: string | null;
  cidade?: string | null;
  uf?: string | null;
  fone?: string | null;
};

export type PessoaRecibo = {
  codigo?: number | string | null;
  nome: string;
  cpfCnpj?: string | null;
  fone?: string | null;
  endereco?: string | null;
};

const LIGACOES = new Set(['DE', 'DA', 'DO', 'DAS', 'DOS', 'E']);
const tam = (s: string) => [...s].length;
const cortar = (s: string, n: number) => [...s].slice(0, Math.max(0, n)).join('');

/**
 * Fits a name into `largura` characters: drops the linking words (DE, DA, DO, DAS,
 * DOS, E) between the first and last word, then turns the middle words into their
 * initials, then cuts.
 */
export function nomeCurto(nome: string, largura: number): string {
  const limpo = nome.trim().replace(/\s+/g, ' ');
  if (tam(limpo) <= largura) return limpo;
  let palavras = limpo.split(' ');
  const ultimo = palavras.length - 1;
  palavras = palavras.filter((p, i) => i === 0 || i === ultimo || !LIGACOES.has(p.toUpperCase()));
  let texto = palavras.join(' ');
  if (tam(texto) <= largura) return texto;
  texto = palavras.map((p, i) => (i === 0 || i === palavras.length - 1 ? p : `${[...p][0]}.`)).join(' ');
  if (tam(texto) <= largura) return texto;
  return cortar(texto, largura);
}

/** "code - name" shortened to the width; only the name when there is no code. */
export function codigoNome(codigo: number | string | null | undefined, nome: string, largura: number): string {
  const c = codigo === null || codigo === undefined ? '' : String(codigo).trim();
  if (!c) return nomeCurto(nome, largura);
  const prefixo = `${c} - `;
  return prefixo + nomeCurto(nome, largura - tam(prefixo));
}

/** A pair whose value is a person shown as code-name, fitted to what the label leaves. */
export function parPessoa(rotulo: string, pessoa: PessoaRecibo, colunas: number, destaque: boolean | 'grande' = false): Bloco {
  return par(rotulo, codigoNome(pessoa.codigo, pessoa.nome, colunas - tam(rotulo) - 1), destaque);
}

/** Company header: name as title, CNPJ, address (in two lines when long), phone. */
export function cabecalhoEmpresa(empresa: EmpresaRecibo | null | undefined, colunas: number, logo?: BlocoImagem | null): Bloco[] {
  const blocos: Bloco[] = [];
  if (logo) blocos.push(logo);
  if (!empresa) return blocos;
  const nome = empresa.razaoSocial.trim();
  const fantasia = (empresa.fantasia ?? '').trim();
  const nomeImpresso = tam(nome) <= colunas ? nome : fantasia && tam(fantasia) <= colunas ? fantasia : cortar(nome, colunas);
  if (nomeImpresso) blocos.push(titulo(nomeImpresso));
  if (empresa.cnpj?.trim()) blocos.push(centro(t('recibo.cnpj', { cnpj: formatarCpfCnpj(empresa.cnpj) })));
  const rua = [empresa.logradouro?.trim(), empresa.numero?.trim()].filter(Boolean).join(', ');
  const cidade = [empresa.cidade?.trim(), empresa.uf?.trim()].filter(Boolean).join('/');
  const endereco = [rua, cidade].filter(Boolean).join(' - ');
  if (endereco) {
    const corte = endereco.lastIndexOf(' - ');
    if (tam(endereco) > colunas && corte > 0) {
      blocos.push(centro(endereco.slice(0, corte)), centro(endereco.slice(corte + 3)));
    } else blocos.push(centro(endereco));
  }
  if (empresa.fone?.trim()) blocos.push(centro(t('recibo.fone', { fone: formatarFone(empresa.fone) })));
  return blocos;
}

/** "═", the title, an optional subtitle, the fiscal notice (unless waived), "═". */
export function blocoTitulo(tituloDoc: string, opcoes: { subtitulo?: string | null; semAviso?: boolean } = {}): Bloco[] {
  const blocos: Bloco[] = [separador('═'), titulo(tituloDoc)];
  if (opcoes.subtitulo) blocos.push(centro(opcoes.subtitulo));
  if (!opcoes.semAviso) blocos.push(centro(t('recibo.semValorFiscal')));
  blocos.push(separador('═'));
  return blocos;
}

/** "─", "OBSERVAÇÃO" centred, one text per non-empty line; nothing for an empty text. */
export function observacao(textoObs: string | null | undefined): Bloco[] {
  const linhas = (textoObs ?? '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  if (linhas.length === 0) return [];
  return [separador('─'), centro(t('recibo.observacao')), ...linhas.map((l): Bloco => ({ tipo: 'texto', texto: l }))];
}

/** Two blank lines, a centred rule (width − 8, kept between 16 and 32) and the label. */
export function assinatura(rotulo: string, colunas: number): Bloco[] {
  const n = Math.min(32, Math.max(16, colunas - 8));
  return [espaco(2), centro('_'.repeat(n)), centro(rotulo)];
}

/** "─" and "Nº Itens: n" with the total, in bold. */
export function contagemItens(n: number | string, total: string): Bloco[] {
  return [separador('─'), par(t('recibo.nItens', { n }), total, true)];
}

export function rodape(): Bloco[] {
  return [centro(t('recibo.rodape')), centro(ENDERECO_DO_FABRICANTE)];
}

export const rotulos = {
  emissao: () => t('recibo.rotulo.emissao'),
  cliente: () => t('recibo.rotulo.cliente'),
  vendedor: () => t('recibo.rotulo.vendedor'),
  cpfCnpj: () => t('recibo.rotulo.cpfCnpj'),
  fone: () => t('recibo.rotulo.fone'),
  observacao: () => t('recibo.observacao'),
};
