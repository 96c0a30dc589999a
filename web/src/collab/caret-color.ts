// Carets are matched to presence users by colour, in the form the web view reports a caret's
// border colour in.

export function caretColorForm(color: string): string {
  const six = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(color);
  if (six) return `rgb(${parseInt(six[1], 16)}, ${parseInt(six[2], 16)}, ${parseInt(six[3], 16)})`;
  const eight = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(color);
  if (eight) {
    const alpha = Math.round((parseInt(eight[4], 16) / 255) * 1000) / 1000;
    return `rgba(${parseInt(eight[1], 16)}, ${parseInt(eight[2], 16)}, ${parseInt(eight[3], 16)}, ${alpha})`;
  }
  return color;
}
