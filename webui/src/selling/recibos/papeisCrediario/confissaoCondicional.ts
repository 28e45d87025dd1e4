// The liability and debt acknowledgement of a conditional: the pieces the customer
// took home, printed when a conditional is closed with pieces still out.
import { CONFIG_MOEDA_PADRAO, type ConfigMoeda } from '../../../domain/numeros';
import { somarValores, textoDeMora } from '../../../domain/papeisCrediario';
import { dec } from '../../../domain/decimais';
import { t } from '../../../i18n';
import { formatarCpfCnpj, formatarFone } from '../formatos';
import { lerConfigMoeda } from '../../../shell/campos/configMoeda';
import { lerEmpresaPapeis, lerTerminalPapeis, leitorLocal, lojaDe, type LeitorSql } from './dados';
import { avisar, imprimirConfissao, registrar, type Desfecho, type OpcoesEnvio } from './envio';
import type { Confissao, Peca } from './tipos';

/** A piece the customer has: code, description (with the variation), quantity, unit price, total. */
export type PecaDaCondicional = {
  codigo: string | number;
  descricao: string;
  quantidade: string | number;
  valorUnitario: string | number;
  total: string | number;
};

export type DadosConfissaoCondicional = {
  /** The conditional's number (its id). */
  numero: string | number;
  /** When it was issued. */
  data: string | Date;
  cliente: {
    nome: string;
    /** CPF or CNPJ, digits or formatted. */
    documento?: string | null;
    telefone?: string | null;
    codigo?: string | number | null;
    endereco?: string | null;
  };
  /**
   * The pieces, already merged (see `pecasDaCondicional` in domain/papeisCrediario for
   * the open + returned + invoiced lists); lines with quantity 0 are left out here.
   */
  pecas: PecaDaCondicional[];
  /** The conditional's `data_limite_conclusao`, when it has one. */
  dataLimite?: string | null;
  /** The conditional's company; the terminal's when absent. */
  empresaId?: number | null;
};

export type OpcoesConfissaoCondicional = OpcoesEnvio & { leitor?: LeitorSql; moeda?: ConfigMoeda };

/** What happened: printed, not asked for (flag off / no pieces), or why not. */
export type DesfechoCondicional = Desfecho | 'desligado' | 'semPecas';

/**
 * Prints the "Termo de responsabilidade e confissão de dívida" of a conditional, when
 * the terminal flag `confissao_divida_promissoria` is on and there are pieces: an A4
 * PDF to IMPRESSORA_A4 when conf.ini says CONFISSAO_FORMATO=a4, else the checking copy
 * on the receipt printer. The late-fee sentence comes from the company's financial
 * parameters, the fine capped at 2 %. Never throws: a missing printer or a failure is
 * shown as a toast and logged (under "papeisCrediario.condicional"), and the answer
 * says what happened.
 */
export async function daCondicional(c: DadosConfissaoCondicional, o: OpcoesConfissaoCondicional = {}): Promise<DesfechoCondicional> {
  try {
    const leitor = o.leitor ?? leitorLocal;
    const terminal = await lerTerminalPapeis(leitor);
    if (!terminal.flags.confissaoDividaPromissoria) return 'desligado';
    const pecas: Peca[] = c.pecas
      .filter((p) => !dec(String(p.quantidade)).isZero())
      .map((p) => ({ codigo: String(p.codigo), descricao: p.descricao, quantidade: String(p.quantidade), valorUnitario: String(p.valorUnitario), total: dec(String(p.total)).toFixed(2) }));
    if (pecas.length === 0) return 'semPecas';
    const empresaId = c.empresaId ?? terminal.empresaId;
    const dados = empresaId !== null ? await lerEmpresaPapeis(empresaId, leitor) : { empresa: null, mora: null, simboloMoeda: null };
    const base = o.moeda ?? (await lerConfigMoeda().catch(() => CONFIG_MOEDA_PADRAO));
    const moeda: ConfigMoeda = { ...base, simbolo: dados.simboloMoeda ?? base.simbolo };
    const confissao: Confissao = {
      tipo: 'condicional',
      numero: String(c.numero),
      dataEmissao: c.data,
      loja: lojaDe(dados.empresa),
      devedor: {
        nome: c.cliente.nome.trim(),
        codigo: c.cliente.codigo === null || c.cliente.codigo === undefined ? '' : String(c.cliente.codigo),
        documento: c.cliente.documento?.trim() ? formatarCpfCnpj(c.cliente.documento) : '',
        telefone: c.cliente.telefone?.trim() ? formatarFone(c.cliente.telefone) : '',
        endereco: c.cliente.endereco?.trim() ?? '',
      },
      parcelas: [],
      pecas,
      valorTotal: somarValores(pecas.map((p) => p.total)),
      dataLimite: c.dataLimite?.trim() || null,
      mora: textoDeMora(dados.mora, true),
      moeda,
      logo: o.logo,
    };
    return await imprimirConfissao(confissao, dados.empresa, o);
  } catch (e) {
    registrar(o, 'papeisCrediario.condicional', e instanceof Error ? e.message : String(e));
    avisar(o, 'erro', t('common.erroPadrao'));
    return 'falhou';
  }
}
