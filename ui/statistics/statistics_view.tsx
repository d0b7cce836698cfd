// The Statistics view: the current collection's objects (those the Objects view's filter finds, of the
// chosen tenant) counted, and each property's figures by its type, for all objects or per group of a
// chosen property; counts, top values and true/false shares drawn as bars.

import { collection_name } from '../database/records.ts';
import { objects_part } from '../objects/objects_state.ts';
import { current_collection } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { TenantChooser } from '../tenants/tenant_chooser.tsx';
import { BusyNote } from '../widgets/busy_note.tsx';
import { group_properties, type PropertyStats, type StatsGroup } from './aggregate.ts';
import { group_statistics, load_statistics } from './statistics.ts';
import { statistics_part } from './statistics_state.ts';
import './statistics.css';

const figure = (value: number | string | null | undefined): string =>
  value === null || value === undefined ? '–' : typeof value === 'number' ? String(Number(value.toPrecision(6))) : value;

/** A labelled bar: its length is the share of the largest in its chart. */
function Bar({ label, value, of, text }: { label: string; value: number; of: number; text: string }) {
  return (
    <div class="stat-bar" role="listitem">
      <span class="stat-bar-label" title={label}>
        {label}
      </span>
      <span class="stat-bar-track">
        <span class="stat-bar-fill" style={{ width: `${of > 0 ? (100 * value) / of : 0}%` }} />
      </span>
      <span class="stat-bar-value">{text}</span>
    </div>
  );
}

function Figures({ rows }: { rows: [string, number | string | null | undefined][] }) {
  return (
    <dl class="stat-figures">
      {rows.map(([name, value]) => (
        <div key={name}>
          <dt>{name}</dt>
          <dd>{figure(value)}</dd>
        </div>
      ))}
    </dl>
  );
}

function PropertyCard({ stats }: { stats: PropertyStats }) {
  return (
    <section class="stat-card" aria-label={`Property ${stats.name}`} data-property={stats.name}>
      <h4>
        {stats.name} <span class="stat-kind">{stats.kind}</span>
      </h4>
      <Figures rows={[['count', stats.count]]} />
      {stats.kind === 'number' && <Figures rows={[['min', stats.minimum], ['max', stats.maximum], ['mean', stats.mean], ['median', stats.median], ['mode', stats.mode]]} />}
      {stats.kind === 'date' && <Figures rows={[['from', stats.minimum], ['to', stats.maximum], ['median', stats.median], ['mode', stats.mode]]} />}
      {stats.kind === 'boolean' && (
        <div class="stat-bars" role="list" aria-label={`${stats.name}: true and false`}>
          <Bar label="true" value={stats.percentage_true ?? 0} of={1} text={`${figure(stats.total_true)} (${Math.round(100 * (stats.percentage_true ?? 0))}%)`} />
          <Bar label="false" value={stats.percentage_false ?? 0} of={1} text={`${figure(stats.total_false)} (${Math.round(100 * (stats.percentage_false ?? 0))}%)`} />
        </div>
      )}
      {stats.kind === 'text' && stats.top && stats.top.length > 0 && (
        <div class="stat-bars" role="list" aria-label={`${stats.name}: most frequent values`}>
          {stats.top.map((o) => (
            <Bar key={o.value} label={o.value} value={o.occurs} of={stats.top![0]!.occurs} text={String(o.occurs)} />
          ))}
        </div>
      )}
    </section>
  );
}

function GroupFigures({ group }: { group: StatsGroup }) {
  return (
    <div class="stat-cards">
      {group.properties.map((p) => (
        <PropertyCard key={p.name} stats={p} />
      ))}
    </div>
  );
}

export function StatisticsView({ wb }: { wb: Workbench }) {
  const session = use_part(wb.store, session_part);
  const state = use_part(wb.store, statistics_part);
  const filters = use_part(wb.store, objects_part).filter_rows.length;
  const collection = current_collection(session);
  if (!collection) return <div class="statistics-view" />;
  const groups = state.stats_groups;
  const query = state.stats_query;
  const largest = Math.max(0, ...(groups ?? []).map((g) => g.count));
  return (
    <div class="statistics-view">
      <div class="query-bar stats-bar">
        <TenantChooser wb={wb} onChosen={() => void load_statistics(wb)} />
        <label class="search-control">
          <span class="field-caption">Group by</span>
          <select value={state.stats_group_by} onChange={(e) => void group_statistics(wb, e.currentTarget.value)}>
            <option value="">(none)</option>
            {group_properties(collection).map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" class="secondary" disabled={state.stats_loading} onClick={() => void load_statistics(wb)}>
          Refresh
        </button>
        <span class="stats-filter-note" role="note">
          {filters === 0 ? 'All objects: a filter set in the Objects view applies here.' : filters === 1 ? 'The filter of the Objects view applies.' : `The ${filters} filters of the Objects view apply.`}
        </span>
        <BusyNote busy={state.stats_loading} />
      </div>
      {state.stats_error !== '' && (
        <div class="error-message" role="alert">
          {state.stats_error}
        </div>
      )}
      {groups !== null && query !== null && query.collection === collection_name(collection) && (
        <>
          {query.group_by === '' ? (
            <>
              <p class="stats-total" role="status">
                {groups[0]?.count ?? 0} objects{query.where ? ' match the filter' : ''}
              </p>
              {groups[0] && <GroupFigures group={groups[0]} />}
            </>
          ) : (
            <>
              <div class="stat-bars stats-groups" role="list" aria-label={`Objects per ${query.group_by}`}>
                {groups.map((g) => (
                  <Bar key={g.value ?? ''} label={g.value ?? '(none)'} value={g.count} of={largest} text={String(g.count)} />
                ))}
              </div>
              {groups.map((g) => (
                <details key={g.value ?? ''} class="stats-group" data-group={g.value ?? ''}>
                  <summary>
                    {query.group_by} = {g.value ?? '(none)'}: {g.count} objects
                  </summary>
                  <GroupFigures group={g} />
                </details>
              ))}
            </>
          )}
        </>
      )}
    </div>
  );
}
