// Loaded into the page before the interface (see ui-renders.ts): counts every component render through
// Preact's per-render hook, by component name. window.__renders holds name -> renders since the last
// window.__resetRenders().

import { Fragment, options, type VNode } from 'preact';

declare global {
  interface Window {
    __renders: Record<string, number>;
    __resetRenders: () => void;
  }
}

// The render hook's name in Preact's shipped bundle (options._render in its sources).
const hooks = options as { __r?: (vnode: VNode) => void };
const previous = hooks.__r;
window.__renders = {};
window.__resetRenders = () => {
  window.__renders = {};
};
hooks.__r = (vnode) => {
  const type = vnode.type as { displayName?: string; name?: string };
  // Fragments group elements; they draw nothing of their own.
  if (vnode.type !== Fragment) {
    const name = type.displayName || type.name || '(anonymous)';
    window.__renders[name] = (window.__renders[name] ?? 0) + 1;
  }
  previous?.(vnode);
};
