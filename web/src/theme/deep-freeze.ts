/** Freezes an object and everything reachable from it, so token values cannot drift at run time.
 *  A getter is not called: what it makes when first read freezes itself (the editor themes). */
export function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const property of Object.values(Object.getOwnPropertyDescriptors(value))) if ("value" in property) deepFreeze(property.value);
  }
  return value;
}
