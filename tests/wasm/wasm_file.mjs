// The sections of a WebAssembly binary as the file holds them, read byte by
// byte, so that the checks see the file itself and not what an engine makes
// of it.
import { leb128 } from "./fake_module.mjs";

const SECTION_NAMES = {
  0: "custom", 1: "type", 2: "import", 3: "function", 4: "table", 5: "memory", 6: "global",
  7: "export", 8: "start", 9: "element", 10: "code", 11: "data", 12: "datacount",
};
const EXPORT_KINDS = ["function", "table", "memory", "global"];

class Reader {
  constructor(bytes, at = 0, end = bytes.length) {
    this.bytes = bytes;
    this.at = at;
    this.end = end;
  }
  byte() {
    if (this.at >= this.end) throw new Error(`truncated at byte ${this.at}`);
    return this.bytes[this.at++];
  }
  unsigned() {
    let value = 0n;
    let shift = 0n;
    for (;;) {
      const b = this.byte();
      value |= BigInt(b & 0x7f) << shift;
      if ((b & 0x80) === 0) return Number(value);
      shift += 7n;
      if (shift > 35n) throw new Error(`LEB128 too long at byte ${this.at}`);
    }
  }
  name() {
    const length = this.unsigned();
    if (this.at + length > this.end) throw new Error(`name past its section at ${this.at}`);
    const text = new TextDecoder("utf-8", { fatal: true }).decode(
      this.bytes.subarray(this.at, this.at + length));
    this.at += length;
    return text;
  }
}

// { sections: [{id, name, size}], imports, exports: [{name, kind}], memories:
// [{minimum, maximum, shared, memory64}], start, data: [{offset, bytes}] }
export function readWasmFile(bytes) {
  const magic = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
  if (bytes.length < 8 || magic.some((b, i) => bytes[i] !== b)) {
    throw new Error("not a WebAssembly 1.0 binary (magic and version)");
  }
  const file = { sections: [], imports: [], exports: [], memories: [], start: null, data: [] };
  const top = new Reader(bytes, 8);
  while (top.at < top.end) {
    const id = top.byte();
    const size = top.unsigned();
    const body = new Reader(bytes, top.at, top.at + size);
    if (body.end > bytes.length) throw new Error(`section ${id} runs past the file`);
    const section = { id, name: SECTION_NAMES[id] ?? `unknown ${id}`, size };
    if (id === 0) section.name = `custom ${body.name()}`;
    if (id === 2) {
      // The first import is named; any import is one too many.
      const count = body.unsigned();
      if (count > 0) {
        file.imports.push({ module: body.name(), name: body.name(), count });
      }
    }
    if (id === 5) {
      for (let n = body.unsigned(); n > 0; --n) {
        const flags = body.unsigned();
        const minimum = body.unsigned();
        const maximum = flags & 1 ? body.unsigned() : null;
        file.memories.push({ minimum, maximum, shared: (flags & 2) !== 0,
                             memory64: (flags & 4) !== 0 });
      }
    }
    if (id === 7) {
      for (let n = body.unsigned(); n > 0; --n) {
        const name = body.name();
        const kind = EXPORT_KINDS[body.byte()] ?? "unknown";
        body.unsigned();
        file.exports.push({ name, kind });
      }
    }
    if (id === 8) file.start = body.unsigned();
    if (id === 11) {
      // Active segments of memory 0 at a constant offset, as wasm-ld writes
      // them: flags 0, i32.const OFFSET, end.
      for (let n = body.unsigned(); n > 0; --n) {
        const flags = body.unsigned();
        if (flags !== 0 || body.byte() !== 0x41) throw new Error("a data segment of another form");
        let offset = 0;
        let shift = 0;
        for (;;) {
          const b = body.byte();
          offset |= (b & 0x7f) << shift;
          shift += 7;
          if ((b & 0x80) === 0) break;
        }
        if (body.byte() !== 0x0b) throw new Error("a data segment offset of another form");
        const length = body.unsigned();
        file.data.push({ offset: offset >>> 0, bytes: bytes.subarray(body.at, body.at + length) });
        body.at += length;
      }
    }
    file.sections.push(section);
    top.at += size;
  }
  return file;
}

// The binary with the exports NAMES taken out of its export section and
// every other byte as it was: a module as the build would link it without
// those exports.
export function withoutExports(bytes, names) {
  const parts = [bytes.subarray(0, 8)];
  const top = new Reader(bytes, 8);
  let removed = 0;
  while (top.at < top.end) {
    const start = top.at;
    const id = top.byte();
    const size = top.unsigned();
    const end = top.at + size;
    if (id !== 7) {
      parts.push(bytes.subarray(start, end));
    } else {
      const body = new Reader(bytes, top.at, end);
      const kept = [];
      for (let n = body.unsigned(); n > 0; --n) {
        const from = body.at;
        const name = body.name();
        body.byte();
        body.unsigned();
        if (names.includes(name)) ++removed;
        else kept.push(bytes.subarray(from, body.at));
      }
      const contents = [...leb128(kept.length), ...kept.flatMap((entry) => [...entry])];
      parts.push(Uint8Array.of(7, ...leb128(contents.length), ...contents));
    }
    top.at = end;
  }
  if (removed !== names.length) throw new Error(`${names.length - removed} of ${names} not exported`);
  const out = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  parts.reduce((at, part) => (out.set(part, at), at + part.length), 0);
  return out;
}
