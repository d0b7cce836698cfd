// How the Users and roles view takes part in navigation. Its operations load with its markup, when the
// view is first shown, so the first page carries only this.

import { drop_request } from '../state/requests.ts';
import type { ViewModel } from '../state/workbench.ts';
import { users_part } from './users_state.ts';

export const users_model: ViewModel = {
  show: (wb) => void import('./users.ts').then(({ load_users }) => load_users(wb)),
  // What the view showed, a key included, belongs to the database before.
  connected(wb) {
    drop_request(wb, users_part);
    drop_request(wb, users_part, 'change');
    drop_request(wb, users_part, 'role');
    wb.store.write(users_part, users_part.initial({}));
  },
};
