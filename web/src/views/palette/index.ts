export { CommandPalette } from "./command-palette";
export { paletteCommands } from "./palette-commands";
export { buildPaletteResults, type PaletteItem, type PaletteResult, type PaletteNote, type PaletteGroup } from "./palette-results";
export { fuzzyMatch, scorePaletteMatch, highlightSegments, type FuzzyMatch, type PaletteMatch, type TextPiece } from "./palette-match";
