// The schema views' model: the object counts follow each connect, and a multi-tenant collection left
// uncounted by the connect is counted when it is opened.

import type { ViewModel } from '../state/workbench.ts';
import { count_opened_collection, load_object_counts } from './object_counts.ts';

export const schema_model: ViewModel = {
  connected: (wb, outcome) => void load_object_counts(wb, outcome?.document ?? null),
  opened: (wb, collection) => void count_opened_collection(wb, collection),
};
