// Outside pages the home screen opens, and the maker named in its footer.
export const URL_WORKSPACE = 'https://workspace.zelvio.app';
export const URL_REDES_SOCIAIS = 'https://www.instagram.com/zelvio.app';
export const FABRICANTE = 'Zelvio Sistemas';
