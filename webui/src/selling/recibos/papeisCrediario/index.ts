// Crediário papers: booklet, promissory notes and the debt acknowledgements of a sale
// or a conditional.
export { daVenda, type VendaDosPapeis, type ResultadoPapeisVenda } from './daVenda';
export { daCondicional, type DadosConfissaoCondicional, type PecaDaCondicional, type DesfechoCondicional } from './confissaoCondicional';
export { pecasDaCondicional, type LinhaDeCondicional } from '../../../domain/papeisCrediario';
