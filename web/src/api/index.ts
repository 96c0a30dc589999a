export * from "./contract.ts";
export * from "./errors.ts";
export { errorText } from "./error-text.ts";
export { queryString } from "./query-string.ts";
export { createApiClient, type ApiClient, type ApiClientOptions } from "./client.ts";
export { useServerQuery, type ServerQuery } from "./use-server-query.ts";
