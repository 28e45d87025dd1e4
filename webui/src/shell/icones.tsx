// The few line icons the shell draws (24-unit view box, current colour).
import type { SVGProps } from 'react';

type P = SVGProps<SVGSVGElement> & { tamanho?: number };

function Base({ tamanho = 20, children, ...p }: P & { children: React.ReactNode }) {
  return (
    <svg width={tamanho} height={tamanho} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden {...p}>
      {children}
    </svg>
  );
}

export const IconeVoltar = (p: P) => (
  <Base {...p}>
    <path d="M15 6l-6 6 6 6" />
  </Base>
);
export const IconeSino = (p: P) => (
  <Base {...p}>
    <path d="M6 8a6 6 0 1 1 12 0c0 7 3 9 3 9H3s3-2 3-9" />
    <path d="M10.3 21a1.94 1.94 0 0 0 3.4 0" />
  </Base>
);
export const IconeCarrinho = (p: P) => (
  <Base {...p}>
    <circle cx="9" cy="21" r="1" />
    <circle cx="20" cy="21" r="1" />
    <path d="M1 1h4l2.7 13.4a2 2 0 0 0 2 1.6h9.7a2 2 0 0 0 2-1.6L23 6H6" />
  </Base>
);
export const IconeModulo = (p: P) => (
  <Base {...p}>
    <rect x="3" y="3" width="7" height="7" rx="1" />
    <rect x="14" y="3" width="7" height="7" rx="1" />
    <rect x="3" y="14" width="7" height="7" rx="1" />
    <rect x="14" y="14" width="7" height="7" rx="1" />
  </Base>
);
export const IconeUsuario = (p: P) => (
  <Base {...p}>
    <circle cx="12" cy="8" r="4" />
    <path d="M4 21a8 8 0 0 1 16 0" />
  </Base>
);
export const IconeSync = (p: P) => (
  <Base {...p}>
    <path d="M21 12a9 9 0 0 1-15.5 6.2L3 16" />
    <path d="M3 12a9 9 0 0 1 15.5-6.2L21 8" />
    <path d="M21 3v5h-5M3 21v-5h5" />
  </Base>
);
export const IconeOk = (p: P) => (
  <Base {...p}>
    <path d="M20 6L9 17l-5-5" />
  </Base>
);
export const IconeRelogio = (p: P) => (
  <Base {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3 2" />
  </Base>
);

/** The product mark, light variant, for the primary-coloured header. */
export function Logo({ altura = 28 }: { altura?: number }) {
  return (
    <svg height={altura} viewBox="0 0 132 32" role="img" aria-label="Zelvio GO">
      <rect x="0" y="2" width="28" height="28" rx="7" fill="#ffffff" fillOpacity="0.18" />
      <path d="M7 10h14L8 22h14" stroke="#ffffff" strokeWidth="3" fill="none" strokeLinecap="round" strokeLinejoin="round" />
      {/* the text is fitted to the box: a wider fallback font must not push "GO" past its edge */}
      <text x="36" y="23" fill="#ffffff" fontFamily="system-ui, sans-serif" fontSize="18" fontWeight="700" textLength="92" lengthAdjust="spacingAndGlyphs">
        Zelvio GO
      </text>
    </svg>
  );
}
