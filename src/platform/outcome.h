#pragma once
// A call's outcome as a value: what it returned, or the text of what it threw. Shared by the
// runtime and the main-thread helpers, so every continuation sees failures the same way.
#include <exception>
#include <string>
#include <type_traits>

#include "error/result.h"

namespace notes_desktop_lib::platform {

/// Calls `fn`; answers its value, or the exception's text (`unknown` for a throw that is not a
/// std::exception). Nothing escapes.
template <class F>
auto outcome_of(F& fn, const char* unknown) -> Result<std::invoke_result_t<F&>, std::string> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      fn();
      return Ok{};
    } else {
      return fn();
    }
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  } catch (...) {
    return Err(std::string(unknown));
  }
}

}  // namespace notes_desktop_lib::platform
