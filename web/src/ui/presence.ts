import { fnv1a } from "../collab/presence-user";
import { presenceOrder } from "../theme/palette";

/** The colour class of a person, the same for the same key on every device ("c-teal"). */
export function presenceClass(key: string): string {
  const name = presenceOrder[fnv1a(key) % presenceOrder.length];
  return `c-${name ?? "cobalt"}`;
}
