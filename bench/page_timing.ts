// Timing helpers shared by the benchmarks that drive the interface in Chromium.

export const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** In the page: resolves with performance.now() after the next frame has been painted. */
export const AFTER_PAINT = `() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)))`;

/**
 * A script for page.evaluate: a promise that resolves with the time after the first frame painted once
 * `condition` (a script expression) holds, watching the page's elements for changes (`watch` adds kinds).
 */
export function paintedWhen(condition: string, watch = ''): string {
  return `new Promise((resolve) => {
    const afterPaint = ${AFTER_PAINT};
    const observer = new MutationObserver(() => {
      if (!(${condition})) return;
      observer.disconnect();
      afterPaint().then(resolve);
    });
    observer.observe(document.body, { childList: true, subtree: true${watch} });
  })`;
}
