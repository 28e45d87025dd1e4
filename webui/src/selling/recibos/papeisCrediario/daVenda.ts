// The papers of a closed crediário sale: the booklet when the crediário means is
// "Carnê", the promissory notes and the debt acknowledgement when the terminal asks
// for them. The sale is already closed: failures are shown and logged, never thrown.
import { CONFIG_MOEDA_PADRAO, type ConfigMoeda } from '../../../domain/numeros';
import { algumPapel, numeroDaVenda, papeisDaVenda, parcelasDoDesdobramento, somarValores, textoDeMora } from '../../../domain/papeisCrediario';
import { t } from '../../../i18n';
import { lerConfigMoeda } from '../../../shell/campos/configMoeda';
import { gerarCarne } from './carne';
import { lerDevedor, lerEmpresaPapeis, lerTerminalPapeis, leitorLocal, lojaDe, type LeitorSql } from './dados';
import { NOME_DO_PAPEL, avisar, enviarA4, imprimirConfissao, logoDosPapeis, registrar, temA4, type Desfecho, type OpcoesEnvio } from './envio';
import { gerarPromissorias } from './promissoria';
import type { PapeisDeVenda } from './tipos';

type Linha = Record<string, unknown>;

/** What of a closed sale the papers need (the closing's `VendaFechada` fits). */
export type VendaDosPapeis = {
  documento: number | null;
  serieTexto: string | null;
  clienteId: number | null;
  registro: { desdobramento: Linha[]; cabecalho: Linha };
  pagamentos: ReadonlyArray<{ tipo: string; meioPagamentoId?: number }>;
  documentoUpload?: Linha;
};

export type OpcoesPapeisVenda = OpcoesEnvio & { leitor?: LeitorSql; moeda?: ConfigMoeda; agora?: Date };

export type ResultadoPapeisVenda = { carne?: Desfecho; promissorias?: Desfecho; confissao?: Desfecho };

export async function daVenda(v: VendaDosPapeis, o: OpcoesPapeisVenda = {}): Promise<ResultadoPapeisVenda> {
  const resultado: ResultadoPapeisVenda = {};
  try {
    const leitor = o.leitor ?? leitorLocal;
    const parcelas = parcelasDoDesdobramento(v.registro.desdobramento);
    const terminal = await lerTerminalPapeis(leitor);
    const meios = v.pagamentos.filter((p) => p.tipo === 'crediario').map((p) => Number(p.meioPagamentoId));
    const papeis = papeisDaVenda({ parcelas: parcelas.length, meiosCrediario: meios, flags: terminal.flags });
    if (!algumPapel(papeis)) return resultado;

    const empresaDaVenda = Number(v.documentoUpload?.empresa_id ?? v.registro.cabecalho.empresa_id);
    const empresaId = Number.isInteger(empresaDaVenda) && empresaDaVenda > 0 ? empresaDaVenda : terminal.empresaId;
    const dados = empresaId !== null ? await lerEmpresaPapeis(empresaId, leitor) : { empresa: null, mora: null, simboloMoeda: null };
    const base = o.moeda ?? (await lerConfigMoeda().catch(() => CONFIG_MOEDA_PADRAO));
    const moeda: ConfigMoeda = { ...base, simbolo: dados.simboloMoeda ?? base.simbolo };
    const devedor = await lerDevedor(v.clienteId, null, leitor);
    const numero = numeroDaVenda(v.serieTexto, v.documento);
    const papel: PapeisDeVenda = {
      loja: lojaDe(dados.empresa),
      devedor,
      numeroVenda: numero,
      documento: parcelas[0]?.documento ?? '',
      emissao: String(v.registro.cabecalho.data_emissao ?? new Date().toISOString()),
      parcelas,
      mora: textoDeMora(dados.mora, false),
      moeda,
      agora: o.agora,
    };

    let logo: string | null | undefined;
    const comLogo = async () => (logo === undefined ? (logo = await logoDosPapeis(o)) : logo);
    if (papeis.carne) {
      const nome = NOME_DO_PAPEL.carne();
      resultado.carne = temA4(nome, o) ? await enviarA4(await gerarCarne({ ...papel, logo: await comLogo() }), nome, `carnê venda ${numero}`, o) : 'semImpressora';
    }
    if (papeis.promissorias) {
      const nome = NOME_DO_PAPEL.promissoria();
      resultado.promissorias = temA4(nome, o)
        ? await enviarA4(await gerarPromissorias({ ...papel, logo: await comLogo() }), nome, `notas promissórias venda ${numero}`, o)
        : 'semImpressora';
    }
    if (papeis.confissao) {
      resultado.confissao = await imprimirConfissao(
        {
          tipo: 'venda',
          numero,
          dataEmissao: papel.emissao,
          loja: papel.loja,
          devedor,
          parcelas,
          pecas: [],
          valorTotal: somarValores(parcelas.map((p) => p.valor)),
          dataLimite: null,
          mora: textoDeMora(dados.mora, true),
          moeda,
        },
        dados.empresa,
        // the logo already read for the A4 papers is not read again
        logo !== undefined ? { ...o, logo } : o,
      );
    }
  } catch (e) {
    registrar(o, 'papeisCrediario.venda', e instanceof Error ? e.message : String(e));
    avisar(o, 'erro', t('common.erroPadrao'));
  }
  return resultado;
}
