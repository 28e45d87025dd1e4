// Runs the benchmarks that use the web UI's modules through vite (they use import.meta.glob).
// From the repository root, one folder's benchmark:
//   cd webui && npx vitest run --config ../bench/vitest.config.mjs venda
//   cd webui && BENCH_SERVIR=1 npx vitest run --config ../bench/vitest.config.mjs fechamento
// (BENCH_SERVIR=1: the finish through the real host too; needs a built zelvio-pdv.)
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
export default {
  root: resolve(aqui, '../webui'),
  server: { fs: { allow: [resolve(aqui, '..')] } },
  test: {
    environment: 'node',
    globals: true,
    include: [resolve(aqui, '*/*.medida.ts')],
    testTimeout: 30 * 60 * 1000,
    hookTimeout: 5 * 60 * 1000,
  },
};
