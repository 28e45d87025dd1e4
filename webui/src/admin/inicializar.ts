// Installs the administration features into the shell's registries (loaded by main.tsx).
import './registro/inicializar';
import './configuracao/inicializar';
import './suporte/inicializar';
