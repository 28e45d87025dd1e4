// The local settings store (conf.ini): loaded once per page start, rewritten whole at
// every save, and never overwritten with defaults after a failed read.
import { CONFIG_PADRAO, escreverConfig, lerConfig, type ConfigLocal } from '../domain/confIni';
import { host } from '../shell/comandosHost';
import { dentroDoHost } from '../shell/host';
import { logUi } from '../shell/log';

export type EstadoCarga = 'primeiraVez' | 'arquivo' | 'falha';

export const RECUSA_GRAVACAO =
  'O conf.ini não pôde ser lido nesta sessão; a gravação foi recusada para não apagar a configuração. Reinicie o PDV.';

export const RELIDO_ANTES_DE_GRAVAR = 'O conf.ini foi lido de novo agora; confira a configuração e salve outra vez.';

/** What the store needs from the host (tests give a folder of their own). */
export type ArquivoConf = { ler(): Promise<string | null>; gravar(texto: string): Promise<unknown>; dentroDoHost: boolean };

const arquivoDoHost: ArquivoConf = {
  ler: () => host.readConfIni(),
  gravar: (t) => host.writeConfIni(t),
  dentroDoHost,
};

let arquivo: ArquivoConf = arquivoDoHost;
let config: ConfigLocal = { ...CONFIG_PADRAO, logins: [] };
let estado: EstadoCarga | undefined;
const ouvintes = new Set<(c: ConfigLocal) => void>();

function avisar() {
  for (const o of [...ouvintes]) o(config);
}

export const configLocal = {
  /** Replaces where the file is read and written (tests). */
  usarArquivo(a: ArquivoConf | undefined): void {
    arquivo = a ?? arquivoDoHost;
    config = { ...CONFIG_PADRAO, logins: [] };
    estado = undefined;
  },

  async load(): Promise<ConfigLocal> {
    if (!arquivo.dentroDoHost) {
      avisar();
      return config;
    }
    try {
      const texto = await arquivo.ler();
      estado = texto === null || texto === undefined ? 'primeiraVez' : 'arquivo';
      config = lerConfig(texto);
    } catch (e) {
      estado = 'falha';
      config = { ...CONFIG_PADRAO, logins: [] };
      void logUi.boot('config/load', e);
    }
    avisar();
    return config;
  },

  carregou: (): boolean => estado !== 'falha',
  estado: (): EstadoCarga | undefined => estado,
  getSettings: (): ConfigLocal => config,

  async save(novo: ConfigLocal): Promise<void> {
    if (!arquivo.dentroDoHost) {
      config = novo;
      avisar();
      return;
    }
    if (estado === 'falha') {
      await configLocal.load();
      if (estado === 'falha') throw new Error(RECUSA_GRAVACAO);
      // `novo` was built on the defaults held while the file was unreadable: writing it
      // now would replace the file's settings with them. The caller starts again from
      // the settings just read.
      throw new Error(RELIDO_ANTES_DE_GRAVAR);
    }
    await arquivo.gravar(escreverConfig(novo));
    config = novo;
    avisar();
  },

  subscribe(f: (c: ConfigLocal) => void): () => void {
    ouvintes.add(f);
    return () => ouvintes.delete(f);
  },
};
