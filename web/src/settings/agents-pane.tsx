// Agents and API: the MCP address agents connect to, API keys for scripts and the apps the user
// approved. Keys and apps are managed here only with the development sign-in; otherwise in the
// hosted web app.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { grantableKeyScopes, type ApiKey, type ConnectedApp, type CreatedApiKey } from "../api/contract.ts";
import { useSettingsServices } from "../session/provider.tsx";
import { GatedButton } from "../ui/gated.tsx";
import { Icon } from "../ui/icon.tsx";
import { useNow } from "../ui/use-now.ts";
import { appChips, appErrorText, appLine, appName, appOrigin, defaultKeyLifetime, keyChips, keyErrorText, keyLifetimes, keyLine, keyName, keyScopeTexts, mcpAddress, type ScopeChip } from "./agents.ts";
import { Alert } from "./general-pane.tsx";
import { buildSettings, isDefaultServer, webSettingsLink } from "./sections.ts";

type Scope = (typeof grantableKeyScopes)[number];

/**
 * Moves the focus, once React has drawn, to the element marked with `data-focus` = `value`. An
 * update made after an await may be drawn a frame or two later on a busy page, so a missing
 * element is looked for again on the next frames.
 */
function handOver(value: string, frames = 10): void {
  requestAnimationFrame(() => {
    const target = document.querySelector<HTMLElement>(`[data-focus="${CSS.escape(value)}"]`);
    if (target) target.focus();
    else if (frames > 1) handOver(value, frames - 1);
  });
}

function Chips({ chips }: { chips: readonly ScopeChip[] }) {
  return (
    <span className="scopes">
      {chips.map((chip) => (
        <span key={chip.label} className={chip.refused ? "chip denied" : "chip"}>
          {chip.label}
        </span>
      ))}
    </span>
  );
}

export function AgentsPane() {
  const { api, info, copyText, accountInApp, openExternal } = useSettingsServices();
  const now = useNow(60_000);
  const address = mcpAddress(info.apiBaseUrl, { configured: buildSettings.mcpUrl, isDefaultServer: isDefaultServer(info.apiBaseUrl) });
  const link = webSettingsLink(info.apiBaseUrl, "agents");
  const [keys, setKeys] = useState<readonly ApiKey[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [created, setCreated] = useState<CreatedApiKey | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [revoking, setRevoking] = useState(false);
  const revokeSent = useRef(false);

  const load = useCallback(async () => {
    try {
      setKeys(await api.listApiKeys());
    } catch (e) {
      setError(keyErrorText(e));
    }
  }, [api]);
  useEffect(() => {
    if (accountInApp) void load();
  }, [accountInApp, load]);

  const create = async (name: string, scopes: Scope[], days: number) => {
    setError(null);
    try {
      const key = await api.createApiKey({ name, scopes, expiresInDays: days });
      setCreated(key);
      setFormOpen(false);
      handOver("copy-key");
      void load();
    } catch (e) {
      setError(keyErrorText(e));
    }
  };
  // One revocation however quickly "Revoke now" is pressed again: a second would be refused
  // for a key already gone.
  const revoke = async (id: string) => {
    if (revokeSent.current) return;
    revokeSent.current = true;
    setRevoking(true);
    try {
      await api.revokeApiKey(id);
      setConfirming(null);
      setCreated((shown) => (shown?.id === id ? null : shown));
      handOver("create-key");
      void load();
    } catch (e) {
      setError(keyErrorText(e));
    } finally {
      revokeSent.current = false;
      setRevoking(false);
    }
  };

  return (
    <div className="settings-pane agents">
      <div className="group">
        <div className="gr stacked">
          <div className="lbl">
            <div>Server address</div>
            <div className="desc">Paste this into your agent’s MCP settings. You’ll be asked to approve it in your browser.</div>
          </div>
          <div className="code-box mcp-address">
            <Icon name="plug" size="sm" />
            <code>{address}</code>
            <button type="button" className="icon-btn" aria-label="Copy server address" onClick={() => void copyText(address)}>
              <Icon name="copy" size="sm" />
            </button>
          </div>
        </div>
      </div>
      {error !== null && <Alert text={error} />}
      {created && (
        <div className="secret-once" role="status">
          <p>Copy your new key now. You won’t see it again.</p>
          <div className="code-box">
            <Icon name="key" size="sm" />
            <code className="new-key">{created.key}</code>
            <button type="button" className="icon-btn" aria-label="Copy API key" data-focus="copy-key" onClick={() => void copyText(created.key)}>
              <Icon name="copy" size="sm" />
            </button>
          </div>
          <p>Use it as “Authorization: Bearer …” or “x-api-key”. Anyone with the key has the access you chose.</p>
          <button
            type="button"
            className="btn secondary"
            onClick={() => {
              setCreated(null);
              handOver("create-key");
            }}
          >
            Done
          </button>
        </div>
      )}
      <h3 className="gtitle">
        API keys {keys !== null && <small>{`${keys.length} active`}</small>}
      </h3>
      {!accountInApp ? (
        <div className="group">
          <div className="gr">
            <div className="lbl">
              <div>Keys for scripts</div>
              <div className="desc">
                {link !== null
                  ? "Agents connect with the address above and ask you in the browser. Keys for scripts are created and revoked in the Orvu web app, where you sign in with your passkey or password."
                  : "Agents connect with the address above and ask you in the browser. Keys for scripts can’t be managed from the app on this server yet."}
              </div>
            </div>
            {link !== null && (
              <button type="button" className="btn secondary" onClick={() => void openExternal(link)}>
                Manage in your browser
              </button>
            )}
          </div>
        </div>
      ) : (
        <>
          <ul className="group key-list" aria-label="API keys">
            {keys !== null && keys.length === 0 && <li className="gr desc">No API keys. Create one for a script that can’t sign in itself.</li>}
            {keys?.map((key) => (
              <li key={key.id} className="gr agent-row">
                <span className="ic">
                  <Icon name="key" size="sm" />
                </span>
                <div className="lbl">
                  <div>{keyName(key) ?? "Unnamed key"}</div>
                  <div className="dt">{keyLine(key, now)}</div>
                  <Chips chips={keyChips(key.scopes)} />
                </div>
                {confirming === key.id ? (
                  <span className="actions">
                    <button type="button" className="btn danger" data-focus="confirm-revoke" disabled={revoking} aria-busy={revoking || undefined} onClick={() => void revoke(key.id)}>
                      Revoke now
                    </button>
                    <button
                      type="button"
                      className="btn quiet"
                      onClick={() => {
                        setConfirming(null);
                        handOver(`revoke-${key.id}`);
                      }}
                    >
                      Keep
                    </button>
                  </span>
                ) : (
                  <button
                    type="button"
                    className="btn secondary"
                    aria-label={`Revoke ${keyName(key) ?? "key"}`}
                    data-focus={`revoke-${key.id}`}
                    onClick={() => {
                      setConfirming(key.id);
                      handOver("confirm-revoke");
                    }}
                  >
                    Revoke
                  </button>
                )}
              </li>
            ))}
          </ul>
          {formOpen ? (
            <NewApiKeyForm
              onCreate={create}
              onCancel={() => {
                setFormOpen(false);
                handOver("create-key");
              }}
            />
          ) : (
            <button type="button" className="btn secondary" data-focus="create-key" onClick={() => setFormOpen(true)}>
              <Icon name="plus" size="sm" /> Create API key
            </button>
          )}
        </>
      )}
      <ConnectedApps link={link} />
    </div>
  );
}

export function NewApiKeyForm({ onCreate, onCancel }: { onCreate: (name: string, scopes: Scope[], days: number) => Promise<void>; onCancel: () => void }) {
  const [name, setName] = useState("");
  // In the order they were checked.
  const [scopes, setScopes] = useState<Scope[]>(["notes:read"]);
  const [days, setDays] = useState<number>(defaultKeyLifetime);
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const trimmed = name.trim();
  const unavailable = trimmed === "" ? "Name the key first." : scopes.length === 0 ? "Choose at least one permission first." : null;
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // One request however quickly the button is pressed again.
    if (unavailable !== null || sending.current) return;
    sending.current = true;
    setBusy(true);
    try {
      await onCreate(trimmed, scopes, days);
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };
  return (
    <form className="group form-grid new-key" aria-label="New API key" onSubmit={(e) => void submit(e)}>
      <label className="gr stacked">
        <span>Name</span>
        <input type="text" maxLength={64} placeholder="Weekly review script" autoFocus value={name} onChange={(e) => setName(e.currentTarget.value)} />
      </label>
      <fieldset className="gr stacked">
        <legend>What it can do</legend>
        {grantableKeyScopes.map((scope) => (
          <label key={scope} className="check-row">
            <input
              type="checkbox"
              checked={scopes.includes(scope)}
              onChange={(e) => {
                const on = e.currentTarget.checked;
                setScopes((all) => (on ? [...all.filter((s) => s !== scope), scope] : all.filter((s) => s !== scope)));
              }}
            />{" "}
            {keyScopeTexts[scope].label} <small className="desc">{keyScopeTexts[scope].detail}</small>
          </label>
        ))}
      </fieldset>
      <label className="gr">
        <span className="lbl">Expires after</span>
        <select value={days} onChange={(e) => setDays(Number(e.currentTarget.value))}>
          {keyLifetimes.map((lifetime) => (
            <option key={lifetime.days} value={lifetime.days}>
              {lifetime.label}
            </option>
          ))}
        </select>
      </label>
      <div className="gr actions">
        <button type="button" className="btn quiet" onClick={onCancel}>
          Cancel
        </button>
        <GatedButton type="submit" unavailable={unavailable} busy={busy}>
          Create key
        </GatedButton>
      </div>
    </form>
  );
}

export function ConnectedApps({ link }: { link: string | null }) {
  const { api, accountInApp, openExternal } = useSettingsServices();
  const now = useNow(60_000);
  const [apps, setApps] = useState<readonly ConnectedApp[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const load = useCallback(async () => {
    try {
      setApps(await api.listConnections());
    } catch (e) {
      setError(appErrorText(e));
    }
  }, [api]);
  useEffect(() => {
    if (accountInApp) void load();
  }, [accountInApp, load]);
  const revoke = async (clientId: string) => {
    setBusy(true);
    try {
      await api.revokeConnection(clientId);
      setConfirming(null);
      setApps((all) => all?.filter((a) => a.clientId !== clientId) ?? null);
      handOver("connected-apps");
      void load();
    } catch (e) {
      setError(appErrorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <h3 className="gtitle" data-focus="connected-apps" tabIndex={-1}>
        Connected apps {apps !== null && <small>{`${apps.length} connected`}</small>}
      </h3>
      {!accountInApp ? (
        <div className="group">
          <div className="gr">
            <div className="lbl">
              <div>Apps you approved</div>
              <div className="desc">{link !== null ? "See and revoke the agents you approved in the Orvu web app." : "Connected apps can’t be managed from the app on this server yet."}</div>
            </div>
            {link !== null && (
              <button type="button" className="btn secondary" onClick={() => void openExternal(link)}>
                Manage in your browser
              </button>
            )}
          </div>
        </div>
      ) : (
        <>
          {error !== null && <Alert text={error} />}
          <ul className="group app-list" aria-label="Connected apps">
            {apps === null && error === null && <li className="gr desc">Loading…</li>}
            {apps !== null && apps.length === 0 && <li className="gr desc">No apps connected. Paste the server address into an MCP client; it appears here once you approve it.</li>}
            {apps?.map((app) => {
              const origin = appOrigin(app);
              const shown = appName(app);
              return (
                <li key={app.clientId} className="gr agent-row">
                  <span className="ic">
                    <Icon name="agent" size="sm" />
                  </span>
                  <div className="lbl">
                    <div>
                      {shown}{" "}
                      {origin !== null && ("host" in origin ? <span className="app-host">{origin.host}</span> : <span className="chip denied">Unverified</span>)}
                    </div>
                    <div className="dt">{appLine(app, now)}</div>
                    <Chips chips={appChips(app.scopes)} />
                  </div>
                  {confirming === app.clientId ? (
                    <span className="actions">
                      <button type="button" className="btn danger" data-focus="confirm-revoke-app" disabled={busy} onClick={() => void revoke(app.clientId)}>
                        Revoke now
                      </button>
                      <button
                        type="button"
                        className="btn quiet"
                        onClick={() => {
                          setConfirming(null);
                          handOver(`revoke-app-${app.clientId}`);
                        }}
                      >
                        Keep
                      </button>
                    </span>
                  ) : (
                    <button
                      type="button"
                      className="btn secondary"
                      aria-label={`Revoke ${shown}`}
                      data-focus={`revoke-app-${app.clientId}`}
                      onClick={() => {
                        setConfirming(app.clientId);
                        handOver("confirm-revoke-app");
                      }}
                    >
                      Revoke
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </>
  );
}
