// Runs the sale-line benchmark through vite (the web UI's modules use import.meta.glob).
// From the repository root:  cd webui && npx vitest run --config ../bench/venda/vitest.config.mjs
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
export default {
  root: resolve(aqui, '../../webui'),
  server: { fs: { allow: [resolve(aqui, '../..')] } },
  test: {
    environment: 'node',
    globals: true,
    include: [resolve(aqui, '*.medida.ts')],
    testTimeout: 30 * 60 * 1000,
    hookTimeout: 5 * 60 * 1000,
  },
};
