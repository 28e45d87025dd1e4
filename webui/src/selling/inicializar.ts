// The selling features that install services into the shell when the page starts.
import './liberacao/inicializar';
import './caixa/inicializar';
import './venda/inicializar';
import './fechamento/inicializar';
import './recibos/papeisCrediario/inicializar';
import './valePresente/inicializar';
import './tef/inicializar';
