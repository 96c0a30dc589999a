import { ApiError, NetworkError } from "./errors.ts";

/** The sentence a view shows for a failed server call. */
export function errorText(error: unknown, fallback = "Something went wrong. Try again."): string {
  if (error instanceof NetworkError) return "You’re offline. This needs a connection.";
  if (error instanceof ApiError) {
    if (error.status === 403) return error.message || "You don’t have access to this.";
    if (error.status === 404) return "This is no longer available.";
    if (error.message) return error.message;
  }
  return fallback;
}
