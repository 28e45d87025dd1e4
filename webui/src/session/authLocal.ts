// Operators authenticate against the local copy of the ERP's users, so a login works
// without connection. Passwords are compared as MD5 digests (any case).
import { bancoLocal, ehNaoSincronizado, ehSemTabela, tabelaExiste } from '../data';
import { host } from '../shell/comandosHost';
import { logUi } from '../shell/log';
import { gravarMarcador, lerMarcador, removerMarcador } from '../shell/sessao';
import { lerBooleano, type Linha } from './terminal';

export type Identidade = {
  login: string;
  usuarioId: number;
  empresaId: number;
  nome: string;
  nivelId: number | null;
  nivelNome: string | null;
  idioma: string | null;
  avatarUrl: string | null;
  schemaInfoId: number | null;
  terminal: boolean;
};

export const FALHAS = {
  naoEncontrado: 'Usuário inválido ou sem permissão para a empresa.',
  inativo: 'Usuário inativo.',
  semAcesso: 'Usuário sem acesso à empresa.',
  senha: 'Senha inválida.',
  semCartao: 'Passe o cartão.',
} as const;

let md5: (texto: string) => Promise<string> = (t) => host.md5Hex(t);

/** Replaces the digest function (tests run outside the host). */
export function usarMd5(f: ((texto: string) => Promise<string>) | undefined): void {
  md5 = f ?? ((t) => host.md5Hex(t));
}

const texto = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');
const inteiroOuNulo = (v: unknown): number | null => {
  const n = Number(v);
  return v !== null && v !== undefined && v !== '' && Number.isInteger(n) ? n : null;
};

const ULTIMO_PDV = `(SELECT "empresa_id" FROM "pdv" ORDER BY rowid DESC LIMIT 1)`;

export const usuarioHelper = {
  /** Schema id of the terminal's company: the first one of a user with access to it. */
  async schemaDoCaixa(): Promise<number | null> {
    try {
      const r = await bancoLocal.select<Linha>(
        `SELECT s."schema_info_id" AS schema FROM "usuario_schema" s
         JOIN "usuarios_empresas_acesso" a ON a."usuario_schema_id" = s."id"
         WHERE a."empresa_id" = ${ULTIMO_PDV} AND trim(coalesce(s."schema_info_id", '')) <> ''
         ORDER BY s."id" LIMIT 1`,
      );
      return inteiroOuNulo(r[0]?.schema);
    } catch (e) {
      if (!ehNaoSincronizado(e)) void logUi.general('usuarioHelper.schemaDoCaixa', e);
      return null;
    }
  },

  /** The user record for a login or a card key, joined to the terminal's company. */
  async validar(onde: 'login' | 'cartao', valor: string): Promise<Linha | undefined> {
    try {
      const comNivel = await tabelaExiste('nivel');
      const filtro = onde === 'login' ? 'lower(u."usuario") = $1' : `trim(coalesce(u."chavecartao", '')) = $1`;
      const r = await bancoLocal.select<Linha>(
        `SELECT u."id" AS usuario_id, u."usuario" AS login, u."senha" AS senha, u."apelido" AS apelido,
                u."nome_completo" AS nome_completo, u."idioma" AS idioma, u."avatar" AS avatar, u."ativo" AS usuario_ativo,
                s."ativo" AS ativo, a."acesso" AS acesso, s."schema_info_id" AS schema_info_id, s."terminal" AS terminal,
                a."empresa_id" AS empresa_id, coalesce(s."nivel_id", u."nivel_id") AS nivel_id
                ${comNivel ? ', n."descricao" AS nivel_nome' : ''}
         FROM "usuarios" u
         JOIN "usuario_schema" s ON s."usuario_id" = u."id"
         JOIN "usuarios_empresas_acesso" a ON a."usuario_schema_id" = s."id"
         ${comNivel ? 'LEFT JOIN "nivel" n ON n."id" = coalesce(s."nivel_id", u."nivel_id")' : ''}
         WHERE a."empresa_id" = ${ULTIMO_PDV} AND ${filtro}
         ORDER BY s."ativo" DESC, a."acesso" DESC, u."id" DESC LIMIT 1`,
        [valor],
      );
      return r[0];
    } catch (e) {
      if (!ehSemTabela(e)) void logUi.general('usuarioHelper.validar', e);
      return undefined;
    }
  },

  /** `usuario_schema.terminal` of a user (for the schema when given; active rows first). */
  async marcaDeTerminal(usuarioId: number, schemaInfoId?: number | null): Promise<boolean> {
    try {
      const r = await bancoLocal.select<Linha>(
        `SELECT "terminal" FROM "usuario_schema" WHERE "usuario_id" = $1 AND ($2 IS NULL OR "schema_info_id" = $2)
         ORDER BY "ativo" DESC, "id" DESC LIMIT 1`,
        [usuarioId, schemaInfoId ?? null],
      );
      return lerBooleano(r[0]?.terminal, false);
    } catch (e) {
      if (!ehNaoSincronizado(e)) void logUi.general('usuarioHelper.marcaDeTerminal', e);
      return false;
    }
  },
};

const ALIASES = ['vendas', 'vendas@', 'terminal', 'terminal@'];

/** Shared terminal aliases become "vendas@<schema>"; anything else is trimmed and lower-cased. */
export async function loginCompleto(login: string): Promise<string> {
  const t = login.trim();
  if (ALIASES.includes(t.toLowerCase())) {
    const schema = await usuarioHelper.schemaDoCaixa();
    return schema === null ? t : `vendas@${schema}`;
  }
  return t.toLowerCase();
}

/** The avatar as a URL: an http(s) text, or a JSON text whose `url` is one. */
export function urlDoAvatar(avatar: unknown): string | null {
  const ehUrl = (v: unknown): v is string => typeof v === 'string' && /^https?:\/\//i.test(v.trim());
  if (ehUrl(avatar)) return avatar.trim();
  if (typeof avatar === 'string') {
    try {
      const j = JSON.parse(avatar) as unknown;
      if (j && typeof j === 'object' && ehUrl((j as Linha).url)) return String((j as Linha).url).trim();
    } catch {
      // not JSON
    }
  } else if (avatar && typeof avatar === 'object' && ehUrl((avatar as Linha).url)) return String((avatar as Linha).url).trim();
  return null;
}

function ehLoginDeTerminalDoSchema(login: string, schema: number | null): boolean {
  if (schema === null) return false;
  return [`vendas@${schema}`, `terminal@${schema}`, `terminal.${schema}`].includes(login);
}

function identidadeDa(l: Linha): Identidade {
  const login = texto(l.login).toLowerCase();
  const schemaInfoId = inteiroOuNulo(l.schema_info_id);
  const nome = [l.apelido, l.nome_completo, l.login].map(texto).find((v) => v) ?? '';
  return {
    login,
    usuarioId: Number(l.usuario_id),
    empresaId: Number(l.empresa_id),
    nome,
    nivelId: inteiroOuNulo(l.nivel_id),
    nivelNome: texto(l.nivel_nome) || null,
    idioma: texto(l.idioma) || null,
    avatarUrl: urlDoAvatar(l.avatar),
    schemaInfoId,
    terminal: lerBooleano(l.terminal, false) || ehLoginDeTerminalDoSchema(login, schemaInfoId),
  };
}

function conferirSituacao(l: Linha | undefined): Linha {
  if (!l) throw new Error(FALHAS.naoEncontrado);
  if (!lerBooleano(l.usuario_ativo, true) || !lerBooleano(l.ativo, true)) throw new Error(FALHAS.inativo);
  if (!lerBooleano(l.acesso, false)) throw new Error(FALHAS.semAcesso);
  return l;
}

/** Base64 of the UTF-8 bytes of a text. */
function base64Utf8(t: string): string {
  let bin = '';
  for (const b of new TextEncoder().encode(t)) bin += String.fromCharCode(b);
  return btoa(bin);
}

export const authLocal = {
  loginCompleto,

  async autenticar(login: string, senha: string): Promise<Identidade> {
    const completo = await loginCompleto(login);
    const l = conferirSituacao(await usuarioHelper.validar('login', completo.toLowerCase()));
    const digitada = (await md5(senha)).toLowerCase();
    if (digitada !== texto(l.senha).toLowerCase()) throw new Error(FALHAS.senha);
    return identidadeDa(l);
  },

  async autenticarPorCartao(cartao: string): Promise<Identidade> {
    const t = cartao.trim();
    if (!t) throw new Error(FALHAS.semCartao);
    return identidadeDa(conferirSituacao(await usuarioHelper.validar('cartao', base64Utf8(t))));
  },

  getSession: () => lerMarcador(),
  login: (user: string, name: string) => gravarMarcador(user, name),
  logout: () => removerMarcador(),
};
