// The role button of the sharing dialog and the menu of roles it opens.
import type { GrantableRole } from "../../api/contract.ts";
import { Icon, MenuButton, type MenuEntry } from "../../ui";
import { shareRoleLabels, shareRoles } from "./share-rules.ts";

export interface RoleMenuProps {
  readonly role: GrantableRole;
  readonly label: string;
  readonly onChange: (role: GrantableRole) => void;
  readonly onRemove?: () => void;
  readonly large?: boolean;
  readonly removeLabel?: string;
}

/** The menu's entries: one per role, then the remove entry when there is one. */
export function roleMenuEntries({ role, onChange, onRemove, removeLabel = "Remove access" }: RoleMenuProps): MenuEntry[] {
  const entries: MenuEntry[] = shareRoles.map((value) => ({
    kind: "radio",
    label: shareRoleLabels[value].label,
    description: shareRoleLabels[value].description,
    icon: shareRoleLabels[value].icon,
    checked: value === role,
    onSelect: () => onChange(value),
  }));
  if (onRemove) entries.push({ kind: "separator" }, { label: removeLabel, danger: true, onSelect: onRemove });
  return entries;
}

export function RoleMenu(props: RoleMenuProps) {
  return (
    <MenuButton label={props.label} className={props.large ? "role lg" : "role"} entries={() => roleMenuEntries(props)}>
      {shareRoleLabels[props.role].label}
      <Icon name="chevronUpDown" size="sm" />
    </MenuButton>
  );
}
