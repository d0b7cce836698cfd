// Whether the page is drawn by the processor alone (no GPU, as in virtual machines and remote desktops).
// There every backdrop blur is redrawn on the processor each time anything moves on the page, which cost
// most of a core and dropped the page to a few frames per second; the style sheet then leaves the blurs out,
// moves the community strip in whole pixels and rests it while nobody uses the page. Where a GPU draws,
// nothing changes.

import { host_draws_in_software } from './host.ts';

const SOFTWARE_RENDERERS = /swiftshader|llvmpipe|softpipe|software|basic render/i;

/** True when the web view offers no hardware WebGL: its drawing then runs on the processor too. */
export function draws_in_software(): boolean {
  const gl = document.createElement('canvas').getContext('webgl');
  if (!gl) return true;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  return SOFTWARE_RENDERERS.test(renderer);
}

/** No input for this long marks the page idle. */
const IDLE_AFTER_MS = 10_000;
const INPUT_EVENTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart', 'focus'];

/** Keeps `data-idle` on the page root while no input arrived for IDLE_AFTER_MS, and while the window is blurred. */
function track_idle(root: HTMLElement): void {
  let timer = 0;
  const active = () => {
    delete root.dataset.idle;
    clearTimeout(timer);
    timer = window.setTimeout(idle, IDLE_AFTER_MS);
  };
  const idle = () => {
    root.dataset.idle = '';
  };
  for (const type of INPUT_EVENTS) window.addEventListener(type, active, { passive: true, capture: true });
  window.addEventListener('blur', idle);
  active();
}

/** Marks the page root with `data-drawing="software"` when it applies (the host says so, or the check after
    the first frame finds no hardware WebGL), and then with `data-idle` while nobody uses the page: the style
    sheet rests the strip then. */
export function mark_software_drawing(): void {
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (!host_draws_in_software() && !draws_in_software()) return;
      document.documentElement.dataset.drawing = 'software';
      track_idle(document.documentElement);
    }),
  );
}
