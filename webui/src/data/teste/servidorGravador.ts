// A loopback HTTP server that records every request and answers as the test says.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface Pedido {
  metodo: string;
  caminho: string;
  cabecalhos: IncomingMessage['headers'];
  corpo: Buffer;
  json(): any;
}

export type Resposta = { status?: number; json?: unknown; corpo?: Buffer; cabecalhos?: Record<string, string> } | 'derrubar';

export interface Gravador {
  base: string;
  pedidos: Pedido[];
  responder: (p: Pedido) => Resposta | Promise<Resposta>;
  fechar(): Promise<void>;
}

export async function servidorGravador(responder: Gravador['responder'] = () => ({ status: 200, json: { ok: true } })): Promise<Gravador> {
  const g: Gravador = { base: '', pedidos: [], responder, fechar: async () => {} };
  const servidor = createServer(async (req: IncomingMessage, res: ServerResponse) => {
    const partes: Buffer[] = [];
    for await (const c of req) partes.push(c as Buffer);
    const corpo = Buffer.concat(partes);
    const p: Pedido = {
      metodo: req.method ?? 'GET',
      caminho: req.url ?? '/',
      cabecalhos: req.headers,
      corpo,
      json: () => JSON.parse(corpo.toString('utf8')),
    };
    g.pedidos.push(p);
    const r = await g.responder(p);
    if (r === 'derrubar') {
      req.socket.destroy();
      return;
    }
    const cab: Record<string, string> = { ...(r.cabecalhos ?? {}) };
    let dados: Buffer | undefined = r.corpo;
    if (r.json !== undefined) {
      dados = Buffer.from(JSON.stringify(r.json));
      cab['Content-Type'] = 'application/json';
    }
    res.writeHead(r.status ?? 200, cab);
    res.end(dados);
  });
  await new Promise<void>((ok) => servidor.listen(0, '127.0.0.1', ok));
  g.base = `http://127.0.0.1:${(servidor.address() as AddressInfo).port}`;
  g.fechar = () =>
    new Promise((ok) => {
      servidor.closeAllConnections();
      servidor.close(() => ok());
    });
  return g;
}
