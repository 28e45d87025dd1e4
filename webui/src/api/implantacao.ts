// Public deployment values the host serves beside the embedded page.
export type Implantacao = { api_url: string; tempo_real_url: string };

let carregando: Promise<Implantacao> | undefined;
let fixa: Implantacao | undefined;

function semBarraFinal(url: string): string {
  return url.replace(/\/+$/, '');
}

/** Reads ./implantacao.json once; a failed read is retried on the next call. */
export function obterImplantacao(): Promise<Implantacao> {
  if (fixa) return Promise.resolve(fixa);
  carregando ??= (async () => {
    const r = await fetch('./implantacao.json', { cache: 'no-store' });
    if (!r.ok) throw new Error(`Configuração de implantação indisponível (HTTP ${r.status}).`);
    const j = (await r.json()) as Partial<Implantacao>;
    return { api_url: semBarraFinal(String(j.api_url ?? '')), tempo_real_url: semBarraFinal(String(j.tempo_real_url ?? '')) };
  })().catch((e: unknown) => {
    carregando = undefined;
    throw e;
  });
  return carregando;
}

/** The ERP API base URL. */
export async function urlDaApi(): Promise<string> {
  const { api_url } = await obterImplantacao();
  if (!api_url) throw new Error('Endereço da API do ERP não configurado (api_url).');
  return api_url;
}

/** Fixes the deployment values (tests, or a caller that already knows them). */
export function definirImplantacao(v: Implantacao | undefined): void {
  fixa = v && { api_url: semBarraFinal(v.api_url), tempo_real_url: semBarraFinal(v.tempo_real_url) };
  carregando = undefined;
}
