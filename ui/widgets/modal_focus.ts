// What a modal dialog does with the focus: while it is open the rest of the page takes neither focus nor
// pointer and `field` has the focus; when it closes the focus goes back to where it was, if that is
// still there.

import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

export function use_modal_focus(field: RefObject<HTMLElement | null>): void {
  // A layout effect: the field has the focus as soon as the dialog is drawn, before the next input event.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const page = document.querySelector('.compass-shell');
    page?.setAttribute('inert', '');
    field.current?.focus();
    return () => {
      page?.removeAttribute('inert');
      if (opener?.isConnected) opener.focus();
    };
  }, []);
}
