import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { gunzipSync } from "node:zlib";
import type Database from "better-sqlite3";
import { TOKEN_PDV_PENDENTE } from "../src/demo.ts";
import { cnpjOk, cpfOk, gtinOk } from "../src/gerador.ts";
import { TOKEN_PDV, assinado, baixarEAplicar, criarBancoLocal, passaporte, subirErp, traduzirIndice, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
let local: Database.Database;
let ddl: any[];

before(async () => {
  amb = await subirErp();
  ddl = (await (await assinado(amb.base, "GET", "/general/pdv/table/full-ddl")).json()) as any[];
  local = criarBancoLocal(ddl);
});
after(() => amb.fechar());

const contar = (t: string) => local.prepare(`SELECT count(*) FROM "${t}"`).pluck().get() as number;

describe("descrição das tabelas (full-ddl)", () => {
  it("traz todas as tabelas que o terminal espera, com tipos do PostgreSQL", () => {
    const nomes = new Set(ddl.map((t) => t.item));
    for (const t of ["pdv", "empresa", "usuarios", "produtos", "produtos_preco_venda", "pessoas", "vendas", "venda_itens", "financeiro_caixa", "tef_lancamento", "tef_eventos"])
      assert.ok(nomes.has(t), t);
    const vendas = ddl.find((t) => t.item === "vendas");
    assert.ok(vendas.ddl.some((c: any) => c.column_name === "hibrido_id" && c.data_type === "integer"));
    const tipos = new Set(ddl.flatMap((t) => t.ddl.map((c: any) => c.data_type)));
    for (const tp of ["integer", "boolean", "numeric(14,2)", "character varying(255)", "jsonb", "timestamp without time zone"]) assert.ok(tipos.has(tp), tp);
  });

  it("índices com definição que o tradutor do terminal aceita, e um por expressão que ele pula", () => {
    const produtos = ddl.find((t) => t.item === "produtos");
    const cols = produtos.ddl.map((c: any) => c.column_name);
    const porNome = Object.fromEntries(produtos.chaves.indices.map((i: any) => [i.nome, i]));
    assert.ok(traduzirIndice(porNome.produtos_gtin_idx.definicao, ["gtin"], cols));
    assert.equal(traduzirIndice(porNome.produtos_descricao_lower_idx.definicao, [], cols), null);
    const regra = ddl.find((t) => t.item === "regra_ncm");
    const i = regra.chaves.indices[0];
    assert.deepEqual(traduzirIndice(i.definicao, i.colunas, regra.ddl.map((c: any) => c.column_name)), { unico: false, onde: "(ativo = 1)" });
  });

  it("tabelas híbridas viram hibrido_id AUTOINCREMENT com índice único em id", () => {
    const sql = local.prepare("SELECT sql FROM sqlite_master WHERE name = 'vendas'").pluck().get() as string;
    assert.match(sql, /"hibrido_id" INTEGER PRIMARY KEY AUTOINCREMENT/);
    assert.ok(local.prepare("SELECT 1 FROM sqlite_master WHERE name = 'idx_local_vendas_id'").get());
  });
});

describe("download de dados com cursor por terminal", () => {
  it("primeiro lote traz a base inteira e aplica no esquema local", async () => {
    const r = await baixarEAplicar(amb.base, local);
    assert.equal(r.status, 200);
    assert.ok(r.registros > 500, `registros ${r.registros}`);
    assert.equal(contar("produtos"), 120);
    assert.equal(contar("pdv"), 1, "só o próprio PDV desce");
    assert.equal(contar("vendas"), 0, "vendas ficam no servidor");
    const p = local.prepare("SELECT status, token FROM pdv").get() as any;
    assert.equal(p.status, "A");
    assert.equal(p.token, TOKEN_PDV);
    const gtins = local.prepare("SELECT gtin FROM produtos WHERE gtin IS NOT NULL").pluck().all() as string[];
    assert.ok(gtins.length > 50 && gtins.every(gtinOk));
    const variacoes = local.prepare("SELECT gtin FROM produtos_gradeamento").pluck().all() as string[];
    assert.ok(variacoes.length > 0 && variacoes.every(gtinOk));
    assert.equal(new Set([...gtins, ...variacoes]).size, gtins.length + variacoes.length, "GTINs únicos");
    const docs = local.prepare("SELECT cpf_cnpj FROM pessoas WHERE cpf_cnpj IS NOT NULL").pluck().all() as string[];
    assert.ok(docs.length > 20 && docs.every((d) => (d.length === 11 ? cpfOk(d) : cnpjOk(d))));
    assert.ok(cnpjOk(local.prepare("SELECT cnpj FROM empresa WHERE id = 1").pluck().get() as string));
    // Booleans arrive as integers and decimals as text.
    const pr = local.prepare("SELECT valor, permitir_desconto FROM produtos_preco_venda LIMIT 1").get() as any;
    assert.equal(typeof pr.valor, "string");
    assert.ok(pr.permitir_desconto === 0 || pr.permitir_desconto === 1);
  });

  it("lote não confirmado é enviado de novo igual; aplicar duas vezes não duplica", async () => {
    const a = await baixarEAplicar(amb.base, local);
    const b = await baixarEAplicar(amb.base, local);
    assert.equal(a.protocolo, b.protocolo);
    assert.equal(a.registros, b.registros);
    assert.equal(a.sql, b.sql);
    assert.equal(contar("produtos"), 120);
  });

  it("depois de confirmado responde 204 e confirmar de novo não quebra", async () => {
    const c = await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
    assert.equal(c.status, 200);
    assert.equal((await c.json() as any).confirmado, true);
    assert.equal((await baixarEAplicar(amb.base, local)).status, 204);
    const c2 = await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
    assert.equal(c2.status, 200);
  });

  it("uma alteração no ERP desce no lote seguinte e atualiza a linha", async () => {
    const antes = local.prepare("SELECT valor FROM produtos_preco_venda WHERE produto_id = 5 AND tabela_id = 1").pluck().get();
    const r = await fetch(`${amb.base}/admin/produto/5/preco`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ valor: "12.3400000", tabela_id: 1 }) });
    assert.equal(r.status, 200);
    const l = await baixarEAplicar(amb.base, local);
    assert.equal(l.registros, 1);
    const depois = local.prepare("SELECT valor FROM produtos_preco_venda WHERE produto_id = 5 AND tabela_id = 1").pluck().get();
    assert.notEqual(antes, depois);
    assert.equal(depois, "12.3400000");
    await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
  });

  it("uma exclusão no ERP apaga a linha no terminal", async () => {
    amb.erp.db.prepare("DELETE FROM promocao_itens WHERE id = 1").run();
    const l = await baixarEAplicar(amb.base, local);
    assert.equal(l.registros, 1);
    assert.equal(local.prepare("SELECT count(*) FROM promocao_itens WHERE id = 1").pluck().get(), 0);
    await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
  });

  it("o acesso tem cursor próprio e traz usuários e o PDV", async () => {
    const outro = criarBancoLocal(ddl);
    const r = await baixarEAplicar(amb.base, outro, "download-acesso");
    assert.equal(r.status, 200);
    assert.ok((outro.prepare("SELECT count(*) FROM usuarios").pluck().get() as number) >= 5);
    assert.equal(outro.prepare("SELECT count(*) FROM produtos").pluck().get(), 0);
    await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download-acesso`);
    assert.equal((await baixarEAplicar(amb.base, outro, "download-acesso")).status, 204);
  });

  it("lotes limitados: o resto vem depois da confirmação", async () => {
    const { definirLimiteLote } = await import("../src/download.ts");
    for (let i = 1; i <= 5; i++) amb.erp.db.prepare("UPDATE produtos SET descricao = descricao || ' *' WHERE id = ?").run(i);
    definirLimiteLote(2);
    try {
      const vistos: number[] = [];
      for (;;) {
        const l = await baixarEAplicar(amb.base, local);
        if (l.status === 204) break;
        vistos.push(l.registros);
        await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
      }
      assert.deepEqual(vistos, [2, 2, 1]);
      assert.equal(local.prepare("SELECT count(*) FROM produtos WHERE descricao LIKE '% *'").pluck().get(), 5);
    } finally {
      definirLimiteLote(250_000);
    }
  });
});

describe("lotes em uma transação, o seguinte preparado adiante", () => {
  it("cada lote é uma transação: um comando que falha no meio não deixa nada do lote", async () => {
    const { definirLimiteLote } = await import("../src/download.ts");
    const db = criarBancoLocal(ddl);
    // the terminal is new to the stream: its cursor starts over
    amb.erp.db.prepare("DELETE FROM cursores WHERE fluxo = 'dados'").run();
    definirLimiteLote(50);
    try {
      const r = await assinado(amb.base, "GET", `/general/pdv/${TOKEN_PDV}/download`);
      const sql = gunzipSync(Buffer.from(await r.arrayBuffer())).toString("utf8");
      assert.match(sql, /^BEGIN IMMEDIATE;\n/);
      assert.match(sql, /\nCOMMIT;\n$/);
      // the same batch with a statement that fails after some rows went in
      const ultimo = sql.lastIndexOf("INSERT INTO");
      const quebrado = sql.slice(0, ultimo) + "INSERT INTO tabela_que_nao_existe VALUES (1);\n" + sql.slice(ultimo);
      assert.throws(() => db.exec(quebrado), /no such table/);
      // the terminal closes its connection here, which rolls the open transaction back
      assert.equal(db.inTransaction, true);
      db.exec("ROLLBACK");
      const contar = () => db.prepare("SELECT (SELECT count(*) FROM produtos) + (SELECT count(*) FROM empresa) + (SELECT count(*) FROM pdv)").pluck().get();
      assert.equal(contar(), 0);
      db.exec(sql);
      assert.ok((contar() as number) > 0);
    } finally {
      definirLimiteLote(250_000);
    }
  });

  it("o lote seguinte, preparado enquanto o anterior é aplicado, não perde o que mudou nesse meio tempo", async () => {
    const { definirLimiteLote } = await import("../src/download.ts");
    const db = criarBancoLocal(ddl);
    amb.erp.db.prepare("DELETE FROM cursores WHERE fluxo = 'dados'").run();
    definirLimiteLote(40);
    try {
      const primeiro = await baixarEAplicar(amb.base, db);
      assert.equal(primeiro.status, 200);
      // the next batch is being built ahead now; a product changes before the confirmation
      await new Promise((ok) => setTimeout(ok, 50));
      amb.erp.db.prepare("UPDATE produtos SET descricao = 'MUDOU DEPOIS' WHERE id = 1").run();
      amb.erp.db.prepare("DELETE FROM produtos WHERE id = 2").run();
      await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
      let lotes = 1;
      for (;;) {
        const l = await baixarEAplicar(amb.base, db);
        if (l.status === 204) break;
        lotes++;
        await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
      }
      assert.ok(lotes > 2, `lotes ${lotes}`);
      assert.equal(db.prepare("SELECT descricao FROM produtos WHERE id = 1").pluck().get(), "MUDOU DEPOIS");
      assert.equal(db.prepare("SELECT count(*) FROM produtos WHERE id = 2").pluck().get(), 0);
      const noErp = amb.erp.db.prepare("SELECT count(*) FROM produtos").pluck().get();
      assert.equal(db.prepare("SELECT count(*) FROM produtos").pluck().get(), noErp);
    } finally {
      definirLimiteLote(250_000);
    }
  });
});

describe("primeiro lote preparado quando o servidor sobe", () => {
  it("um terminal novo recebe o lote pronto, com o que mudou depois dele e textos de qualquer feitio", async () => {
    const outro = await subirErp();
    try {
      // the first batch is built right after the start; changes made after it must still come
      await new Promise((ok) => setTimeout(ok, 100));
      const texto = "Aspas ' e \"duplas\", quebra\nde linha, acentuação, 😀 e \\ barra";
      outro.erp.db.prepare("UPDATE produtos SET descricao = ? WHERE id = 3").run(texto);
      const db = criarBancoLocal(ddl);
      for (;;) {
        const l = await baixarEAplicar(outro.base, db);
        if (l.status === 204) break;
        await assinado(outro.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download`);
      }
      assert.equal(db.prepare("SELECT descricao FROM produtos WHERE id = 3").pluck().get(), texto);
      const linha = (banco: Database.Database) => banco.prepare("SELECT * FROM produtos WHERE id = 7").get() as Record<string, unknown>;
      const local7 = linha(db);
      for (const [c, v] of Object.entries(linha(outro.erp.db))) if (c in local7) assert.equal(local7[c], v, c);
    } finally {
      outro.fechar();
    }
  });
});

describe("terminal aguardando liberação", () => {
  it("o acesso traz status P e, depois de liberado, A", async () => {
    const db = criarBancoLocal(ddl);
    const baixar = async () => {
      const caminho = `/general/pdv/${TOKEN_PDV_PENDENTE}/download-acesso`;
      const r = await fetch(amb.base + caminho, { headers: { Authorization: passaporte("GET", caminho) } });
      if (r.status === 200) {
        const { gunzipSync } = await import("node:zlib");
        db.exec(gunzipSync(Buffer.from(await r.arrayBuffer())).toString());
        const c = `/general/pdv/${TOKEN_PDV_PENDENTE}/confirm-download-acesso`;
        await fetch(amb.base + c, { method: "PUT", headers: { Authorization: passaporte("PUT", c) } });
      }
      return r.status;
    };
    assert.equal(await baixar(), 200);
    assert.equal(db.prepare("SELECT status FROM pdv").pluck().get(), "P");
    assert.equal(await baixar(), 204);
    const lib = await fetch(`${amb.base}/admin/pdv/${TOKEN_PDV_PENDENTE}/liberar`, { method: "POST" });
    assert.equal(lib.status, 200);
    assert.equal(await baixar(), 200);
    assert.equal(db.prepare("SELECT status FROM pdv").pluck().get(), "A");
  });

  it("terminal cancelado é recusado", async () => {
    await fetch(`${amb.base}/admin/pdv/${TOKEN_PDV_PENDENTE}/status`, { method: "POST", body: JSON.stringify({ status: "C" }) });
    const caminho = `/general/pdv/${TOKEN_PDV_PENDENTE}/download`;
    const r = await fetch(amb.base + caminho, { headers: { Authorization: passaporte("GET", caminho) } });
    assert.equal(r.status, 403);
  });
});

describe("lista de imagens", () => {
  it("traz as imagens, repete até confirmar e depois responde 204", async () => {
    const ler = async () => {
      const r = await assinado(amb.base, "GET", `/general/pdv/${TOKEN_PDV}/download-img`);
      return { status: r.status, json: r.status === 200 ? ((await r.json()) as any) : null };
    };
    const a = await ler();
    assert.equal(a.status, 200);
    const itens = a.json.resultado.produtos_imagem;
    assert.ok(itens.length >= 40);
    assert.ok(itens.every((i: any) => i.produto_id > 0 && i.filename && i.url.startsWith("http://127.0.0.1") && i.img_ativa === true));
    const b = await ler();
    assert.equal(b.json.protocolo, a.json.protocolo);
    const img = await fetch(itens[0].url);
    assert.equal(img.headers.get("content-type"), "image/png");
    assert.deepEqual([...new Uint8Array(await img.arrayBuffer()).slice(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
    assert.equal((await assinado(amb.base, "PUT", `/general/pdv/${TOKEN_PDV}/confirm-download-img`)).status, 200);
    assert.equal((await ler()).status, 204);
  });
});
