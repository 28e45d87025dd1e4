// The customer features that install services into the shell when the page starts.
import './cashback/inicializar';
