// The five-column property table of the Overview cards and the Schema view.

import { useLayoutEffect, useRef } from 'preact/hooks';
import type { PropertyDefinition } from '../database/records.ts';
import { data_type_text, on_unless_false, plain_text, text_or } from './values.ts';

export const PROPERTY_COLUMNS = ['Field', 'Type', 'Tokenization', 'Filter', 'Search'] as const;

/** The texts of one row: name, description, types, tokenization, filter, search. */
function row_texts(property: PropertyDefinition): string[] {
  return [
    plain_text(property.name) ?? '',
    text_or(property.description, 'No description'),
    data_type_text(property) ?? 'unknown',
    text_or(property.tokenization, 'default'),
    on_unless_false(property.indexFilterable),
    on_unless_false(property.indexSearchable),
  ];
}

// The Field and Type cells, shared with the Index view's table.

/** The Field cell: the name in bold above the description. */
export function field_cell(property: PropertyDefinition) {
  return (
    <div role="cell" class="field-cell">
      <strong>{plain_text(property.name) ?? ''}</strong>
      <span>{text_or(property.description, 'No description')}</span>
    </div>
  );
}

/** The Type cell: the data types as code, "unknown" without any. */
export function type_cell(property: PropertyDefinition) {
  return (
    <code role="cell" class="type-cell">
      {data_type_text(property) ?? 'unknown'}
    </code>
  );
}

/** A body row without texts, cloned for every property: one native copy instead of a dozen calls. */
function row_template(): HTMLElement {
  const row = document.createElement('div');
  row.className = 'table-row schema-row';
  row.setAttribute('role', 'row');
  const cell = (tag: string, class_name?: string) => {
    const element = document.createElement(tag);
    element.setAttribute('role', 'cell');
    if (class_name) element.className = class_name;
    return element;
  };
  const field = cell('div', 'field-cell');
  field.append(document.createElement('strong'), document.createElement('span'));
  row.append(field, cell('code', 'type-cell'), cell('div'), cell('div'), cell('div'));
  return row;
}

let template: HTMLElement | null = null;

/** The rows of a property list, as one fragment; every text goes in as text, never as markup. */
export function property_rows(properties: PropertyDefinition[]): DocumentFragment {
  template ??= row_template();
  const fragment = document.createDocumentFragment();
  for (const property of properties) {
    const row = template.cloneNode(true) as HTMLElement;
    const [name, description, types, tokenization, filter, search] = row_texts(property);
    const field = row.firstElementChild!;
    field.firstElementChild!.textContent = name!;
    field.lastElementChild!.textContent = description!;
    const type = field.nextElementSibling!;
    type.textContent = types!;
    const tokens = type.nextElementSibling!;
    tokens.textContent = tokenization!;
    tokens.nextElementSibling!.textContent = filter!;
    row.lastElementChild!.textContent = search!;
    fragment.append(row);
  }
  return fragment;
}

interface Props {
  properties: PropertyDefinition[];
  /** The accessible name of the table. */
  label: string;
}

export function PropertyTable({ properties, label }: Props) {
  // The body rows are static text: a large schema has thousands of them, so they are built directly
  // from a template row rather than diffed, and rebuilt only when the property list changes.
  const body = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    body.current?.replaceChildren(property_rows(properties));
  }, [properties]);
  return (
    // The table scrolls sideways in narrow windows; the focus stop lets keyboard users scroll it.
    <div class="data-table schema-table" role="table" aria-label={label} tabIndex={0}>
      <div class="table-head table-header schema-header" role="row">
        {PROPERTY_COLUMNS.map((column) => (
          <span role="columnheader" key={column}>
            {column}
          </span>
        ))}
      </div>
      <div class="table-body" role="rowgroup" ref={body} />
    </div>
  );
}
