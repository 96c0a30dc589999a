// Summaries of a Chromium CPU profile (CDP `Profiler.stop`): where a benchmark's time went.

export interface CpuProfile {
  nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number }; children?: number[] }[];
  samples?: number[];
  timeDeltas?: number[];
}

const idle = new Set(["(idle)", "(program)", "(root)"]);

function frameName(frame: CpuProfile["nodes"][number]["callFrame"]): string {
  const where = frame.url ? ` ${frame.url.replace(/^.*\/(src|node_modules|assets)\//, "$1/")}:${frame.lineNumber + 1}` : "";
  return `${frame.functionName || "(anonymous)"}${where}`;
}

/**
 * The functions with the most time of their own and the most time with their callees (a
 * function on a stack twice counts once), in ms summed over the profile; idle time left out.
 */
export function summariseProfile(cpu: CpuProfile, top = 25): { busy: number; self: [string, number][]; total: [string, number][] } {
  const byId = new Map(cpu.nodes.map((n) => [n.id, n]));
  const parent = new Map<number, number>();
  for (const node of cpu.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const self = new Map<string, number>();
  const total = new Map<string, number>();
  let busy = 0;
  (cpu.samples ?? []).forEach((id, i) => {
    const ms = (cpu.timeDeltas?.[i] ?? 0) / 1000;
    const leaf = byId.get(id)!;
    if (idle.has(leaf.callFrame.functionName)) return;
    busy += ms;
    const leafName = frameName(leaf.callFrame);
    self.set(leafName, (self.get(leafName) ?? 0) + ms);
    const seen = new Set<string>();
    for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) {
      const name = frameName(byId.get(at)!.callFrame);
      if (seen.has(name) || idle.has(byId.get(at)!.callFrame.functionName)) continue;
      seen.add(name);
      total.set(name, (total.get(name) ?? 0) + ms);
    }
  });
  const sorted = (m: Map<string, number>) => [...m].sort((a, b) => b[1] - a[1]).slice(0, top);
  return { busy, self: sorted(self), total: sorted(total) };
}

export function printProfile(label: string, cpu: CpuProfile, top = 25): void {
  const { busy, self, total } = summariseProfile(cpu, top);
  console.log(`${label}: ${busy.toFixed(0)} ms busy`);
  console.log("  own time:");
  for (const [name, ms] of self) console.log(`${ms.toFixed(1).padStart(10)} ms  ${name}`);
  console.log("  with callees:");
  for (const [name, ms] of total) console.log(`${ms.toFixed(1).padStart(10)} ms  ${name}`);
}
