// Shared by the lookup benchmarks.

/** p50 / p90 / p99 / max of a list of durations in milliseconds. */
export function percentis(ms: number[]): string {
  const s = [...ms].sort((a, b) => a - b);
  const p = (x: number) => s[Math.min(s.length - 1, Math.floor((x / 100) * s.length))];
  return `p50 ${p(50).toFixed(3)} ms  p90 ${p(90).toFixed(3)} ms  p99 ${p(99).toFixed(3)} ms  max ${s.at(-1)!.toFixed(3)} ms  (n=${s.length})`;
}
