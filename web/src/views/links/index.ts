export {
  openWikiLink,
  linkTitle,
  notOnDeviceText,
  type WikiLinkTarget,
  type WikiLinkResult,
  type WikiLinkContext,
  type NoteLinksLookup,
} from "./open-wiki-link";
export { noteLinksCache, noteLinksCacheLimit } from "./note-links-cache";
export { BacklinksPanel, backlinkCountText, type BacklinksPanelProps, type BacklinkLoader } from "./backlinks-panel";
