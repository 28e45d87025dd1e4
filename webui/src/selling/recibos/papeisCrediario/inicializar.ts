// The closing prints a crediário sale's papers through this hook.
import { definirDocumentosDoCrediario } from '../../fechamento/aposFechar';
import { daVenda } from './daVenda';

definirDocumentosDoCrediario((venda) => daVenda(venda));
