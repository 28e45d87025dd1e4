// Public face of product lookup for the sale, returns, conditional and price-lookup screens.
export { criarServicoDeProdutos, type ProdutoDaVenda, type ResultadoBusca, type Selecionar, type TerminalDaBusca } from './busca';
export { servicoDeProdutos, escanear, pesquisar, sugestoes, recarregarProdutos, terminalDaBusca, buscasEmAndamento, contextoDePesquisa } from './servico';
export { ErroDeProduto, interpretarCodigo, quantidadeDoItem, pareceDescricao, ordenarVariacoes, gtinValido, type CodigoLido } from './leituraCodigo';
export { pesquisarProdutos, sugestoesDeProdutos, type CriteriosDePesquisa, type LinhaDePesquisa } from './pesquisa';
export { lerFontesFiscais, prepararImpostosDaVenda, impostosDaOperacao, dadosFiscaisDoProduto } from './fontesFiscais';
export { criarIndicesDeProdutos } from './indices';
export { DialogoBuscaProduto, type PropsDialogoBuscaProduto } from './DialogoBuscaProduto';
export { EscolhaDeVariacao, type PropsEscolhaDeVariacao } from './EscolhaDeVariacao';
export { useSugestoes, ListaDeSugestoes, textoDaSugestao } from './sugestoes';
