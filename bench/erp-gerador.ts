// Generates a large store in the stand-in ERP and measures the first download
// a terminal would get. Prints figures; pass/fail is not its business.
// Run: bench/erp-gerador.sh [--produtos 200000] [--clientes 1000000]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { gunzipSync } from "node:zlib";
import { Database, abrirBanco } from "../standins/erp/src/banco.ts";

import { gerarDemo } from "../standins/erp/src/demo.ts";
import { confirmarLote, proximoLote } from "../standins/erp/src/download.ts";
import { TABELAS, tipoSqlite } from "../standins/erp/src/schema.ts";

const { values } = parseArgs({ options: { produtos: { type: "string" }, clientes: { type: "string" }, manter: { type: "boolean" } } });
const produtos = Number(values.produtos ?? 200_000);
const clientes = Number(values.clientes ?? 1_000_000);
const pasta = mkdtempSync(join(tmpdir(), "erp-bench-"));
const seg = (t0: bigint) => (Number(process.hrtime.bigint() - t0) / 1e9).toFixed(2);

async function principal() {
  try {
    const db = abrirBanco(join(pasta, "erp.db"));
    let t = process.hrtime.bigint();
    gerarDemo(db, { produtos, clientes });
    console.log(`geracao: ${produtos} produtos, ${clientes} clientes em ${seg(t)} s`);
    const alteracoes = db.prepare("SELECT count(*) FROM alteracoes").pluck().get() as number;
    console.log(`linhas no log de alteracoes: ${alteracoes}`);

    // Terminal side: a plain SQLite with the translated types.
    const local = new Database(join(pasta, "terminal.db"));
    for (const tb of TABELAS) {
      const cols = tb.colunas.map(([c, tp]) => (c === "id" && !tb.colunas.some(([x]) => x === "hibrido_id") ? `"id" INTEGER PRIMARY KEY` : c === "hibrido_id" ? `"hibrido_id" INTEGER PRIMARY KEY AUTOINCREMENT` : `"${c}" ${tipoSqlite(tp)}`));
      local.exec(`CREATE TABLE "${tb.nome}" (${cols.join(", ")})`);
      if (tb.colunas.some(([x]) => x === "hibrido_id")) local.exec(`CREATE UNIQUE INDEX "idx_local_${tb.nome}_id" ON "${tb.nome}" ("id")`);
    }
    let lotes = 0;
    let bytesGz = 0;
    let bytesSql = 0;
    let registros = 0;
    let tGerar = 0;
    let tAplicar = 0;
    for (;;) {
      t = process.hrtime.bigint();
      const lote = await proximoLote(db, 1, "dados");
      tGerar += Number(process.hrtime.bigint() - t) / 1e9;
      if (!lote) break;
      lotes++;
      bytesGz += lote.gz.length;
      registros += lote.registros;
      t = process.hrtime.bigint();
      const sql = gunzipSync(lote.gz).toString("utf8");
      bytesSql += sql.length;
      local.exec(sql); // the batch carries its own transaction
      tAplicar += Number(process.hrtime.bigint() - t) / 1e9;
      confirmarLote(db, 1, "dados");
    }
    console.log(`primeiro download: ${lotes} lote(s), ${registros} registros`);
    console.log(`  gzip ${(bytesGz / 1048576).toFixed(1)} MiB, sql ${(bytesSql / 1048576).toFixed(1)} MiB`);
    console.log(`  montar lotes no servidor: ${tGerar.toFixed(2)} s; aplicar no terminal: ${tAplicar.toFixed(2)} s`);
    console.log(`  produtos no terminal: ${local.prepare("SELECT count(*) FROM produtos").pluck().get()}`);
    local.close();
    db.close();
  } finally {
    if (!values.manter) rmSync(pasta, { recursive: true, force: true });
    else console.log(`dados mantidos em ${pasta}`);
  }
}

principal().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
