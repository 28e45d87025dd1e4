// A new customer's form opened from elsewhere (the sale's quick registration): the
// prefilled fields and what to do with the saved customer. Taken once by the form.
import type { PessoaForm } from '../../domain/pessoas';
import type { PessoaDoServidor } from './servidor';

export interface RascunhoDeCliente {
  dados: Partial<PessoaForm>;
  aoSalvar?: (p: PessoaDoServidor) => void;
}

let pendente: RascunhoDeCliente | null = null;

export const rascunhoDeCliente = {
  definir(r: RascunhoDeCliente): void {
    pendente = r;
  },
  tomar(): RascunhoDeCliente | null {
    const r = pendente;
    pendente = null;
    return r;
  },
};
