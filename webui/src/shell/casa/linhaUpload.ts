// The text of the home screen's "Upload de Dados" row, from the queue state and summary.

type Traduzir = (chave: string, valores?: Record<string, unknown>) => string;

export interface EstadoDoEnvio {
  rodando: boolean;
  ultimoEnvioEm?: string;
}

export interface ResumoDoEnvio {
  pendentes: number;
  comErro: number;
  ultimoErro?: string;
}

export function textoDaLinhaUpload(t: Traduzir, estado: EstadoDoEnvio, resumo: ResumoDoEnvio, formatarHora: (iso: string) => string): string {
  if (estado.rodando) return t('sync.upload.enviando', { n: resumo.pendentes });
  if (resumo.comErro > 0) {
    const base = t('sync.upload.falhou', { n: resumo.pendentes });
    return resumo.ultimoErro ? `${base} · ${resumo.ultimoErro}` : base;
  }
  if (resumo.pendentes > 0) return t('sync.upload.aEnviar', { n: resumo.pendentes });
  if (estado.ultimoEnvioEm) return t('sync.upload.sincronizadoEm', { quando: formatarHora(estado.ultimoEnvioEm) });
  return t('sync.upload.nadaAEnviar');
}
