// The dialog that asks for a picture's web address and description.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { checkImageUrl, imageAltLimit } from "../../editor";
import { closeOnBackdropPress, Icon, trapFocus } from "../../ui";

export type ImageAddressError = "empty" | "invalid" | "unsupported" | "insecure";

export const imageErrorText: Record<ImageAddressError, string> = {
  empty: "Paste the image’s web address.",
  unsupported: "Use a web address that starts with https://.",
  invalid: "That address isn’t complete. Check it and try again.",
  insecure: "Orvu shows images from https:// addresses only. Use the https:// address.",
};

export const imageAddressPlaceholder = "https://example.com/photo.jpg";

/** The error of an address as the dialog judges it: valid but not https is refused too. */
export function imageAddressError(text: string): ImageAddressError | null {
  const check = checkImageUrl(text);
  if (!check.ok) return check.reason;
  return check.secure ? null : "insecure";
}

export interface InsertImageDialogProps {
  readonly initialDescription: string;
  readonly onInsert: (image: { url: string; alt: string }) => void;
  readonly onCancel: () => void;
}

export function InsertImageDialog({ initialDescription, onInsert, onCancel }: InsertImageDialogProps) {
  const ids = useId();
  const [address, setAddress] = useState("");
  const [description, setDescription] = useState(() => initialDescription.replace(/\s+/gu, " ").trim().slice(0, imageAltLimit));
  const [error, setError] = useState<ImageAddressError | null>(null);
  const addressRef = useRef<HTMLInputElement>(null);
  const dialogRef = useRef<HTMLFormElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;

  useEffect(() => addressRef.current?.focus(), []);
  useEffect(() => {
    // Capture phase at the window: the dialog closes before a find bar or panel under it sees
    // Escape, and only the dialog closes.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      event.stopPropagation();
      cancel.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const reason = imageAddressError(address);
    if (reason !== null) {
      setError(reason);
      addressRef.current?.focus();
      return;
    }
    const check = checkImageUrl(address);
    if (check.ok) onInsert({ url: check.url, alt: description.trim() });
  };

  return (
    <div
      className="scrim soft"
      onPointerDown={closeOnBackdropPress(onCancel)}
    >
      <form
        ref={dialogRef}
        className="dialog insert-image"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        aria-describedby={`${ids}-intro`}
        noValidate
        onSubmit={submit}
        onKeyDown={(event) => {
          if (dialogRef.current) trapFocus(event, dialogRef.current);
        }}
      >
        <header>
          <h2 id={`${ids}-title`}>Insert image</h2>
          <p id={`${ids}-intro`}>Show a picture that’s already online by pasting its web address.</p>
        </header>
        <div className="field-row">
          <label htmlFor={`${ids}-url`}>Image address</label>
          <div className="field">
            <Icon name="link" />
            <input
              ref={addressRef}
              id={`${ids}-url`}
              type="url"
              inputMode="url"
              autoComplete="off"
              spellCheck={false}
              placeholder={imageAddressPlaceholder}
              value={address}
              aria-invalid={error !== null || undefined}
              aria-describedby={error !== null ? `${ids}-err` : undefined}
              onChange={(event) => {
                setAddress(event.target.value);
                setError(null);
              }}
            />
          </div>
          {error !== null && (
            <p className="err" role="alert" id={`${ids}-err`}>
              {imageErrorText[error]}
            </p>
          )}
        </div>
        <div className="field-row">
          <label htmlFor={`${ids}-alt`}>Description</label>
          <div className="field">
            <input
              id={`${ids}-alt`}
              type="text"
              autoComplete="off"
              maxLength={imageAltLimit}
              placeholder="What the picture shows"
              value={description}
              aria-describedby={`${ids}-hint`}
              onChange={(event) => setDescription(event.target.value)}
            />
          </div>
          <p className="hint" id={`${ids}-hint`}>
            Screen readers read it out, and it shows when the image can’t load.
          </p>
        </div>
        <footer>
          <button type="button" className="btn quiet" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="btn primary">
            Insert
          </button>
        </footer>
      </form>
    </div>
  );
}
