// Printer discovery for the settings screen: CUPS queues, device ports and USB printers
// CUPS sees but that have no queue yet, plus creating that queue.
import { host as hostReal } from '../../shell/comandosHost';
import { logUi } from '../../shell/log';

/** A USB printer without a queue: what the screen offers as "criar a fila". */
export type CandidatoUsb = { uri: string; rotulo: string; nome: string };

export type ImpressorasDisponiveis = { impressoras: string[]; portas: string[]; usb: CandidatoUsb[] };

export type HostDeImpressoras = {
  listPrinters(): Promise<string[]>;
  listPorts(): Promise<string[]>;
  cupsUsb(): Promise<[string[], string[]]>;
  adicionarImpressoraUsb(nome: string, uri: string): Promise<unknown>;
};

const PREFIXO_USB = 'usb://';

function textoDoErro(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') return (e as { message: string }).message;
  return String(e);
}

const listaDeTextos = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

/** The device address of a queue line ("device for recibo: socket://…"): the text after the first ": ". */
function uriDaFila(linha: string): string | undefined {
  const i = linha.indexOf(': ');
  return i < 0 ? undefined : linha.slice(i + 2).trim();
}

/** "usb://EPSON/TM-T20X?serial=1" → "EPSON TM-T20X". */
export function rotuloDoUsb(uri: string): string {
  let resto = uri.slice(PREFIXO_USB.length);
  const q = resto.indexOf('?');
  if (q >= 0) resto = resto.slice(0, q);
  let decodificado = resto;
  try {
    decodificado = decodeURIComponent(resto);
  } catch {
    // a stray "%" leaves the text as CUPS wrote it
  }
  return decodificado.replace(/\//g, ' ').trim();
}

/** Queue name for a label: runs of anything but ASCII letters and digits become "_", none at the ends. */
export function nomeDeFila(rotulo: string): string {
  return rotulo.replace(/[^A-Za-z0-9]+/g, '_').replace(/^_+|_+$/g, '');
}

/**
 * USB printers that still need a queue: the first "usb://" word of each device line,
 * skipping addresses an existing queue already serves and names that come out empty.
 */
export function candidatosUsb(dispositivos: string[], filas: string[]): CandidatoUsb[] {
  const emUso = new Set(filas.map(uriDaFila).filter((u): u is string => !!u));
  const vistos = new Set<string>();
  const saida: CandidatoUsb[] = [];
  for (const linha of dispositivos) {
    const uri = linha.split(/\s+/).find((p) => p.startsWith(PREFIXO_USB));
    if (!uri || emUso.has(uri) || vistos.has(uri)) continue;
    vistos.add(uri);
    const rotulo = rotuloDoUsb(uri);
    const nome = nomeDeFila(rotulo);
    if (!nome) continue;
    saida.push({ uri, rotulo, nome });
  }
  return saida;
}

export type DependenciasImpressoras = {
  host?: HostDeImpressoras;
  log?: (contexto: string, mensagem: string) => void;
};

export function criarImpressoras(dep: DependenciasImpressoras = {}) {
  const h = (): HostDeImpressoras => dep.host ?? hostReal;
  const log = (contexto: string, mensagem: string) => {
    if (dep.log) dep.log(contexto, mensagem);
    else void logUi.general(contexto, mensagem);
  };
  // Each list settles on its own; a failure is logged and counts as empty.
  const pedir = async <T>(comando: string, f: () => Promise<T>, vazio: T): Promise<T> => {
    try {
      return await f();
    } catch (e) {
      log('impressao.disponiveis', `${comando}: ${textoDoErro(e)}`);
      return vazio;
    }
  };

  return {
    async disponiveis(): Promise<ImpressorasDisponiveis> {
      const [impressoras, portas, usb] = await Promise.all([
        pedir('list_printers', () => h().listPrinters(), [] as string[]),
        pedir('list_ports', () => h().listPorts(), [] as string[]),
        pedir('cups_usb', () => h().cupsUsb(), [[], []] as [string[], string[]]),
      ]);
      const par = Array.isArray(usb) ? usb : [];
      return {
        impressoras: listaDeTextos(impressoras),
        portas: listaDeTextos(portas),
        usb: candidatosUsb(listaDeTextos(par[0]), listaDeTextos(par[1])),
      };
    },

    /** Creates the queue for a USB printer and answers its name. */
    async adicionarUsb(c: Pick<CandidatoUsb, 'nome' | 'uri'>): Promise<string> {
      try {
        await h().adicionarImpressoraUsb(c.nome, c.uri);
        return c.nome;
      } catch (e) {
        const texto = textoDoErro(e);
        log('impressao.adicionarUsb', `${c.uri}: ${texto}`);
        throw new Error(texto);
      }
    },
  };
}

export type Impressoras = ReturnType<typeof criarImpressoras>;

export const impressoras: Impressoras = criarImpressoras();
