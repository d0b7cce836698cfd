// The top bar of the workspace: breadcrumb, title, community message and actions.

import { useEffect } from 'preact/hooks';
import { access_part, may_any } from '../access/access.ts';
import { base_url, host_name } from '../database/endpoint.ts';
import { form_part } from '../connection/form_state.ts';
import { server_part, type ServerState } from '../connection/server_details.ts';
import { collection_name } from '../database/records.ts';
import { current_collection, header_subtitle, total_property_count } from '../state/derived.ts';
import { DATABASE_VIEWS, session_part, type SessionState, type ViewKey } from '../state/session.ts';
import { VIEW_LABELS } from './tabs.tsx';
import { choose_view } from '../state/navigation.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { appearance_part, toggle_theme } from './appearance.ts';
import { mark_software_drawing } from '../page/drawing.ts';
import { is_extension_host, logo_uri, open_full_page } from '../page/host.ts';
import { PlayIcon } from '../widgets/icons.tsx';

const VENDOR_URL = 'https://weaviate.io';
const VENDOR_LABEL = 'weaviate.io';
const HELP_URL = 'https://www.youtube.com/@Weaviate';

const DATABASE_VIEW_TITLES: Partial<Record<ViewKey, string>> = {
  cluster: 'Nodes, shards and their health',
  backups: 'Back up and restore collections',
  aliases: 'Other names of collections',
};

function CommunityMessage({ hidden }: { hidden: boolean }) {
  return (
    <span class="marquee-item" aria-hidden={hidden ? 'true' : undefined}>
      Made with ❤️ for the developer community ·{' '}
      <a href={VENDOR_URL} target="_blank" rel="noopener noreferrer" tabIndex={hidden ? -1 : undefined}>
        {VENDOR_LABEL}
      </a>
    </span>
  );
}

function connection_pill(state: Pick<SessionState, 'loaded_schema'> & { connection_error: string }): { text: string; style: string } {
  if (state.connection_error !== '') return { text: 'Offline', style: 'offline' };
  if (state.loaded_schema !== null) return { text: 'Connected', style: 'online' };
  return { text: 'Idle', style: '' };
}

/** The connected server's version, its enabled modules in the tooltip; a refusal in the server's words. */
function ServerVersion({ wb, connected }: { wb: Workbench; connected: boolean }) {
  const state: ServerState = use_part(wb.store, server_part);
  if (!connected) return null;
  if (state.server_info_error !== '') return <span class="status-pill server-version refused">{state.server_info_error}</span>;
  const info = state.server_info;
  if (info === null || info.version === '') return null;
  const modules = info.modules.length > 0 ? `Modules: ${info.modules.join(', ')}` : 'No modules enabled';
  return (
    <span class="status-pill server-version" title={modules}>
      v{info.version}
    </span>
  );
}

/** The button of the Users and roles view, shown to users whose roles let them read users or roles. */
function UsersButton({ wb, current }: { wb: Workbench; current: boolean }) {
  use_part(wb.store, access_part);
  if (!may_any(wb, ['read_users', 'read_roles'])) return null;
  return (
    <button type="button" class="status-pill database-view-btn" aria-pressed={current} title="Database users and roles" onClick={() => choose_view(wb, 'users')}>
      Users and roles
    </button>
  );
}

export function TopBar({ wb }: { wb: Workbench }) {
  const session = use_part(wb.store, session_part);
  const form = use_part(wb.store, form_part);
  const { theme } = use_part(wb.store, appearance_part);
  const state = { ...session, ...form, theme };
  const current = current_collection(state);
  // Once connected, the breadcrumb names the connected database, whatever the form holds meanwhile.
  const host = (state.connection ? state.connection.host_name : host_name(base_url(state.endpoint_text))) || 'localhost';
  const type = state.connection?.connection_type ?? state.connection_type;
  const other = state.theme === 'dark' ? 'light' : 'dark';
  const pill = connection_pill(state);
  // The top bar holds the moving strip, the one thing that redraws the page all the time.
  useEffect(mark_software_drawing, []);
  return (
    <header class="top-bar">
      <div class="top-title-wrap">
        <div class="breadcrumb-row">
          <span class="breadcrumb">
            {host} / weaviate / {current ? collection_name(current) : 'no class selected'}
          </span>
          <span class="scope-chip">{type === 'cluster' ? 'Cluster' : 'Local'} scope</span>
        </div>
        <div class="title-row">
          <span class="header-logo-shell">
            <img src={logo_uri()} alt="Kestrin DB logo" width={52} height={52} />
          </span>
          <div class="title-text">
            <h1>Kestrin DB Workbench</h1>
            <p class="header-subtitle">{header_subtitle(state)}</p>
          </div>
        </div>
        {state.loaded_schema !== null && (
          // The views of the whole database, in a row of their own so the top bar keeps its height.
          <nav class="database-views" aria-label="Database views">
            {DATABASE_VIEWS.filter((view) => view !== 'users').map((view) => (
              <button
                key={view}
                type="button"
                class="status-pill database-view-btn"
                aria-pressed={state.current_view === view}
                title={DATABASE_VIEW_TITLES[view]}
                onClick={() => choose_view(wb, view)}
              >
                {VIEW_LABELS[view]}
              </button>
            ))}
            <UsersButton wb={wb} current={state.current_view === 'users'} />
          </nav>
        )}
      </div>
      <div class="marquee-strip header-marquee" role="region" aria-label="Community message">
        <div class="marquee-track">
          <CommunityMessage hidden={false} />
          <CommunityMessage hidden />
          <CommunityMessage hidden />
          <CommunityMessage hidden />
        </div>
      </div>
      <div class="top-actions">
        <a class="help-btn" href={HELP_URL} target="_blank" rel="noopener noreferrer" aria-label="Watch tutorial videos on YouTube">
          <PlayIcon />
          Help
        </a>
        <button
          type="button"
          class="theme-toggle"
          aria-label={`Switch to ${other} theme`}
          aria-pressed={state.theme === 'light'}
          onClick={() => toggle_theme(wb)}
        >
          <span class="theme-dot" aria-hidden="true" />
          <span class="theme-label">{state.theme === 'dark' ? 'Dark mode' : 'Light mode'}</span>
          <span class="theme-track" aria-hidden="true">
            <span class="theme-thumb" />
          </span>
        </button>
        <div class="status-pills">
          <span class={`status-pill${pill.style ? ` ${pill.style}` : ''}`} role="status">
            {pill.text}
          </span>
          <ServerVersion wb={wb} connected={state.connection !== null} />
          <span class="status-pill">{total_property_count(state)} properties</span>
          {is_extension_host() && (
            <button type="button" class="expand-btn" aria-label="Open in full page" title="Open in full page" onClick={open_full_page}>
              ⤢
            </button>
          )}
        </div>
      </div>
    </header>
  );
}
