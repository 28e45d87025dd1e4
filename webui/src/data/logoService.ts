// The company logo: downloaded again only when the company's logo file changed.
import { ambiente, textoDoErro } from './ambiente';
import { bancoLocal, lerOuVazio } from './banco';
import { empresaDoTerminal } from './terminalLocal';

export const CHAVE_LOGO = 'zelvio.logo.arquivoId';

async function logoArquivoId(empresaId: number): Promise<number | undefined> {
  const linhas = await lerOuVazio(
    () =>
      bancoLocal.select<{ logo_arquivo_id: unknown }>(
        'SELECT "logo_arquivo_id" FROM "empresa" ORDER BY ("id" = $1) DESC, rowid LIMIT 1',
        [empresaId],
      ),
    [],
  );
  const n = Number(linhas[0]?.logo_arquivo_id);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

export function tipoDoLogo(bytes: Uint8Array): 'png' | 'jpg' | undefined {
  if (bytes.length >= 4 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return 'png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpg';
  return undefined;
}

export const logoService = {
  async atualizar(): Promise<void> {
    const { motor, http, arquivos, armazenamento, log } = ambiente();
    if (!motor.dentroDoHost) return;
    try {
      const empresaId = await empresaDoTerminal();
      if (!empresaId) return;
      const arquivoId = await logoArquivoId(empresaId);
      if (!arquivoId || armazenamento.getItem(CHAVE_LOGO) === String(arquivoId)) return;
      const r = await http.fetch<{ logo_url?: unknown }>(`/platform/company/${empresaId}/logo`, { auth: { tipo: 'sha256' } });
      if (r.error) throw new Error(r.msg || `Erro ${r.statusCode}`);
      const url = typeof r.data?.logo_url === 'string' ? r.data.logo_url.trim() : '';
      if (!url) return;
      await arquivos.logoBaixar(url);
      armazenamento.setItem(CHAVE_LOGO, String(arquivoId));
    } catch (e) {
      log.general('logo.atualizar', textoDoErro(e));
    }
  },

  async ler(): Promise<{ bytes: Uint8Array; tipo: 'png' | 'jpg' | undefined } | undefined> {
    const { motor, arquivos } = ambiente();
    if (!motor.dentroDoHost) return undefined;
    try {
      const b64 = await arquivos.logoLer();
      const bin = atob(b64);
      const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
      return { bytes, tipo: tipoDoLogo(bytes) };
    } catch {
      return undefined;
    }
  },
};
