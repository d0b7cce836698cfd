// Long tables that draw only the rows in view: rows of a fixed height, so that the rows in view follow from
// the scroll position, drawn in blocks so that a table is drawn again only when the scroll enters another
// block, and spacer rows that stand for the rows not drawn.

/** The height of a row in pixels. */
export const ROW_HEIGHT = 32;
/** The height of the scroll box when the table fills it. */
export const VIEW_HEIGHT = 480;
/** The rows drawn move in blocks of this many, and a block is drawn beyond each edge of the view. */
export const BLOCK = 8;
/** The most rows the scroll box shows at once (the header hides one of them). */
export const ROWS_IN_VIEW = Math.ceil(VIEW_HEIGHT / ROW_HEIGHT) + 1;

/** The row at the top of the view for a scroll position. */
export const row_at = (scroll_top: number): number => Math.floor(scroll_top / ROW_HEIGHT);

/** Stands for `rows` rows not drawn; nothing for none. */
export function SpacerRow({ rows }: { rows: number }) {
  return rows > 0 ? <tr class="table-spacer" aria-hidden="true" style={{ height: `${rows * ROW_HEIGHT}px` }} /> : null;
}
