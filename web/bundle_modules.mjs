// The page's ES modules as the text of one inline module script, so that
// index.html works opened as a file too (browsers refuse module files from
// file://): each module, from the entry down through its relative imports,
// becomes a function whose result is its exports, and each import a
// destructuring of an earlier one's.  It knows the forms these modules use
// (named imports and exports, "export { ... } from") and fails on any
// other, so that a new form is an error to teach it, never code left out.
import { readFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*"(\.\/[^"]+)";[^\S\n]*$/gm;
const REEXPORT = /^export\s*\{([^}]*)\}\s*from\s*"(\.\/[^"]+)";[^\S\n]*$/gm;
const EXPORT_LIST = /^export\s*\{([^}]*)\};[^\S\n]*$/gm;
const EXPORT_DECLARATION = /^export\s+((?:async\s+)?function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/gm;

// "a, b as c" as [["a", "a"], ["b", "c"]]: [name there, name here].
function names(list) {
  return list.split(",").map((n) => n.trim()).filter(Boolean).map((n) => {
    const [there, here = there] = n.split(/\s+as\s+/);
    return [there, here];
  });
}

// The script for the module at entry: the others are read from beside the
// file that imports them, unless `where` names another folder for a file
// name.  No module may await at its top level (its function is not async).
export function bundleModules(entry, where = {}) {
  const order = [];
  const seen = new Map();
  const key = (path) => basename(path);
  const visit = (path) => {
    if (seen.has(key(path))) {
      if (seen.get(key(path)) === "visiting") throw new Error(`${path}: an import cycle`);
      return;
    }
    seen.set(key(path), "visiting");
    const text = readFileSync(path, "utf8");
    const deps = [];
    for (const pattern of [IMPORT, REEXPORT]) {
      for (const [, , from] of text.matchAll(pattern)) deps.push(from);
    }
    for (const from of deps) {
      const name = basename(from);
      visit(where[name] ? join(where[name], name) : join(dirname(path), from));
    }
    seen.set(key(path), "done");
    order.push({ path, text });
  };
  visit(entry);

  const parts = [];
  for (const { path, text } of order) {
    const exported = [];
    let body = text
      .replace(IMPORT, (_, list, from) =>
        `const { ${names(list).map(([t, h]) => (t === h ? t : `${t}: ${h}`)).join(", ")} } = modules[${JSON.stringify(basename(from))}];`)
      .replace(REEXPORT, (_, list, from) => {
        for (const [there, here] of names(list)) exported.push(`${here}: modules[${JSON.stringify(basename(from))}].${there}`);
        return "";
      })
      .replace(EXPORT_LIST, (_, list) => {
        for (const [there, here] of names(list)) exported.push(there === here ? there : `${here}: ${there}`);
        return "";
      })
      .replace(EXPORT_DECLARATION, (_, kind, name) => {
        exported.push(name);
        return `${kind} ${name}`;
      });
    const left = body.match(/^\s*(?:import|export)\b.*$/m);
    if (left) throw new Error(`${path}: cannot bundle "${left[0].trim()}"`);
    body = body.replace(/^\/\/# sourceMappingURL=.*$/gm, "");
    parts.push(`modules[${JSON.stringify(basename(path))}] = (() => {\n${body}\nreturn { ${exported.join(", ")} };\n})();`);
  }
  // "</script" inside the text would end the inline script early.
  return `const modules = {};\n${parts.join("\n")}\n`.replace(/<\/script/gi, "<\\/script");
}
