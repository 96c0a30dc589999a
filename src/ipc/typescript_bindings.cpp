/*
 * Builds the text of the page's TypeScript module from the tables of described types, commands and
 * events. The sections are appended in a fixed order: type declarations, the typed calls over
 * `invoke`, the command and event names, the event payloads and last the list of menu keys.
 * Member, argument and answer types pass through one translator, which calls itself for nested
 * wrappers and throws on a name it cannot resolve, so no partial module is returned. Within a
 * section the entries keep the order of their table.
 */
#include "ipc/typescript_bindings.h"

#include <stdexcept>

#include <fmt/format.h>

#include "ipc/descriptions.h"

namespace notes_desktop_lib::ipc {
namespace {

// A text shorter than the prefix is simply unequal, because `substr` stops at the end of the text.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view inner(std::string_view type, std::string_view wrapper) {
  // The 3 stands for the two angle brackets and at least one character between them, so `Option<>`
  // (8 characters, 9 needed) is refused.
  if (type.size() < wrapper.size() + 3 || type.back() != '>')
    throw std::invalid_argument(fmt::format("malformed type `{}`", type));
  // For `Option<string>` and `Option` this skips 7 characters and keeps 14 - 6 - 2 = 6, which is
  // `string`.
  return type.substr(wrapper.size() + 1, type.size() - wrapper.size() - 2);
}

// Doc comments: one line, or the text broken at spaces to stay within a readable width.
std::string doc_comment(std::string_view doc, std::string_view indent) {
  if (doc.empty()) return {};
  std::string one = fmt::format("{}/** {} */\n", indent, doc);
  // Sizes are in bytes and this one includes the line break, so the one-line form has at most 99
  // bytes of visible text.
  if (one.size() <= 100) return one;
  std::string out = fmt::format("{}/**\n", indent);
  std::string line;
  std::size_t start = 0;
  while (start < doc.size()) {
    auto end = doc.find(' ', start);
    if (end == std::string_view::npos) end = doc.size();
    auto word = doc.substr(start, end - start);
    // The 3 is the width of ` * ` and the 1 is the space before the word. A word is never split:
    // one that is too long by itself gets its own line, since an empty line is not flushed.
    if (!line.empty() && indent.size() + 3 + line.size() + 1 + word.size() > 100) {
      out += fmt::format("{} * {}\n", indent, line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    start = end + 1;
  }
  if (!line.empty()) out += fmt::format("{} * {}\n", indent, line);
  out += fmt::format("{} */\n", indent);
  return out;
}

// Turns `open_settings` into `openSettings`: an underscore is dropped and only marks the next
// letter.
std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // The shift holds for a to z only, so a letter of that range must follow each underscore.
    out += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

std::string lower_first(std::string_view name) {
  std::string out(name);
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

// Adds the quotes and escapes nothing, so the text must be a plain name without quotes or
// backslashes.
std::string quoted(std::string_view text) { return fmt::format("\"{}\"", text); }

// Each member brings its own leading `; `, so the result can follow the tag directly and an empty
// list adds nothing. A member `tag` of type `string` gives `; tag: string`.
std::string members_inline(const std::vector<MemberDescription>& members) {
  std::string out;
  for (const auto& m : members) out += fmt::format("; {}: {}", m.wire, typescript_type(m.type));
  return out;
}

std::string type_declaration(const TypeDescription& type) {
  std::string out = doc_comment(type.doc, "");
  switch (type.shape) {
    case TypeDescription::Shape::Struct:
      out += fmt::format("export interface {} {{\n", type.name);
      for (const auto& m : type.members) {
        out += doc_comment(m.doc, "  ");
        out += fmt::format("  {}: {};\n", m.wire, typescript_type(m.type));
      }
      out += "}\n";
      break;
    case TypeDescription::Shape::Enum: {
      // A doc comment needs a line above its value, so one documented value is enough to rule out
      // the one-line form.
      bool documented = false;
      for (const auto& v : type.variants) documented = documented || !v.doc.empty();
      if (!documented) {
        std::string values;
        for (const auto& v : type.variants) values += (values.empty() ? "" : " | ") + quoted(v.wire);
        std::string line = fmt::format("export type {} = {};\n", type.name, values);
        // A longer line is dropped, and the values are written one to a line below.
        if (line.size() <= 100) {
          out += line;
          break;
        }
      }
      out += fmt::format("export type {} =\n", type.name);
      for (const auto& v : type.variants) out += doc_comment(v.doc, "  ") + fmt::format("  | {}\n", quoted(v.wire));
      // The last character is the line break after the final value. Overwriting it puts the
      // semicolon on that value's line, and a new break follows.
      out.back() = ';';
      out += "\n";
      break;
    }
    case TypeDescription::Shape::TaggedUnion:
      out += fmt::format("export type {} =\n", type.name);
      for (const auto& v : type.variants)
        out += doc_comment(v.doc, "  ") +
               fmt::format("  | {{ {}: {}{} }}\n", type.tag, quoted(v.wire), members_inline(v.members));
      out.back() = ';';
      out += "\n";
      break;
    case TypeDescription::Shape::Event:
      out += fmt::format("export type {} = {};\n", type.name, typescript_type(type.payload));
      break;
  }
  return out;
}

std::string command_wrapper(const CommandDescription& command) {
  std::string params, keys;
  // Two string arguments `a` and `b` give the parameters `a: string, b: string` and the keys `a,
  // b`. The keys become a shorthand object, so each parameter name is also the key sent to the
  // shell.
  for (const auto& arg : command.args) {
    params += fmt::format("{}{}: {}", params.empty() ? "" : ", ", arg.key, typescript_type(arg.type));
    keys += fmt::format("{}{}", keys.empty() ? "" : ", ", arg.key);
  }
  std::string answer = typescript_type(command.answer);
  std::string call = command.args.empty() ? fmt::format("invoke<{}>({})", answer, quoted(command.name))
                                          : fmt::format("invoke<{}>({}, {{ {} }})", answer, quoted(command.name), keys);
  return doc_comment(command.doc, "    ") +
         fmt::format("    {}: ({}): Promise<{}> => {},\n", camel_case(command.name), params, answer, call);
}

}  // namespace

// Works from the outside in: `Option<Vec<string>>` asks for `Vec<string>`, which asks for
// `string`, and the parts join on the way back as `string[] | null`. The exact test for `Vec<u8>`
// must stay ahead of the general `Vec<` branch, which would answer `number[]`.
std::string typescript_type(std::string_view type) {
  if (type == "string") return "string";
  if (type == "bool") return "boolean";
  if (type == "u8") return "number";
  if (type == "()") return "null";
  if (starts_with(type, "Option<")) return typescript_type(inner(type, "Option")) + " | null";
  // A byte list also goes as a Uint8Array, or as parts made one at a time (`ByteParts`): the
  // bridge hands the shell the same bytes.
  if (type == "Vec<u8>") return "Uint8Array | ByteParts | number[]";
  if (starts_with(type, "Vec<")) {
    // A space means a union, which needs brackets: `Vec<Option<string>>` becomes `(string |
    // null)[]`. Without them, `string | null[]` would mean a string or a list of nulls.
    auto element = typescript_type(inner(type, "Vec"));
    return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
  }
  // A described type keeps its name; the search only makes sure that the module declares it.
  for (const auto& described : exported_types())
    if (described.name == type) return std::string(type);
  throw std::invalid_argument(fmt::format("type `{}` is not described", type));
}

std::string typescript_bindings() {
  std::string out =
      "// Generated from the shell's command and type descriptions (src/ipc/descriptions.cpp). Do not\n"
      "// edit: change the descriptions, then run `cmake --build build --target bindings`.\n\n";
  for (const auto& type : exported_types()) out += type_declaration(type) + "\n";

  out += "/** Sends one command to the shell with its arguments; resolves with its answer. */\n";
  out += "export type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;\n\n";
  out +=
      "/** Bytes made a part at a time, with their total length: the archive of `save_export` crosses\n"
      " *  the bridge a part at a time as it is made, so the page never holds it whole. */\n"
      "export interface ByteParts extends Iterable<Uint8Array> {\n  readonly byteLength: number;\n}\n\n";
  out += "/** Typed calls of the shell's commands over `invoke`. */\n";
  out += "export function createCommands(invoke: Invoke) {\n  return {\n";
  for (const auto& command : export_commands()) out += command_wrapper(command);
  out += "  };\n}\n\n";
  out += "export type ShellCommands = ReturnType<typeof createCommands>;\n\n";

  out += "/** The command names, in the shell's order. */\nexport const COMMAND_NAMES = [\n";
  for (const auto& command : export_commands()) out += fmt::format("  {},\n", quoted(command.name));
  out += "] as const;\n\n";

  out += "/** The names of the shell's events, in the order the shell registers them. */\n";
  out += "export const EVENTS = {\n";
  for (const auto& event : exported_events())
    out += fmt::format("  {}: {},\n", lower_first(event.type), quoted(event.name));
  out += "} as const;\n\n";
  out += "/** The payload each event carries. */\nexport interface EventPayloads {\n";
  // The event names are quoted as keys because a name with hyphens is no valid bare key in
  // TypeScript.
  for (const auto& event : exported_events()) out += fmt::format("  {}: {};\n", quoted(event.name), event.type);
  out += "}\n";

  // Menu keys also get a list, because a TypeScript union is gone at run time and leaves the page
  // nothing to loop over.
  for (const auto& type : exported_types()) {
    if (type.name != "MenuKey") continue;
    out += "\n/** Every `MenuKey`, in order. */\nexport const MENU_KEYS: readonly MenuKey[] = [\n";
    // This one space and the space in front of each item make the two-space indent.
    std::string line = " ";
    for (const auto& v : type.variants) {
      auto item = fmt::format(" {},", quoted(v.wire));
      // Neither size counts the line break, so 99 here is the same width as the 100 that counts it
      // in the type declarations.
      if (line.size() + item.size() > 99) {
        out += line + "\n";
        line = " ";
      }
      line += item;
    }
    // The last line is still pending when the loop ends, so it is added here.
    out += line + "\n];\n";
  }
  return out;
}

}  // namespace notes_desktop_lib::ipc
