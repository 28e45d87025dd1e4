// Whether a sale is to become an NFC-e: decided at the sale start and again at every
// change of the receipt tax id, from the terminal's default document model, the answer
// to the tax id question and the terminal's NFC-e series.
import { lerCpfCnpj } from './documentos';
import { ErroDeVenda, MODELO_DAV, MODELO_NFCE, converteParaNfce } from './venda';

export interface TerminalFiscal {
  modeloDocumentoDefault: number | null;
  paraguai: boolean;
  /** The terminal's NFC-e series (the highest id), or null. */
  serieNfceId: number | null;
}

export interface MarcacaoNfce {
  cpf: string | null;
  modelo_conversao_id: number | null;
  serie_conversao_id: number | null;
}

/**
 * `cpfTexto` is the answer to the receipt tax id question: null when it was never asked,
 * "" when it was answered empty. A Paraguayan tax id (RUC or Cédula) is kept as typed.
 * Throws the refusal: an invalid tax id, or a conversion without an NFC-e series.
 */
export function marcacaoNfce(t: TerminalFiscal, modelo: number | null, cpfTexto: string | null): MarcacaoNfce {
  let cpf: string | null = null;
  if (cpfTexto !== null && cpfTexto.trim() !== '') {
    if (t.paraguai) cpf = cpfTexto.trim();
    else {
      const lido = lerCpfCnpj(cpfTexto);
      if (!lido) throw new ErroDeVenda('venda.erros.cpfInvalido', 'CPF/CNPJ da nota inválido.');
      cpf = lido.digitos;
    }
  }
  const converte = modelo === MODELO_DAV && converteParaNfce(t.modeloDocumentoDefault, cpfTexto === null ? null : (cpf ?? ''));
  if (converte && t.serieNfceId === null) throw new ErroDeVenda('venda.erros.semSerieNfce', 'Terminal sem série de NFC-e para a conversão — sincronize a base.');
  return { cpf, modelo_conversao_id: converte ? MODELO_NFCE : null, serie_conversao_id: converte ? t.serieNfceId : null };
}
