// A real loopback HTTP server for API-client tests: records every request and answers
// with the handler's reply.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export type PedidoGravado = { metodo: string; caminho: string; cabecalhos: IncomingMessage['headers']; corpo: string };
export type Resposta = { status?: number; json?: unknown; texto?: string; cabecalhos?: Record<string, string>; nunca?: boolean };
export type Tratador = (p: PedidoGravado) => Resposta | Promise<Resposta>;

export type ServidorDeTeste = { url: string; pedidos: PedidoGravado[]; tratar(t: Tratador): void; fechar(): Promise<void> };

export async function servidorDeTeste(inicial: Tratador = () => ({ json: {} })): Promise<ServidorDeTeste> {
  let tratador = inicial;
  const pedidos: PedidoGravado[] = [];
  const pendentes = new Set<ServerResponse>();
  const srv = createServer((req, res) => {
    const partes: Buffer[] = [];
    req.on('data', (c: Buffer) => partes.push(c));
    req.on('end', async () => {
      const p = { metodo: req.method ?? '', caminho: req.url ?? '', cabecalhos: req.headers, corpo: Buffer.concat(partes).toString('utf8') };
      pedidos.push(p);
      const r = await tratador(p);
      if (r.nunca) {
        pendentes.add(res);
        return;
      }
      res.statusCode = r.status ?? 200;
      for (const [k, v] of Object.entries(r.cabecalhos ?? {})) res.setHeader(k, v);
      if (r.json !== undefined) {
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify(r.json));
      } else res.end(r.texto ?? '');
    });
  });
  await new Promise<void>((ok) => srv.listen(0, '127.0.0.1', ok));
  const { port } = srv.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    pedidos,
    tratar: (t) => {
      tratador = t;
    },
    fechar: () =>
      new Promise((ok) => {
        pendentes.forEach((r) => r.destroy());
        srv.closeAllConnections();
        srv.close(() => ok());
      }),
  };
}

/** An unsigned JWT with the given payload (the client only reads the middle part). */
export function jwt(payload: Record<string, unknown>): string {
  const b = (v: unknown) => Buffer.from(JSON.stringify(v)).toString('base64url');
  return `${b({ alg: 'HS256', typ: 'JWT' })}.${b(payload)}.assinatura`;
}
