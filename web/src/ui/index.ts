export { icons, type IconName } from "./icons";
export { Icon, type IconProps, type IconSize } from "./icon";
export { presenceClass } from "./presence";
export { initials } from "./initials";
export { Avatar, PeopleStack, avatarColor, type AvatarPerson, type AvatarSize, type PeopleStackProps } from "./avatar";
export { formatList } from "./format-list";
export { detectMac, isMac, modKeyLabel } from "./platform";
export { Kbd, type KbdProps } from "./kbd";
export { useNow } from "./use-now";
export { useEscape } from "./use-escape";
export { keysQuietMs, whenKeysQuiet } from "./keys-quiet";
export { placeMenu, type MenuAlign, type Rect } from "./menu-placement";
export {
  MenuButton,
  MenuPopup,
  type MenuButtonProps,
  type MenuChoiceEntry,
  type MenuEntry,
  type MenuItemEntry,
  type MenuPopupProps,
  type MenuSeparatorEntry,
} from "./menu";
export { compactLayoutQuery, useCompactLayout, watchCompactLayout } from "./compact-layout";
export { trackVisualViewport } from "./visual-viewport";
export { trapFocus } from "./trap-focus";
export { createNudgeMemory, nudgeMemory, nudgeMemoryKey, type NudgeMemory } from "./nudge/nudge-memory";
export {
  appLinks,
  downloadPage,
  nudgeDevice,
  nudgeForm,
  shouldShowNudge,
  type AppLinks,
  type NudgeContext,
  type NudgeDevice,
  type NudgeForm,
} from "./nudge/nudge-rules";
export { nudgeSettings, type NudgeSettings } from "./nudge/nudge-settings";
export { NudgeSheet, type NudgeSheetProps } from "./nudge/nudge-sheet";
export { WebNudge, type WebNudgeProps } from "./nudge/web-nudge";
export { firstScreenMark, markFirstScreen, markStartupStep, type StartupStep } from "./first-screen";
export { GatedButton, UnavailableReason, gatedTipMs, type GatedButtonProps, type GatedAttributes, type UnavailableReasonProps } from "./gated";
export { closeOnBackdropPress } from "./backdrop";
