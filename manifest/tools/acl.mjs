// Access control of the manifest: the permission catalogues and the capabilities resolved
// against them into the grant table (command → window labels) by which the shell admits calls.
//
// A capability names the windows it applies to and a list of permissions. A permission is
// either one of the application's own ("allow-app-info", "deny-save-export": one pair per
// command, no default set) or one of the framework's ("core:window:allow-show") or a set of
// them ("core:window:default"). A command is granted to a window when some capability of that
// window allows it and none denies it.

/** The key of the application's own permission catalogue. */
export const APP_CATALOGUE = "__app-acl__";

export class AclError extends Error {}

const fail = (message) => {
  throw new AclError(message);
};

const kebab = (name) => name.replaceAll("_", "-");

// One "allow-" and one "deny-" permission per command, `fullName` giving the table's name.
function commandPermissions(commands, fullName) {
  const permissions = new Map();
  for (const command of commands) {
    permissions.set(`allow-${kebab(command)}`, { allow: [fullName(command)], deny: [] });
    permissions.set(`deny-${kebab(command)}`, { allow: [], deny: [fullName(command)] });
  }
  return permissions;
}

/** The application's catalogue for `commands` (bare snake_case names). */
export function appCatalogue(commands) {
  if (new Set(commands).size !== commands.length) fail("the command list names a command twice");
  for (const c of commands) if (!/^[a-z][a-z0-9_]*$/.test(c)) fail(`the command list holds a malformed name: ${c}`);
  return { permissions: commandPermissions(commands, (c) => c), sets: new Map() };
}

// The framework's commands as far as the shell serves them, with the sets that capabilities
// name. Events may be listened to by default; emitting needs its own permission.
function frameworkCatalogue(plugin, commands, sets) {
  return {
    permissions: commandPermissions(commands, (c) => `plugin:${plugin}|${c}`),
    sets: new Map(Object.entries(sets)),
  };
}

export const FRAMEWORK_CATALOGUES = {
  "core:event": frameworkCatalogue("event", ["listen", "unlisten", "emit"], {
    default: ["allow-listen", "allow-unlisten"],
  }),
  "core:window": frameworkCatalogue("window", ["show", "close", "set_focus", "start_dragging", "internal_toggle_maximize"], {
    default: ["allow-show", "allow-set-focus"],
  }),
};

// "core:window:allow-show" → ["core:window", "allow-show"]; a bare name is the application's.
function splitReference(reference) {
  const colon = reference.lastIndexOf(":");
  return colon < 0 ? [APP_CATALOGUE, reference] : [reference.slice(0, colon), reference.slice(colon + 1)];
}

// The commands a permission reference allows and denies.
function expand(reference, catalogues) {
  const [key, name] = splitReference(reference);
  const catalogue = catalogues[key];
  const single = catalogue?.permissions.get(name);
  if (single) return single;
  const set = catalogue?.sets.get(name);
  if (!set) return null;
  const out = { allow: [], deny: [] };
  for (const member of set) {
    const p = catalogue.permissions.get(member);
    if (!p) fail(`catalogue ${key}: set ${name} names an unknown permission ${member}`);
    out.allow.push(...p.allow);
    out.deny.push(...p.deny);
  }
  return out;
}

const isStringList = (v) => Array.isArray(v) && v.every((x) => typeof x === "string");

/**
 * Resolves `capabilities` (the manifest's list) against the application's `commands` and the
 * framework catalogues. Returns the grant table: command → sorted window labels, commands in
 * sorted order. Throws AclError for a malformed capability or an unknown permission.
 */
export function resolveGrants(capabilities, commands) {
  const catalogues = { ...FRAMEWORK_CATALOGUES, [APP_CATALOGUE]: appCatalogue(commands) };
  if (!Array.isArray(capabilities)) fail("security.capabilities must be a list of capabilities");
  const allowed = new Map(); // command → Set of labels
  const denied = new Set(); // "command\0label"
  const seen = new Set();
  capabilities.forEach((cap, i) => {
    const id = cap?.identifier;
    if (typeof id !== "string" || !id) fail(`security.capabilities[${i}] needs an identifier`);
    if (seen.has(id)) fail(`capability ${id} is defined twice`);
    seen.add(id);
    if (!isStringList(cap.windows) || cap.windows.length === 0) fail(`capability ${id}: windows must be a non-empty list of window labels`);
    if (!isStringList(cap.permissions)) fail(`capability ${id}: permissions must be a list of permission names`);
    for (const key of Object.keys(cap)) {
      if (!["identifier", "description", "windows", "permissions"].includes(key)) fail(`capability ${id}: unknown member ${key}`);
    }
    for (const reference of cap.permissions) {
      const p = expand(reference, catalogues);
      if (!p) fail(`capability ${id}: unknown permission ${reference}`);
      for (const label of cap.windows) {
        for (const command of p.allow) {
          if (!allowed.has(command)) allowed.set(command, new Set());
          allowed.get(command).add(label);
        }
        for (const command of p.deny) denied.add(`${command}\0${label}`);
      }
    }
  });
  const grants = {};
  for (const command of [...allowed.keys()].sort()) {
    const labels = [...allowed.get(command)].filter((label) => !denied.has(`${command}\0${label}`)).sort();
    if (labels.length) grants[command] = labels;
  }
  return grants;
}

/**
 * The command names of the generated page bindings (`export const COMMAND_NAMES = [...]`),
 * the one list the shell's dispatcher is built from as well.
 */
export function commandNamesFromBindings(source) {
  const match = /export const COMMAND_NAMES = \[([^\]]*)\] as const;/.exec(source);
  if (!match) fail("the bindings hold no COMMAND_NAMES list");
  const names = [...match[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]);
  if (names.length === 0) fail("the bindings' COMMAND_NAMES list is empty");
  return names;
}
