// Which image addresses the editor shows. Anything else (a script URL, an SVG data URL that
// could carry script) gets the missing-image placeholder.
const allowed = /^(?:https?:|blob:|data:image\/(?:png|jpeg|jpg|gif|webp|avif);)/i;

export function resolveImageUrl(url: string): string | null {
  let address = url.trim();
  if (address.startsWith("<")) address = address.slice(1);
  if (address.endsWith(">")) address = address.slice(0, -1);
  return allowed.test(address) ? address : null;
}
