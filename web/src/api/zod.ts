// The page's content-security policy allows no evaluation of generated code, so zod must
// validate without compiling its checks. Every schema module imports `z` from here, which
// guarantees the setting is in place before the first schema is built.
import { z } from "zod";

z.config({ jitless: true });

export { z };
