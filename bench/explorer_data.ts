// A collection of many objects with ten properties, put straight into a sandbox's memory for the
// explorer's benchmarks, and the steps that open it in the Objects view.

import type { Page } from 'playwright-core';
import type { Sandbox } from '../e2e/harness.js';
import { normaliseClass } from '../sandbox/src/schema.js';

export const PROPERTIES = 10;

export function fillWide(sandbox: Sandbox, count: number): void {
  const properties = Array.from({ length: PROPERTIES }, (_, k) => ({ name: `p${k}`, dataType: [k % 2 === 0 ? 'text' : 'int'] }));
  sandbox.db.addClass(normaliseClass({ class: 'Wide', vectorizer: 'none', properties }, sandbox.db, { modules: [] }));
  const objects = sandbox.db.objectsOf('Wide');
  for (let i = 0; i < count; i++) {
    const id = `00000000-0000-4000-8000-${i.toString(16).padStart(12, '0')}`;
    const values = Object.fromEntries(properties.map((p, k) => [p.name, k % 2 === 0 ? `value ${i} of ${p.name}` : i * k]));
    objects.set(id, { class: 'Wide', id, properties: values, creationTimeUnix: 1, lastUpdateTimeUnix: 1 });
  }
}

/** Connects the page to the sandbox and opens the Objects view of Wide, with its first page of cards. */
export async function openWide(page: Page, uiUrl: string, sandboxUrl: string): Promise<void> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('button', { name: /^Wide/ }).click();
  await page.getByRole('tab', { name: 'Objects' }).click();
  await page.locator('.object-card').first().waitFor();
}
