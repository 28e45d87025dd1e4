import { describe, expect, test } from 'vitest';
import { marcacaoNfce, type TerminalFiscal } from './nfce';
import { MODELO_DAV, MODELO_ORCAMENTO } from './venda';

const dav: TerminalFiscal = { modeloDocumentoDefault: MODELO_DAV, paraguai: false, serieNfceId: 7 };
const nfce: TerminalFiscal = { ...dav, modeloDocumentoDefault: 2 };
const semSerie: TerminalFiscal = { ...dav, serieNfceId: null };
const paraguai: TerminalFiscal = { ...dav, paraguai: true };

describe('marking a sale for NFC-e', () => {
  test.each<[string, TerminalFiscal, number, string | null, { cpf: string | null; modelo_conversao_id: number | null; serie_conversao_id: number | null } | string]>([
    ['default NFC-e converts without the question', nfce, MODELO_DAV, null, { cpf: null, modelo_conversao_id: 2, serie_conversao_id: 7 }],
    ['default DAV, question never asked: stays a DAV', dav, MODELO_DAV, null, { cpf: null, modelo_conversao_id: null, serie_conversao_id: null }],
    ['default DAV, answered empty: NFC-e without tax id', dav, MODELO_DAV, '  ', { cpf: null, modelo_conversao_id: 2, serie_conversao_id: 7 }],
    ['a valid CPF converts with its digits', dav, MODELO_DAV, '529.982.247-25', { cpf: '52998224725', modelo_conversao_id: 2, serie_conversao_id: 7 }],
    ['a valid CNPJ converts', dav, MODELO_DAV, '11.222.333/0001-81', { cpf: '11222333000181', modelo_conversao_id: 2, serie_conversao_id: 7 }],
    ['an invalid tax id is refused', dav, MODELO_DAV, '111.111.111-11', 'CPF/CNPJ da nota inválido.'],
    ['converting needs the NFC-e series', semSerie, MODELO_DAV, '', 'Terminal sem série de NFC-e para a conversão — sincronize a base.'],
    ['without conversion the series is not needed', semSerie, MODELO_DAV, null, { cpf: null, modelo_conversao_id: null, serie_conversao_id: null }],
    ['a quote never converts, but keeps the tax id', nfce, MODELO_ORCAMENTO, '52998224725', { cpf: '52998224725', modelo_conversao_id: null, serie_conversao_id: null }],
    ['Paraguay keeps the RUC as typed', paraguai, MODELO_DAV, ' 80012345-6 ', { cpf: '80012345-6', modelo_conversao_id: 2, serie_conversao_id: 7 }],
  ])('%s', (_caso, terminal, modelo, cpf, esperado) => {
    if (typeof esperado === 'string') expect(() => marcacaoNfce(terminal, modelo, cpf)).toThrow(esperado);
    else expect(marcacaoNfce(terminal, modelo, cpf)).toEqual(esperado);
  });
});
