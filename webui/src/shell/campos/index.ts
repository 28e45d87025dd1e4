// Shared form fields and number display, for every screen.
export {
  configMoeda,
  carregarConfigMoeda,
  recarregarConfigMoeda,
  observarConfigMoeda,
  esquecerConfigMoeda,
  useConfigMoeda,
  lerConfigMoeda,
  definirLeitorMoeda,
  type ConfigMoeda,
} from './configMoeda';
export {
  CampoNumero,
  CampoTotal,
  CampoUnitario,
  CampoQuantidade,
  CampoPercentual,
  CampoCambio,
  casasDoCampo,
  type TipoCampoNumero,
  type PropsCampoNumero,
} from './CampoNumero';
export { useNumeros, type Numeros } from './useNumeros';
export { TextoInteligente, type PropsTextoInteligente } from './TextoInteligente';
export { CampoData, type PropsCampoData } from './CampoData';
export {
  DateRangeFilter,
  localeDoCalendario,
  type PropsDateRangeFilter,
  type ControleDateRangeFilter,
  type Periodo,
  type PresetPeriodo,
} from './DateRangeFilter';
export { isoLocal, dataDeIso, textoDoPeriodo, periodoDoPreset, dataCurta } from './datas';
export { ImageUploadField, ehArquivoDeImagem, type PropsImageUploadField, type ArquivoArmazenado } from './ImageUploadField';
export { cacheDeImagens } from './imagens';
export { CHAVE_WEBCAM } from './useWebcam';
