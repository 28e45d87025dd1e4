// The display form of the build version: "1.26.818-beta.8" is shown "v1.26.08.18-beta.8".
export function versaoDeExibicao(versao: string): string {
  const m = /^(\d+)\.(\d+)\.(\d+)(?:-(.+))?$/.exec(versao.trim());
  if (!m) return `v${versao}`;
  const patch = Number(m[3]);
  const dois = (n: number) => String(n).padStart(2, '0');
  const base = `v${m[1]}.${m[2]}.${dois(Math.floor(patch / 100))}.${dois(patch % 100)}`;
  return m[4] ? `${base}-${m[4]}` : base;
}

export const versaoDoApp: string = typeof __APP_VERSION__ === 'string' ? __APP_VERSION__ : '0.0.0';
export const versaoExibida = versaoDeExibicao(versaoDoApp);
