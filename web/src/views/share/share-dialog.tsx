// The owner's sharing dialog: people by e-mail, links for anyone, and the published page. Every
// change goes straight to the server; the dialog keeps only what it shows.
import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { errorText } from "../../api/error-text.ts";
import { useServerQuery } from "../../api/use-server-query.ts";
import type { GrantableRole, Invitation, Share } from "../../api/contract.ts";
import { noteSummary } from "../../model/summary.ts";
import { useAccount, useServices } from "../../session/provider.tsx";
import { copyTextWhenReady } from "../../shell/external.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { Avatar, closeOnBackdropPress, GatedButton, Icon, trapFocus, useEscape, useNow } from "../../ui";
import { relativeDate } from "../library/relative-date.ts";
import { RoleMenu } from "./role-menu.tsx";
import {
  activeLinks,
  addTokens,
  badAddressesText,
  historyNoteText,
  inviteAddresses,
  inviteUnavailable,
  isValidEmail,
  linkExpiresInDays,
  linkRowText,
  linkSummaryText,
  shareHeaderText,
  shareLinkUrl,
  shareRoleLabels,
  shownAddress,
  splitEmails,
  unsentTokens,
  webPageUrl,
} from "./share-rules.ts";

export const linkNotCopiedText = "The link wasn’t copied. Try again.";
export const addressNotCopiedText = "The address wasn’t copied. Try again.";

/** A failure whose sentence is already the one to show. */
class ShownFailure extends Error {}

export interface ShareDialogProps {
  readonly note: LocalNote & { readonly serverId: string };
  readonly onClose: () => void;
}

export function ShareDialog({ note, onClose }: ShareDialogProps) {
  const { api, info, shares: shareCache, copyText, openExternal } = useServices();
  const account = useAccount();
  const id = note.serverId;
  const ids = useId();
  const now = useNow(30_000);

  const shares = useServerQuery(`shares:${id}`, () => api.listShares(id));
  const invitations = useServerQuery(`invitations:${id}`, () => api.listInvitations(id));
  const links = useServerQuery(`links:${id}`, () => api.listShareLinks(id));
  const publication = useServerQuery(`publication:${id}`, () => api.getPublication(id));
  const summary = useServerQuery(`history:${id}`, () => api.historySummary(id));

  const [tokens, setTokens] = useState<string[]>([]);
  const [field, setField] = useState("");
  const [newRole, setNewRole] = useState<GrantableRole>("editor");
  const [linkRole, setLinkRole] = useState<GrantableRole>("viewer");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [pendingPublish, setPendingPublish] = useState<boolean | null>(null);
  // The state flag re-renders; the ref refuses a second start within the same tick (a double click).
  const running = useRef(false);

  const dialog = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    input.current?.focus();
    return () => before?.focus?.();
  }, []);
  useEscape(() => onClose());

  /** Runs one action unless another is running; its answer is the status text, if any. */
  const run = async (action: () => Promise<string | null>, after?: () => void): Promise<void> => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    setStatus(null);
    try {
      const text = await action();
      if (text) setStatus(text);
    } catch (failure) {
      setError(failure instanceof ShownFailure ? failure.message : errorText(failure));
    } finally {
      running.current = false;
      setBusy(false);
      after?.();
    }
  };

  const takeField = (text: string) => {
    const { emails, rest } = splitEmails(text);
    if (emails.length > 0) setTokens((known) => addTokens(known, emails));
    setField(rest);
  };

  const unavailable = inviteUnavailable(tokens, field);
  const invite = (event: FormEvent) => {
    event.preventDefault();
    if (running.current || unavailable !== null) return;
    const addresses = inviteAddresses(tokens, field);
    if (addresses.length === 0) return;
    if (!addresses.every(isValidEmail)) {
      // Nothing is sent; the addresses become tokens so the bad ones are marked.
      setTokens(addresses);
      setField("");
      return;
    }
    const role = newRole;
    void run(async () => {
      const sent: string[] = [];
      const dropSent = () => {
        setTokens((known) => unsentTokens(known, "", sent).tokens);
        setField((text) => unsentTokens([], text, sent).field);
      };
      try {
        for (const email of addresses) {
          await api.invite(id, { email, role });
          sent.push(email);
        }
      } catch (failure) {
        // A retry sends only what did not go out.
        dropSent();
        if (sent.length > 0) invitations.reload();
        throw failure;
      }
      dropSent();
      invitations.reload();
      return "Invitations sent. Nothing is shared until they accept.";
    });
  };

  const changeShare = (share: Share, role: GrantableRole) =>
    run(async () => {
      const updated = await api.updateShare(id, share.userId, role);
      shares.set((shares.data ?? []).map((known) => (known.userId === share.userId ? updated : known)));
      shareCache.refresh(note.key, id);
      return `${updated.name} ${shareRoleLabels[updated.role].label.toLowerCase()}.`;
    });
  const removeShare = (share: Share) =>
    run(async () => {
      await api.removeShare(id, share.userId);
      shares.set((shares.data ?? []).filter((known) => known.userId !== share.userId));
      shareCache.refresh(note.key, id);
      return `${share.name} no longer has access.`;
    });

  // An invitation's role cannot change in place: it is revoked and sent again. The list is read
  // again whatever the second step does, so a revoked invitation never stays listed.
  const reinvite = (invitation: Invitation, role: GrantableRole, text: string | null) =>
    run(async () => {
      try {
        await api.revokeInvitation(id, invitation.id);
        await api.invite(id, { email: invitation.email, role });
      } finally {
        invitations.reload();
      }
      return text;
    });
  const cancelInvitation = (invitation: Invitation) =>
    run(async () => {
      try {
        await api.revokeInvitation(id, invitation.id);
      } finally {
        invitations.reload();
      }
      return `Invitation to ${invitation.email} cancelled.`;
    });

  const copyLink = () =>
    run(async () => {
      // The clipboard is claimed within the press, before the server answers with the token.
      const created = api.createShareLink(id, { role: linkRole, expiresInDays: linkExpiresInDays });
      const copying = copyTextWhenReady(created.then((link) => shareLinkUrl(info.apiBaseUrl, link.token)));
      const [link, copied] = await Promise.all([created, copying]);
      if (!copied) {
        // The token is answered only once: a link nobody holds is taken back at once.
        await api.revokeShareLink(id, link.id).catch(() => undefined);
        links.reload();
        throw new ShownFailure(linkNotCopiedText);
      }
      links.reload();
      return "Link copied.";
    });
  const turnOff = (linkId: string) =>
    run(async () => {
      await api.revokeShareLink(id, linkId);
      links.reload();
      return "Link turned off. It no longer opens the note.";
    });

  const published = pendingPublish ?? publication.data?.live ?? false;
  const togglePublish = () => {
    if (pendingPublish !== null || running.current) return;
    const next = !published;
    setPendingPublish(next);
    void run(
      async () => {
        if (next) {
          publication.set(await api.publish(id));
          return "Published. Anyone with the address can read it.";
        }
        await api.unpublish(id);
        // The switch must not flick back on while the fresh record loads.
        const shown = publication.data;
        publication.set(shown ? { ...shown, live: false } : null);
        publication.reload();
        return "Unpublished. The page now says it was removed.";
      },
      () => setPendingPublish(null),
    );
  };
  const copyAddress = (url: string) =>
    run(async () => {
      if (!(await copyText(url))) throw new ShownFailure(addressNotCopiedText);
      return "Address copied.";
    });

  const title = noteSummary(note.body).title || "Untitled";
  const people = shares.data ?? [];
  const bad = badAddressesText(tokens);
  const history = historyNoteText(newRole, summary.data);
  const active = activeLinks(links.data ?? [], now);
  const date = (timestamp: string) => relativeDate(timestamp, now);
  const user = account.user;
  const live = publication.data?.live ? publication.data : null;
  const pageUrl = live ? webPageUrl(live.url) : null;

  let pageAddress: ReactNode = null;
  if (live)
    pageAddress = pageUrl ? (
      <a
        href={pageUrl}
        onClick={(event) => {
          event.preventDefault();
          void openExternal(pageUrl);
        }}
      >
        {shownAddress(pageUrl)}
      </a>
    ) : (
      <span className="url">{live.url}</span>
    );

  return (
    <div className="scrim" onPointerDown={closeOnBackdropPress(onClose)}>
      <div
        ref={dialog}
        className="dialog share"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        aria-describedby={`${ids}-intro`}
        onKeyDown={(event) => {
          if (dialog.current) trapFocus(event, dialog.current);
        }}
      >
        <header>
          <h2 id={`${ids}-title`}>Share “{title}”</h2>
          <p id={`${ids}-intro`}>{shareHeaderText(people.length)}</p>
        </header>
        <div className="body">
          <form className="invite" noValidate onSubmit={invite}>
            <div className="field tokens" onPointerDown={(event) => event.target === event.currentTarget && input.current?.focus()}>
              {tokens.map((token) => (
                <span key={token} className={isValidEmail(token) ? "tok" : "tok bad"}>
                  <Icon name="mail" size="xs" />
                  {token}
                  <button type="button" aria-label={`Remove ${token}`} onClick={() => setTokens((known) => known.filter((t) => t !== token))}>
                    <Icon name="close" size="xs" />
                  </button>
                </span>
              ))}
              <input
                ref={input}
                className="tok-input"
                type="text"
                inputMode="email"
                autoComplete="email"
                spellCheck={false}
                aria-label="Add people by email"
                placeholder={tokens.length === 0 ? "Add people by email" : undefined}
                aria-invalid={bad !== null || undefined}
                aria-describedby={bad !== null ? `${ids}-bad` : undefined}
                value={field}
                onChange={(event) => takeField(event.target.value)}
                onBlur={(event) => takeField(`${event.target.value} `)}
                onKeyDown={(event) => {
                  if (event.key === "Backspace" && field === "" && tokens.length > 0) {
                    event.preventDefault();
                    setTokens((known) => known.slice(0, -1));
                  }
                }}
              />
            </div>
            <RoleMenu role={newRole} label="Role for new people" onChange={setNewRole} large />
            <GatedButton type="submit" className="btn primary" unavailable={unavailable}>
              Invite
            </GatedButton>
          </form>
          {bad !== null && (
            <p className="err" role="alert" id={`${ids}-bad`}>
              {bad}
            </p>
          )}
          {history !== null && <p className="note share-history">{history}</p>}
          {error !== null && (
            <p className="err" role="alert">
              {error}
            </p>
          )}

          <h3 className="sub">People with access</h3>
          <ul className="people">
            <li className="person">
              <Avatar person={{ name: user?.name || "You", id: user?.id }} />
              <div className="who">
                <div className="nm">
                  {user?.name || "You"} <span className="you">you</span>
                </div>
                <div className="dt">{user?.email ?? ""}</div>
              </div>
              <span className="role fixed">Owner</span>
            </li>
            {people.map((share) => (
              <li key={share.userId} className="person">
                <Avatar person={{ name: share.name, id: share.userId }} />
                <div className="who">
                  <div className="nm">{share.name}</div>
                  <div className="dt">{share.email}</div>
                </div>
                <RoleMenu role={share.role} label={`Role for ${share.name}`} onChange={(role) => void changeShare(share, role)} onRemove={() => void removeShare(share)} />
              </li>
            ))}
            {(invitations.data ?? []).map((invitation) => (
              <li key={invitation.id} className="person">
                <Avatar person={{ name: invitation.email }} />
                <div className="who">
                  <div className="nm">{invitation.email}</div>
                  <div className="dt">
                    Invite sent {date(invitation.createdAt).toLowerCase()}.{" "}
                    <button type="button" className="link" onClick={() => void reinvite(invitation, invitation.role, `Invitation sent again to ${invitation.email}.`)}>
                      Resend
                    </button>
                  </div>
                </div>
                <RoleMenu
                  role={invitation.role}
                  label={`Role for ${invitation.email}`}
                  removeLabel="Cancel invitation"
                  onChange={(role) => {
                    if (role !== invitation.role) void reinvite(invitation, role, null);
                  }}
                  onRemove={() => void cancelInvitation(invitation)}
                />
              </li>
            ))}
          </ul>

          <h3 className="sub">Link</h3>
          <div className="opts">
            <div className="linkrow">
              <span className="lk">
                <Icon name="link" />
              </span>
              <div className="who">
                <div className="nm">Anyone with the link</div>
                <div className="dt">{linkSummaryText(active.length)}</div>
              </div>
              <RoleMenu role={linkRole} label="Role for link holders" onChange={setLinkRole} />
            </div>
            {active.length > 0 && (
              <ul className="links">
                {active.map((link) => (
                  <li key={link.id}>
                    <span>{linkRowText(link, date)}</span>{" "}
                    <button type="button" className="link" onClick={() => void turnOff(link.id)}>
                      Turn off
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>

          <div className="pub">
            <div className="pub-row">
              <span>Publish to the web as a read-only page</span>
              <button
                type="button"
                className="switch"
                role="switch"
                aria-checked={published}
                aria-label="Publish to the web as a read-only page"
                disabled={publication.loading}
                onClick={togglePublish}
              />
            </div>
            {live && (
              <div className="pub-url">
                <Icon name="globe" size="sm" />
                {pageAddress}
                <button type="button" className="btn icon" aria-label="Copy page address" onClick={() => void copyAddress(live.url)}>
                  <Icon name="copy" size="sm" />
                </button>
              </div>
            )}
          </div>
        </div>
        <footer>
          <button type="button" className="btn" disabled={busy} onClick={() => void copyLink()}>
            <Icon name="link" size="sm" />
            Copy link
          </button>
          <span className="sp" role="status" aria-live="polite">
            {status ?? ""}
          </span>
          <button type="button" className="btn primary" onClick={onClose}>
            Done
          </button>
        </footer>
      </div>
    </div>
  );
}
