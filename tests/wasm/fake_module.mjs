// Small WebAssembly modules made byte by byte, for the package's checks of
// what it accepts: functions of given names and arities that do nothing, a
// memory and a __heap_base, each optional.  Engine-neutral: it imports
// nothing.
const I32 = 0x7f;

// An unsigned integer in LEB128, as the binary format writes counts.
export function leb128(value) {
  const out = [];
  do {
    let byte = value & 0x7f;
    value >>>= 7;
    if (value !== 0) byte |= 0x80;
    out.push(byte);
  } while (value !== 0);
  return out;
}

const vector = (items) => [...leb128(items.length), ...items.flat()];
const name = (text) => vector(Array.from(text, (c) => c.charCodeAt(0)));
const section = (id, contents) => [id, ...leb128(contents.length), ...contents];

// functions: [[name, arity], ...]; imports: [[module, name, arity], ...],
// functions it imports; memory and heapBase: whether to have them.
export function fakeModule({ functions, imports = [], memory = true, heapBase = true }) {
  const arities = [...new Set([...imports.map(([, , arity]) => arity),
                               ...functions.map(([, arity]) => arity)])];
  const types = arities.map((arity) => [0x60, ...vector(new Array(arity).fill(I32)), 0]);
  // Imported functions come first in the index space.
  const exports = functions.map(([text], index) =>
    [...name(text), 0x00, ...leb128(imports.length + index)]);
  const imported = imports.map(([module, field, arity]) =>
    [...name(module), ...name(field), 0x00, ...leb128(arities.indexOf(arity))]);
  if (memory) exports.push([...name("memory"), 0x02, 0]);
  if (heapBase) exports.push([...name("__heap_base"), 0x03, 0]);
  const bytes = [
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, vector(types)),
    ...(imports.length > 0 ? section(2, vector(imported)) : []),
    ...section(3, vector(functions.map(([, arity]) => leb128(arities.indexOf(arity))))),
    ...(memory ? section(5, vector([[0x00, 1]])) : []),
    // __heap_base = 1024: i32.const, 1024 in signed LEB128.
    ...(heapBase ? section(6, vector([[I32, 0x00, 0x41, 0x80, 0x08, 0x0b]])) : []),
    ...section(7, vector(exports)),
    ...section(10, vector(functions.map(() => [2, 0, 0x0b]))),
  ];
  return Uint8Array.from(bytes);
}
