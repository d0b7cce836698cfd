// Where a JSON text stops being JSON: the offset of the first character that no valid document can have
// there, or the text's length when the text ends too early. This is the place the platform's JSON reader
// names in its message when it names one ("... in JSON at position N"); the editor marks it.

const WHITESPACE = new Set([0x20, 0x09, 0x0a, 0x0d]);
const ESCAPES = new Set([...'"\\/bfnrt'].map((c) => c.charCodeAt(0)));

const is_digit = (c: number) => c >= 0x30 && c <= 0x39;
const is_hex = (c: number) => is_digit(c) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);

/** The offset at which `text` fails as JSON, or null when it is a JSON document. */
export function json_failure_offset(text: string): number | null {
  let at = 0;
  const skip_space = () => {
    while (at < text.length && WHITESPACE.has(text.charCodeAt(at))) at++;
  };
  /** Reads a string starting at its opening quote; returns false at the failing character. */
  const string = (): boolean => {
    at++;
    while (at < text.length) {
      const c = text.charCodeAt(at);
      if (c === 0x22) {
        at++;
        return true;
      }
      if (c < 0x20) return false;
      if (c === 0x5c) {
        at++;
        if (at >= text.length) return false;
        const e = text.charCodeAt(at);
        if (e === 0x75) {
          for (let i = 0; i < 4; i++) {
            at++;
            if (at >= text.length || !is_hex(text.charCodeAt(at))) return false;
          }
        } else if (!ESCAPES.has(e)) return false;
      }
      at++;
    }
    return false;
  };
  const digits = (): boolean => {
    if (at >= text.length || !is_digit(text.charCodeAt(at))) return false;
    while (at < text.length && is_digit(text.charCodeAt(at))) at++;
    return true;
  };
  const number = (): boolean => {
    if (text.charCodeAt(at) === 0x2d) at++;
    if (text.charCodeAt(at) === 0x30) at++;
    else if (!digits()) return false;
    if (text.charCodeAt(at) === 0x2e) {
      at++;
      if (!digits()) return false;
    }
    const e = text.charCodeAt(at);
    if (e === 0x65 || e === 0x45) {
      at++;
      const sign = text.charCodeAt(at);
      if (sign === 0x2b || sign === 0x2d) at++;
      if (!digits()) return false;
    }
    return true;
  };
  const literal = (word: string): boolean => {
    for (let i = 0; i < word.length; i++, at++) if (text.charCodeAt(at) !== word.charCodeAt(i)) return false;
    return true;
  };
  /** Reads one value that is not a container; containers are followed by the loop below. */
  const scalar = (): boolean => {
    const c = text.charCodeAt(at);
    if (c === 0x22) return string();
    if (c === 0x2d || is_digit(c)) return number();
    if (c === 0x74) return literal('true');
    if (c === 0x66) return literal('false');
    if (c === 0x6e) return literal('null');
    return false;
  };

  // The open containers: '[' or '{'. After a value, a separator or the container's end must follow.
  const open: number[] = [];
  let expect_value = true;
  for (;;) {
    skip_space();
    if (at >= text.length) return open.length === 0 && !expect_value ? null : at;
    const c = text.charCodeAt(at);
    if (expect_value) {
      if (c === 0x5b || c === 0x7b) {
        open.push(c);
        at++;
        skip_space();
        const close = c === 0x5b ? 0x5d : 0x7d;
        if (text.charCodeAt(at) === close) {
          open.pop();
          at++;
          expect_value = false;
          continue;
        }
        if (c === 0x7b && !member_name()) return at;
        continue;
      }
      if (!scalar()) return at;
      expect_value = false;
      continue;
    }
    const container = open[open.length - 1];
    if (container === undefined) return at;
    if (c === 0x2c) {
      at++;
      if (container === 0x7b) {
        skip_space();
        if (!member_name()) return at;
      }
      expect_value = true;
      continue;
    }
    if (c === (container === 0x5b ? 0x5d : 0x7d)) {
      open.pop();
      at++;
      continue;
    }
    return at;
  }

  /** Reads `"name" :` of an object member, leaving `at` where the value begins. */
  function member_name(): boolean {
    if (at >= text.length || text.charCodeAt(at) !== 0x22 || !string()) return false;
    skip_space();
    if (text.charCodeAt(at) !== 0x3a) return false;
    at++;
    expect_value = true;
    return true;
  }
}
