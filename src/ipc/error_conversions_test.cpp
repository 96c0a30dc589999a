/*
 * Checks the conversions by table: each row holds an input, the exact answer and, for the module
 * errors, the exact log text. Whole strings are compared, so a change in wording, key order or log
 * target fails here.
 */
#include "ipc/error_conversions.h"

#include <gtest/gtest.h>

#include "platform/log_recorder.h"

namespace notes_desktop_lib::error {
namespace {

using platform::log::Recorder;

// Every row carries the same message and differs in kind alone. The dump is compared whole, so
// swapped keys or added white space would fail as surely as a wrong wire name.
TEST(IpcError, WireFormIsKindThenMessage) {
  struct Case {
    IpcErrorKind kind;
    const char* wire;
  };
  for (auto [kind, wire] : {Case{IpcErrorKind::InvalidInput, "invalidInput"},
                            Case{IpcErrorKind::SecureStorageUnavailable, "secureStorageUnavailable"},
                            Case{IpcErrorKind::SecureStorageDenied, "secureStorageDenied"},
                            Case{IpcErrorKind::Internal, "internal"}}) {
    std::string text = "the url has no host";
    auto error = IpcError::make(kind, text);
    text.clear();  // the message is a copy
    EXPECT_EQ(ipc_error_to_json(error).dump(), std::string(R"({"kind":")") + wire + R"(","message":"the url has no host"})");
  }
}

// One row for each kind the converter switches on. Only the failed row expects a log line, and
// that line ends with the very message the answer carries, because both come from one string.
TEST(SecureStorageErrorToIpcError, KindMessageAndLogPerCase) {
  struct Case {
    const char* name;
    SecureStorageError error;
    IpcError expected;
    std::string log;  // empty: nothing logged
  };
  const Case cases[] = {
      {"unavailable", SecureStorageError::unavailable("no Secret Service on the session bus"),
       {IpcErrorKind::SecureStorageUnavailable, "secure storage is unavailable: no Secret Service on the session bus"},
       ""},
      {"denied", SecureStorageError::denied(),
       {IpcErrorKind::SecureStorageDenied, "secure storage is locked or access was denied"}, ""},
      {"failed", SecureStorageError::failed("org.freedesktop.DBus.Error.NoReply"),
       {IpcErrorKind::Internal, "secure storage failed: org.freedesktop.DBus.Error.NoReply"},
       "ERROR [notes_desktop_lib::error] credential store error: secure storage failed: "
       "org.freedesktop.DBus.Error.NoReply\n"},
      {"invalid token", SecureStorageError::invalid_token("token is empty"),
       {IpcErrorKind::InvalidInput, "invalid session token: token is empty"}, ""},
  };
  for (const auto& c : cases) {
    // Built inside the loop and before the conversion, so it is in place when the line is written
    // and a row is compared with its own output alone.
    Recorder log;
    EXPECT_EQ(secure_storage_error_to_ipc_error(c.error), c.expected) << c.name;
    EXPECT_EQ(log.text(), c.log) << c.name;
  }
}

// Answer and log differ here: the write row answers with the path alone, while its log line adds
// "Permission denied (os error 13)". The kind is no column, since each row must answer Internal.
TEST(SettingsErrorToIpcError, AnswersInternalAndLogsTheDetail) {
  struct Case {
    const char* name;
    SettingsError error;
    const char* message;
    const char* log;
  };
  const Case cases[] = {
      {"write keeps the system error in the log", SettingsError::write("/home/u/.config/app/settings.json", "Permission denied (os error 13)"),
       "could not write settings to /home/u/.config/app/settings.json",
       "ERROR [notes_desktop_lib::error] settings error: Write { path: \"/home/u/.config/app/settings.json\", "
       "source: \"Permission denied (os error 13)\" }\n"},
      {"encode", SettingsError::encode("invalid UTF-8"), "could not encode settings",
       "ERROR [notes_desktop_lib::error] settings error: Encode(\"invalid UTF-8\")\n"},
      {"poisoned", SettingsError::poisoned(), "settings lock poisoned",
       "ERROR [notes_desktop_lib::error] settings error: Poisoned\n"},
  };
  for (const auto& c : cases) {
    Recorder log;
    // The rows are const and the converter takes its argument by value, so it works on a copy and
    // the row stays intact.
    auto error = settings_error_to_ipc_error(c.error);
    EXPECT_EQ(error, (IpcError{IpcErrorKind::Internal, c.message})) << c.name;
    EXPECT_EQ(log.text(), c.log) << c.name;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::error
