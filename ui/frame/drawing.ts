// Whether the page is drawn by the processor alone (no GPU, as in virtual machines and remote desktops).
// There every backdrop blur is redrawn on the processor each time anything moves on the page, which cost
// most of a core and dropped the page to a few frames per second; the style sheet then leaves the blurs out
// and moves the community strip in whole pixels. Where a GPU draws, nothing changes.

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

/** Marks the page root with `data-drawing="software"` when it applies; checked once, after the first frame. */
export function mark_software_drawing(): void {
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (draws_in_software()) document.documentElement.dataset.drawing = 'software';
    }),
  );
}
