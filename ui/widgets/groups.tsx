// A long list (thousands of collections) drawn in groups of entries. A group is one element that the browser
// neither lays out nor paints while it is out of view (one element to watch instead of a hundred), and one
// component that is not redrawn while its entries are unchanged: a change that touches a few entries (a
// batch of counts arriving, another collection chosen) redraws their groups, not the whole list.

import { Component, type ComponentChild } from 'preact';

interface GroupProps {
  start: number;
  end: number;
  /** Draws entry `i`. A new function every time: only `inputs` decide whether the group is redrawn. */
  entry: (i: number) => ComponentChild;
  /** What the group's entries are drawn from; the group is redrawn when one of them changes. */
  inputs: readonly unknown[];
  /** The group's height in pixels while the browser has not drawn it (it remembers the height once drawn). */
  height: number;
}

class Group extends Component<GroupProps> {
  override shouldComponentUpdate(next: GroupProps): boolean {
    const p = this.props;
    return p.start !== next.start || p.end !== next.end || p.height !== next.height || p.inputs.some((input, k) => input !== next.inputs[k]);
  }

  override render() {
    const { start, end, entry, height } = this.props;
    const entries: ComponentChild[] = [];
    for (let i = start; i < end; i++) entries.push(entry(i));
    // Close to the drawn height, so that the scroll bars are right before the group is drawn and nothing
    // moves when it is.
    return (
      <div class="list-group" style={{ containIntrinsicSize: `auto ${height}px` }}>
        {entries}
      </div>
    );
  }
}

interface Props {
  /** How many entries are drawn. */
  length: number;
  /** Entries per group. */
  size: number;
  entry: (i: number) => ComponentChild;
  /** What the entries from `start` to `end` are drawn from (see GroupProps.inputs). */
  inputs: (start: number, end: number) => readonly unknown[];
  /** The height of entry `i` in pixels, as an estimate (see GroupProps.height). */
  height: (i: number) => number;
}

export function Groups({ length, size, entry, inputs, height }: Props) {
  const groups: ComponentChild[] = [];
  for (let start = 0; start < length; start += size) {
    const end = Math.min(length, start + size);
    let total = 0;
    for (let i = start; i < end; i++) total += height(i);
    groups.push(<Group key={start} start={start} end={end} entry={entry} inputs={inputs(start, end)} height={Math.round(total)} />);
  }
  return <>{groups}</>;
}
