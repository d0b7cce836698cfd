// The left rail: brand, connection form and collection list.

import { Component } from 'preact';
import { useMemo } from 'preact/hooks';
import { aliases_by_collection, aliases_part } from '../aliases/aliases_state.ts';
import { reload_schema } from '../connection/connect.ts';
import { ConnectionForm } from '../connection/form.tsx';
import { CopyPanel } from '../copy/copy_panel.tsx';
import { form_part } from '../connection/form_state.ts';
import { collection_name, field_count, type CollectionDefinition } from '../database/records.ts';
import { count_inputs, count_text, shown_count, tenant_count_texts, use_counted } from '../schema/counts.ts';
import { counts_part, type ObjectCount, type ObjectCounts } from '../schema/object_counts.ts';
import { collections, current_collection, filtered_collections, type CollectionAliases } from '../state/derived.ts';
import { select_collection } from '../state/navigation.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { rail_part, set_collection_filter } from './rail_state.ts';
import { logo_uri } from '../page/host.ts';
import { Groups } from '../widgets/groups.tsx';
import { DatabaseIcon } from '../widgets/icons.tsx';


function Brand() {
  return (
    <div class="brand-block">
      <img class="brand-logo" src={logo_uri()} alt="Kestrin DB logo" width={58} height={58} />
      <div class="brand-text">
        <div class="brand-name">Kestrin DB</div>
        <div class="brand-tagline">Vector DB Workbench</div>
      </div>
    </div>
  );
}

function CollectionIcon() {
  return (
    <span class="collection-icon">
      <DatabaseIcon />
    </span>
  );
}

/** One element for every item: a redrawn item (its count arrived) skips the icon's drawing. */
const COLLECTION_ICON = <CollectionIcon />;

interface ItemProps {
  wb: Workbench;
  collection: CollectionDefinition;
  active: boolean;
  count: ObjectCount | undefined;
  /** The collection's aliases, joined; empty without any. */
  aliases: string;
}

/** One collection of the rail; redrawn only when it, its selection or its count changes. */
class RailItem extends Component<ItemProps> {
  override shouldComponentUpdate(next: ItemProps): boolean {
    const p = this.props;
    return p.collection !== next.collection || p.active !== next.active || p.count !== next.count || p.aliases !== next.aliases || p.wb !== next.wb;
  }

  override render() {
    const { wb, collection, active, count, aliases } = this.props;
    const text = count_text(count);
    // A multi-tenant count may be cut short in the rail: its tooltip holds it whole, with each tenant's count.
    const title = count?.tenants ? [text, tenant_count_texts(count).join(', ')].filter((line) => line !== '').join('\n') : undefined;
    return (
      <button
        type="button"
        class={`class-item${active ? ' active' : ''}`}
        aria-current={active ? 'true' : undefined}
        onClick={() => select_collection(wb, collection)}
      >
        {COLLECTION_ICON}
        <span class="class-item-text">
          <span class="class-item-name">{collection_name(collection)}</span>
          <span class="class-item-fields">
            {field_count(collection)} fields
            {aliases !== '' && <span class="class-item-aliases"> · alias {aliases}</span>}
          </span>
          {text !== '' && (
            <span class={count?.tenants ? 'class-item-count tenant-count' : 'class-item-count'} title={title}>
              {text}
            </span>
          )}
        </span>
      </button>
    );
  }
}

interface ListProps {
  wb: Workbench;
  list: CollectionDefinition[];
  current: CollectionDefinition | null;
  counts: ObjectCounts | null;
  /** The entries that show their counts yet (see use_counted). */
  counted: number;
  aliases: CollectionAliases;
}

/** Rail entries per group (see Groups). */
const RAIL_GROUP = 100;
/** An item's height with its count line, and the space to the next. */
const ITEM_HEIGHT = 81 + 8;

function CollectionList({ wb, list, current, counts, counted, aliases }: ListProps) {
  const at = current === null ? -1 : list.indexOf(current);
  return (
    <div class="class-tree">
      <Groups
        length={list.length}
        size={RAIL_GROUP}
        entry={(i) => (
          <RailItem key={i} wb={wb} collection={list[i]!} active={i === at} count={shown_count(counts, counted, i, list[i]!)} aliases={(aliases.get(collection_name(list[i]!)) ?? []).join(', ')} />
        )}
        inputs={(start, end) => [wb, list, aliases, at >= start && at < end ? at : -1, ...count_inputs(counts, counted, start, end)]}
        height={() => ITEM_HEIGHT}
      />
    </div>
  );
}

function NavSection({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, session_part);
  const { object_counts: counts } = use_part(wb.store, counts_part);
  const { connecting } = use_part(wb.store, form_part);
  const all = collections(state);
  const { collection_filter } = use_part(wb.store, rail_part);
  const aliases = aliases_by_collection(use_part(wb.store, aliases_part).alias_list);
  const list = filtered_collections(state, collection_filter, aliases);
  const current = current_collection(state);
  // The list is redrawn only when its entries or the current collection change, not on every keystroke elsewhere.
  const counted = use_counted(counts, list.length);
  const tree = useMemo(
    () => <CollectionList wb={wb} list={list} current={current} counts={counts} counted={counted} aliases={aliases} />,
    [wb, list, current, counts, counted, aliases],
  );
  return (
    <section class="nav-section" aria-labelledby="collections-heading">
      <div class="nav-heading">
        <h2 id="collections-heading">Collections ({all.length})</h2>
        <button
          type="button"
          class="refresh-chip"
          aria-label="Refresh schema"
          title="Refresh schema"
          disabled={connecting || state.loaded_schema === null}
          onClick={() => void reload_schema(wb)}
        >
          ↻
        </button>
      </div>
      <input
        class="class-search"
        type="search"
        aria-label="Search collections"
        placeholder="Search collections..."
        value={collection_filter}
        onInput={(e) => set_collection_filter(wb, e.currentTarget.value)}
      />
      {tree}
      {all.length === 0 ? (
        <p class="rail-note">Connect to load collections.</p>
      ) : list.length === 0 ? (
        <p class="rail-note">No collections match your search.</p>
      ) : null}
    </section>
  );
}

export function LeftRail({ wb }: { wb: Workbench }) {
  return (
    <aside class="left-rail">
      <Brand />
      <ConnectionForm wb={wb} />
      <CopyPanel wb={wb} />
      <NavSection wb={wb} />
    </aside>
  );
}
