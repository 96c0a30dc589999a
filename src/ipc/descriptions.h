#pragma once
// The typed command interface described as data: every command (name, module path, doc text,
// argument keys and types, answer type), every type that crosses between page and shell, and
// the events. The dispatcher is built on the command list (names, argument keys and each
// command's task come from here and nowhere else); the page's bindings are generated from all
// of it at build time.
//
// Types are written in a small notation: "string", "bool", "u8", "()", "Option<T>",
// "Vec<T>", or the name of a described type.
#include <string_view>
#include <vector>

#include "platform/invoke.h"

namespace notes_desktop_lib::ipc {

struct MemberDescription {
  std::string_view name;  // the shell's name (snake_case)
  std::string_view wire;  // the JSON name
  std::string_view type;
  std::string_view doc;
};

struct VariantDescription {
  std::string_view name;  // the shell's variant name (PascalCase)
  std::string_view wire;  // the JSON value, or the tag value of a tagged union
  std::string_view doc;
  std::vector<MemberDescription> members;  // tagged unions only
};

struct TypeDescription {
  enum class Shape {
    Struct,       // an object with `members` in order
    Enum,         // a string, one of `variants`
    TaggedUnion,  // an object whose member `tag` names the variant, its members beside it
    Event,        // one unnamed member of type `payload`, which is the whole wire value
  };
  std::string_view name;
  std::string_view module;
  std::string_view doc;
  Shape shape = Shape::Struct;
  std::vector<MemberDescription> members;
  std::vector<VariantDescription> variants;
  std::string_view tag;      // TaggedUnion
  std::string_view payload;  // Event
};

struct ArgDescription {
  std::string_view key;  // the page's argument key
  std::string_view type;
};

struct CommandDescription;

/// One admitted call of a command as its task: reads the arguments by the keys its description
/// gives, runs the body and answers the call's Responder exactly once.
using CommandTask = void (*)(const CommandDescription&, platform::Invoke&);

struct CommandDescription {
  std::string_view name;
  std::string_view module;
  std::string_view doc;
  std::vector<ArgDescription> args;
  std::string_view answer;  // "()" answers null
  CommandTask task = nullptr;
};

struct EventDescription {
  std::string_view name;  // the event name on the wire
  std::string_view type;  // its event type
};

/// The eleven commands, in order.
const std::vector<CommandDescription>& export_commands();

/// Every type that crosses between page and shell.
const std::vector<TypeDescription>& exported_types();

/// The four events in registration order.
const std::vector<EventDescription>& exported_events();

}  // namespace notes_desktop_lib::ipc
