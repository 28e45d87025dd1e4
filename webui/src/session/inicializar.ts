// Wires the session feature into the page: conf.ini is loaded at start, the ERP client
// learns the terminal token, the data layer reports into the start-up event list, and
// the company and terminal records feed the header.
import { erpAuth } from '../api/erpAuth';
import { configurarDados } from '../data';
import { definirCarregadorDeConfig, lojaEmpresa, lojaTerminal } from '../shell/servicos';
import { configLocal } from './configLocal';
import { eventosDeInicializacao } from './eventos';
import { empresaStore, lerBooleano, pdvHelper, pdvStore } from './terminal';

definirCarregadorDeConfig(() => configLocal.load());
erpAuth.definirFonteDoTokenDoPdv(() => pdvHelper.obterToken());

configurarDados({
  evento: (e) => {
    if (e.progresso && e.tipo === 'passo') eventosDeInicializacao.progresso(e.chave, e.progresso);
    else eventosDeInicializacao.adicionar(e);
  },
});

empresaStore.subscribe(() => {
  const e = empresaStore.atual();
  lojaEmpresa.definir(e ? { cnpj: e.cnpj ?? null, unidade: e.unidade ?? null } : null);
});

pdvStore.subscribe(() => {
  const r = pdvStore.atual();
  if (!r) return lojaTerminal.definir(null);
  let tefAtivo = false;
  try {
    const tef = typeof r.tef === 'string' ? (JSON.parse(r.tef) as unknown) : r.tef;
    tefAtivo = !!tef && typeof tef === 'object' && String((tef as Record<string, unknown>).status ?? '').toLowerCase() === 'ativo';
  } catch {
    tefAtivo = lerBooleano(r.tef, false);
  }
  lojaTerminal.definir({ nomeExibicao: pdvStore.nomeExibicao(), tefAtivo });
});

