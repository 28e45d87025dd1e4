// The terminal's company as the notification reader needs it: its product group and schema.
import { bancoLocal, lerOuVazio } from '../data';

export async function empresaDoTerminalLocal(): Promise<{ grupo?: string; schemaInfoId?: number }> {
  try {
    const r = await lerOuVazio(
      () =>
        bancoLocal.select<{ grupo: unknown; schema_info_id: unknown }>(
          `SELECT "grupo", "schema_info_id" FROM "empresa"
           ORDER BY ("id" = (SELECT "empresa_id" FROM "pdv" ORDER BY rowid DESC LIMIT 1)) DESC, rowid LIMIT 1`,
        ),
      [],
    );
    const l = r[0];
    if (!l) return {};
    const n = Number(l.schema_info_id);
    return {
      grupo: typeof l.grupo === 'string' && l.grupo.trim() ? l.grupo.trim() : undefined,
      schemaInfoId: l.schema_info_id !== null && Number.isFinite(n) ? n : undefined,
    };
  } catch {
    return {};
  }
}
