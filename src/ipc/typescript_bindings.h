#pragma once
// The page's typed bindings, written from the command and type descriptions: the types with
// their doc comments, typed command wrappers over an injected invoke, the event names.
#include <string>
#include <string_view>

namespace notes_desktop_lib::ipc {

/// A description type ("Option<Vec<DeepLink>>") as a TypeScript type ("DeepLink[] | null").
std::string typescript_type(std::string_view type);

/// The whole module web/src/shell/bindings.ts.
std::string typescript_bindings();

}  // namespace notes_desktop_lib::ipc
