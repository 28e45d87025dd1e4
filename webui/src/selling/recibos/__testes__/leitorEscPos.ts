// A small ESC/POS reader for tests: turns a byte stream back into printed lines, each
// prefixed with its alignment (E/C/D), bold (B) and double size (2), and shows
// pictures, barcodes, QR codes, cuts and drawer kicks as bracketed marks.

const CP850_PARA_TEXTO: Record<number, string> = Object.fromEntries(
  Object.entries({
    á: 160, é: 130, í: 161, ó: 162, ú: 163, Á: 181, É: 144, Í: 214, Ó: 224, Ú: 233,
    â: 131, ê: 136, î: 140, ô: 147, û: 150, Â: 182, Ê: 210, Ô: 226,
    ã: 198, õ: 228, Ã: 199, Õ: 229, à: 133, À: 183, ç: 135, Ç: 128,
    ü: 129, Ü: 154, ñ: 164, Ñ: 165, º: 167, ª: 166, '°': 248, '·': 250,
    '═': 205, '─': 196, '█': 219, '▄': 220, '▀': 223,
  }).map(([c, b]) => [b, c]),
);

export type Modelo = 'epson' | 'bematech' | 'elgin' | 'daruma';

export function lerEscPos(bytes: Uint8Array | number[], modelo: Modelo = 'epson'): string[] {
  const b = Array.from(bytes);
  const linhas: string[] = [];
  let alinhamento = 'E';
  let negrito = false;
  let duplo = false;
  let texto = '';
  let estilo = '';
  let ultimo = '';
  const marca = () => `${alinhamento}${negrito ? 'B' : '-'}${duplo ? '2' : '-'}`;
  const fechar = () => {
    linhas.push(`${estilo || marca()}|${texto}`);
    texto = '';
    estilo = '';
  };
  const escrever = (s: string) => {
    if (texto === '') estilo = marca();
    // a style change inside the line (the bold total of an item) is marked where it happens
    else if (ultimo !== marca()) texto += `{${marca()}}`;
    ultimo = marca();
    texto += s;
  };
  let i = 0;
  const erro = (m: string) => new Error(`${m} em ${i}`);
  while (i < b.length) {
    const c = b[i];
    if (c === 10) {
      fechar();
      i++;
    } else if (c === 27) {
      const cmd = b[i + 1];
      if (cmd === 64) i += 2;
      else if (cmd === 116) i += 3;
      else if (cmd === 69 && modelo === 'epson') {
        negrito = b[i + 2] === 1;
        i += 3;
      } else if (cmd === 69) {
        negrito = true;
        i += 2;
      } else if (cmd === 70) {
        negrito = false;
        i += 2;
      } else if (cmd === 97 || cmd === 106) {
        alinhamento = ['E', 'C', 'D'][b[i + 2]] ?? '?';
        i += 3;
      } else if (cmd === 87) {
        duplo = b[i + 2] === 1;
        i += 6; // ESC W n ESC d n
      } else if (cmd === 119) {
        duplo = b[i + 2] === 1;
        i += 3;
      } else if (cmd === 109) {
        linhas.push('[CORTE]');
        i += 2;
      } else if (cmd === 112) {
        linhas.push('[GAVETA]');
        i += modelo === 'daruma' ? 2 : 5;
      } else if (cmd === 118) {
        linhas.push('[GAVETA]');
        i += modelo === 'elgin' ? 4 : 3;
      } else if (cmd === 98) {
        let j = i + 6;
        let dados = '';
        while (b[j] !== 0) dados += String.fromCharCode(b[j++]);
        linhas.push(`[CODE128 ${dados}]`);
        i = j + 1;
      } else throw erro(`ESC ${cmd} desconhecido`);
    } else if (c === 29) {
      const cmd = b[i + 1];
      if (cmd === 33) {
        duplo = b[i + 2] === 1;
        i += 3;
      } else if (cmd === 86) {
        linhas.push('[CORTE]');
        i += 3;
      } else if (cmd === 118) {
        const largura = b[i + 4] + 256 * b[i + 5];
        const altura = b[i + 6] + 256 * b[i + 7];
        linhas.push(`[IMAGEM ${largura * 8}x${altura}]`);
        i += 8 + largura * altura;
      } else if (cmd === 72 || cmd === 104 || cmd === 119) i += 3;
      else if (cmd === 107 && b[i + 2] === 73) {
        const n = b[i + 3];
        let dados = String.fromCharCode(...b.slice(i + 4, i + 4 + n));
        if (modelo === 'epson') dados = dados.replace(/^\{B/, '');
        linhas.push(`[CODE128 ${dados}]`);
        i += 4 + n;
      } else if (cmd === 107 && b[i + 2] === 81) {
        const n = b[i + 7] + 256 * b[i + 8];
        linhas.push(`[QR ${String.fromCharCode(...b.slice(i + 9, i + 9 + n))}]`);
        i += 9 + n;
      } else if (cmd === 40 && b[i + 2] === 107) {
        const n = b[i + 3] + 256 * b[i + 4];
        if (b[i + 6] === 80) linhas.push(`[QR ${String.fromCharCode(...b.slice(i + 8, i + 5 + n))}]`);
        i += 5 + n;
      } else throw erro(`GS ${cmd} desconhecido`);
    } else {
      escrever(c < 128 ? String.fromCharCode(c) : (CP850_PARA_TEXTO[c] ?? '?'));
      i++;
    }
  }
  if (texto) fechar();
  return linhas;
}
