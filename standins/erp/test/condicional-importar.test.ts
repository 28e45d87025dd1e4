import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { TOKEN_PDV, assinado, subirErp, type Ambiente } from "./apoio.ts";

let amb: Ambiente;
before(async () => {
  amb = await subirErp();
});
after(() => amb.fechar());

const admin = async () => (await (await fetch(`${amb.base}/admin/condicionais`)).json()) as any;

describe("conditional pieces in an uploaded sale", () => {
  it("are invoiced on their conditional with the line status the terminal keeps on a saved sale", async () => {
    const { clientes, condicionais } = await admin();
    const cond = condicionais.find((c: any) => c.cliente_id === clientes.atrasado && c.status === "pendente");
    const pendentes = cond.itens.filter((i: any) => Number(i.quantidade) > 0);
    const linha = (i: any, k: number) => ({
      pdv_uuid: randomUUID(), sequencia: k + 1, produto_id: i.produto_id, quantidade: i.quantidade, valor_unitario: i.valor_unitario, valor_final: i.valor_final,
      vl_produtos: (Number(i.quantidade) * Number(i.valor_final)).toFixed(2), condicional_id: cond.id, condicional_item_id: i.id, status: "andamento",
    });
    const venda = {
      pdv_uuid: randomUUID(), pdv_id: 1, empresa_id: 1, status: "salva", cliente_id: clientes.atrasado, modalidade_id: 3, serie_id: 3, documento: 9911,
      data_emissao: new Date().toISOString().slice(0, 19).replace("T", " "), total_nota: "1.00",
      itens: [...pendentes.map(linha), { ...linha(pendentes[0], pendentes.length), quantidade: "1", status: "inutilizada" }],
      pagamento: [{ pdv_uuid: randomUUID(), tipo_liquidacao: "efetivo", valor: "1.00" }],
    };
    const r = await assinado(amb.base, "POST", `/general/pdv/${TOKEN_PDV}/upload/v2`, { usuario_id: 3, venda });
    assert.equal(r.status, 201);
    const depois = (await admin()).condicionais.find((c: any) => c.id === cond.id);
    // the voided extra line is left out: exactly the pending pieces are invoiced
    assert.deepEqual(
      depois.itens.filter((i: any) => pendentes.some((x: any) => x.id === i.id)).map((i: any) => [i.id, i.quantidade, Number(i.faturado)]),
      pendentes.map((i: any) => [i.id, "0", Number(i.faturado) + Number(i.quantidade)]),
    );
    assert.equal(depois.status, "faturado");
  });
});
