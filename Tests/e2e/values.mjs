// Values that are hard to carry through a text format, and random ones, for the round-trip and
// interoperability tests. Every value is valid Unicode (the server only ever holds such text).

// Blanks of every Unicode kind and the characters some reader trims, and every line break.
export const blanks = [
  ' ', '\t', '\u00A0', '\u1680', '\u2000', '\u2001', '\u2002', '\u2003', '\u2004', '\u2005', '\u2006', '\u2007',
  '\u2008', '\u2009', '\u200A', '\u202F', '\u205F', '\u3000', '\uFEFF', '\u180E', '\x1C', '\x1D', '\x1E', '\x1F', '\u200B',
];
export const lineBreaks = ['\n', '\x0B', '\x0C', '\r', '\u0085', '\u2028', '\u2029'];

// The texts the system writes in place of a value; an import skips them on purpose.
export const placeholders = ['[SECURED]', '[REDACTED]', '[SECRET]', '[KEYCHAIN_ERROR]', '[ERROR]', '[NO_VALUE_STORED]'];

export function hostileValues() {
  const values = [
    // Reported: backslashes before letters the readers decode, CR, quotes, block indicators.
    'C:\\new dir', 'x\\ry z', 'cr\rx', 'a\r\nb', '"x"', "'y'", '|', '>', '|-', '>+', 'say "hi"', "it's",
    '{"a":1}', '`cmd`', '${OTHER}', '$(whoami)', '$HOME', '${A:-b}', 'a${B}c', '$', '${', '}',
    // Quotes of both kinds at either end, alone and mixed.
    '"', "'", '""', "''", '"x', 'x"', "'y", "y'", `"a'b"`, `'a"b'`, `'"`, `"'`, `it's "x"`, `"it's" `, ` 'x' "y" `,
    'a\\"b', '\\"', "\\'", 'a\\', '\\', '\\\\', 'a\\\\', '\\\\server\\share dir',
    // Comments, signs and YAML's other indicators.
    '#', '#x', 'x#', 'a #b', 'a# b', '=', 'a=b', '==', ': ', 'a: b', 'a:b', ':', '-', '- item', '-x', '? x', '?', ',',
    '[1, 2]', ']', '{}', '}', '{a: 1}', '&anchor', '*ref', '!tag', '!!str x', '%', '@', '`', '~', '<<', '--- x', '...',
    // Words and numbers a YAML reader would take as other types, and ones that stay text.
    'true', 'True', 'TRUE', 'false', 'yes', 'Yes', 'no', 'NO', 'on', 'off', 'Off', 'y', 'n', 'null', 'Null', 'NULL',
    '8080', '0', '00', '0123', '007', '1.50', '1.0', '1.', '1e3', '1E3', '+1', '-1', '-0', '.5', '0x1F', '0o17', '0b101',
    '1_000', '12345678901234567890', '123456789012345', '1234567890123456', '.inf', '-.inf', '.nan', '.NaN',
    '2024-01-15', '2024-01-15T10:00:00Z', '1:30', '1.2.3', 'v1.0', '3f2a', '1e', 'e3',
    // The system's own placeholders with something more.
    '[SECRET]x', ' [REDACTED]', '[SECURED] ', 'x[ERROR]', '[NO_VALUE_STORED]\n', '[KEYCHAIN_ERROR]!', '[REDACTED', 'REDACTED]',
    // Invalid-looking escapes.
    '\\x', '\\x4', '\\x41', '\\u12', '\\u0041', '\\uD800', '\\U0001F600', '\\N', '\\_', '\\e', '\\0', '\\L', '\\P', '\\ ',
    '\\\t', '\\/', '\\z', '\\$', '\\`', '\\\n', '\\\r',
    // Text from elsewhere.
    '\u00A0', 'a\u00A0b', '\u{1F44D}', '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}', 'e\u0301', '\u0301start', '\u05E9\u05DC\u05D5\u05DD',
    '\uFFFE', '\uFFFF', '\u{10FFFF}', '\uE000', 'caf\u00E9', 'postgres://user:p@ss@host:5432/db?sslmode=require',
    'https://example.com/a?b=c&d=e#frag', '-----BEGIN KEY-----\nMIIB\n-----END KEY-----\n', '{\n  "a": 1,\n  "b": [true, null]\n}',
    'line1\nline2: x\nK=V\n# c', '\n', '\n\n', '\r', '\r\n', ' ', '\t', '  both  ', '\ttab', 'tab\t', 'a\tb',
    'plain', 'x y', 'https://api.example.com/v1', '5432', 'localhost',
  ];
  // Every ASCII control character alone, inside a value and at either end.
  for (let c = 0; c < 0x20; ++c) {
    const ch = String.fromCharCode(c);
    values.push(ch, `a${ch}b`, `${ch}a`, `a${ch}`);
  }
  values.push('\x7F', 'a\x7F');
  // A backslash before every letter and digit.
  for (const c of 'abcdefghijklmnopqrstuvwxyz') values.push(`a\\${c} z`);
  for (const c of 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789') values.push(`\\${c}`);
  // Leading and trailing blanks of every kind, and every line break anywhere.
  for (const s of blanks) values.push(s, `${s}x`, `x${s}`, `x${s}y`, `${s}'a"${s}`);
  for (const s of lineBreaks) values.push(s, `${s}x`, `x${s}`, `x${s}y`, `"a${s}b'`, `x\\${s}\\`, `K=1${s}L: 2`);
  // Long values.
  values.push('a'.repeat(100000), '9'.repeat(100000), `"${'x'.repeat(100000)}'`);
  values.push('a b"c\'d\\e\nf#g${h}\t\u2028i: '.repeat(3000));
  return [...new Set(values)].filter((v) => !placeholders.includes(v));
}

// A small generator with a seed, so that a failing run can be repeated.
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Random values from an alphabet of the characters that matter to some reader, and random code points.
export function randomValues(seed, count) {
  const pieces = [
    'a', 'Z', '0', '9', ' ', '\t', '"', "'", '`', '\\', '$', '{', '}', '(', '#', '=', ':', '-', '|', '>', '[', ']', '!',
    '&', '*', '%', '@', ',', '.', '~', '?', 'n', 'r', 't', 'x', 'u', 'N', 'e', '_', '/', '\x7F', '\u0080', '\u009F',
    '\u00E9', '\u0301', '\u05D0', '\uFFFD', '\uFFFE', '\uFFFF', '\u{1F600}', '\u{10FFFF}', 'true', 'null', '0x1F', '1.5',
    '${X}', '\\n', '\\"', '[SECRET]', ': ', ' #', '\r\n', ...blanks, ...lineBreaks,
  ];
  for (let c = 0; c < 0x20; ++c) pieces.push(String.fromCharCode(c));
  const random = seededRandom(seed);
  const values = [];
  for (let i = 0; i < count; ++i) {
    let value = '';
    for (let n = Math.floor(random() * 25); n > 0; --n) {
      if (random() < 0.1) {
        // Any scalar value, surrogates excluded.
        let c = Math.floor(random() * 0x10FFFF);
        if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;
        value += String.fromCodePoint(c);
      } else {
        value += pieces[Math.floor(random() * pieces.length)];
      }
    }
    if (!placeholders.includes(value)) values.push(value);
  }
  return values;
}
