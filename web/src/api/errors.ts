import type { ProblemDetails } from "./contract.ts";

/** A non-2xx answer of the notes server. */
export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  readonly problem: ProblemDetails | null;
  /** The seconds the server asked the client to wait before trying again (Retry-After), if any. */
  readonly retryAfter: number | null;

  constructor(status: number, problem: ProblemDetails | null, retryAfter: number | null = null) {
    super(problem ? (problem.detail ?? problem.title) : `Request failed with status ${status}`);
    this.status = status;
    this.problem = problem;
    this.retryAfter = retryAfter;
  }
  get isConflict(): boolean {
    return this.status === 409;
  }
  get isUnauthorized(): boolean {
    return this.status === 401;
  }
  get isNotFound(): boolean {
    return this.status === 404;
  }
}

/** A request that never got an answer. */
export class NetworkError extends Error {
  override readonly name = "NetworkError";
  override readonly cause: unknown;

  constructor(cause: unknown) {
    super("Network request failed");
    this.cause = cause;
  }
}

/** An answer that does not match the contract. */
export class ContractError extends Error {
  override readonly name = "ContractError";
  readonly path: string;
  readonly issues: string;

  constructor(path: string, issues: string) {
    super(`Unexpected response from ${path}: ${issues}`);
    this.path = path;
    this.issues = issues;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}
