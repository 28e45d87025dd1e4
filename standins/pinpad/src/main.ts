// A PIN pad on a serial line: reads ABECS frames on standard input and answers on
// standard output, so socat can put it behind one end of a pty pair:
//
//   socat pty,raw,echo=0,link=/dev/ttyUSBpinpad EXEC:"tsx src/main.ts --diario /tmp/pinpad.log"
//
// OPN opens it, CLO shows the two 16-character lines of its idle screen, anything else
// is answered with status 010 (unknown command). A frame with a wrong CRC gets NAK.
// Every command and every screen shown goes to the journal file as a JSON line.
import { appendFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { ACK, NAK, extrair, montar } from "./abecs.ts";

const { values: v } = parseArgs({ options: { diario: { type: "string" }, mudo: { type: "boolean" } } });
const diario = (e: Record<string, unknown>) => {
  if (v.diario) appendFileSync(v.diario, JSON.stringify({ ...e, em: new Date().toISOString() }) + "\n");
};

let aberto = false;
let pendente: Buffer = Buffer.alloc(0);

function responder(texto: string): void {
  process.stdout.write(Buffer.concat([Buffer.from([ACK]), montar(texto)]));
}

process.stdin.on("data", (parte: Buffer) => {
  pendente = Buffer.concat([pendente, parte]);
  const [quadros, resto] = extrair(pendente);
  pendente = resto;
  for (const q of quadros) {
    if (v.mudo) continue;
    if (!q.crcOk) {
      diario({ nak: q.texto });
      process.stdout.write(Buffer.from([NAK]));
      continue;
    }
    const cmd = q.texto.slice(0, 3);
    diario({ comando: cmd, texto: q.texto });
    if (cmd === "OPN") {
      aberto = true;
      responder("OPN000");
    } else if (cmd === "CLO") {
      const tam = Number(q.texto.slice(3, 6));
      const param = q.texto.slice(6, 6 + tam);
      if (!aberto || tam !== 32 || param.length !== 32) {
        responder("CLO011");
        continue;
      }
      aberto = false;
      diario({ visor: [param.slice(0, 16), param.slice(16)] });
      responder("CLO000");
    } else responder(`${cmd}010`);
  }
});
process.stdin.on("end", () => process.exit(0));
