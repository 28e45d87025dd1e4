// The open receiving dialog: its register, UUID and releases (null when closed).
import { criarLoja } from '../../shell/loja';
import type { RegistroDeLiberacao } from '../liberacao/entrada';

export interface SessaoDeRecebimento {
  vez: number;
  caixa: { id: number; pdvUuid: string | null };
  gavetaAutomatica: boolean;
  empresaId: number;
  uuid: string;
  liberacoes: RegistroDeLiberacao[];
}

export const lojaRecebimento = criarLoja<SessaoDeRecebimento | null>(null);
