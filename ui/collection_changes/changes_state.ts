// The part of the changes to a collection after it was created: the form of a new property, and the text
// of the collection's settings being edited, with the outcome of each.

import type { PropertyIndexes } from '../database/records.ts';
import { define_part } from '../state/store.ts';

export interface PropertyForm {
  name: string;
  data_type: string;
  description: string;
  tokenization: string;
  filterable: boolean;
  searchable: boolean;
  range_filters: boolean;
}

export const EMPTY_PROPERTY: PropertyForm = {
  name: '',
  data_type: 'text',
  description: '',
  tokenization: 'word',
  filterable: true,
  searchable: true,
  range_filters: false,
};

export interface ChangesState {
  /** The collection the form and the settings text belong to. */
  changes_collection: string;
  property_form: PropertyForm;
  property_adding: boolean;
  property_error: string;
  property_notice: string;
  /** The settings of the collection that may change, as JSON the user edits. */
  settings_text: string;
  settings_saving: boolean;
  /** The server's refusal, or why the text cannot be sent. */
  settings_error: string;
  settings_notice: string;
  /** The inverted indexes of each property; none before the first read. */
  index_status: PropertyIndexes[] | null;
  index_error: string;
  /** The index being built ("property/type"), while the view follows it. */
  index_building: string;
}

export const changes_part = define_part<ChangesState>('collection_changes', () => ({
  changes_collection: '',
  property_form: EMPTY_PROPERTY,
  property_adding: false,
  property_error: '',
  property_notice: '',
  settings_text: '',
  settings_saving: false,
  settings_error: '',
  settings_notice: '',
  index_status: null,
  index_error: '',
  index_building: '',
}));
