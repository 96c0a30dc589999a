/*
 * Checks the parts of the token store that can run without a secret service: the token rules, the
 * translation of credential errors, and the answers of a store that never opened. The first two
 * tests walk a table and call one function for each row; the third builds an unavailable store by
 * hand and passes it to the entry lookup and to the read, write and delete calls. Messages are
 * compared whole, so a change of wording fails here too.
 */
#include "ipc/secure_store.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::ipc {
namespace {

using Kind = SecureStorageError::Kind;

TEST(SessionToken, RulesInOrderWithTheirTexts) {
  // The second hex escape ends at `n`, which is no hex digit, so the string is six bytes: t, o, k,
  // 0xC3, 0xA9, n.
  const std::string kNonAscii = "tok\xC3\xA9n";
  struct Case {
    const char* name;
    std::string token;
    const char* rule;  // nullptr: accepted
  };
  // 8192 and 8193 sit on either side of the limit (8 * 1024 = 8192), so the limit itself is
  // accepted. The nul case passes its length, 3, because a plain literal would stop at the zero
  // byte and test only "a".
  const Case cases[] = {
      {"printable ascii", "abc.DEF-123_~!", nullptr},
      {"exactly 8192 bytes", std::string(8192, 'x'), nullptr},
      {"empty", "", "token is empty"},
      {"8193 bytes", std::string(8193, 'x'), "token is longer than 8 KiB"},
      // Length is checked before content: an over-long token of spaces names the length.
      {"8193 spaces", std::string(8193, ' '), "token is longer than 8 KiB"},
      {"space", "a b", "token contains whitespace, control or non-ascii characters"},
      {"tab", "a\tb", "token contains whitespace, control or non-ascii characters"},
      {"line break", "ab\n", "token contains whitespace, control or non-ascii characters"},
      {"nul", std::string("a\0b", 3), "token contains whitespace, control or non-ascii characters"},
      {"delete", "a\x7F", "token contains whitespace, control or non-ascii characters"},
      {"non-ascii", kNonAscii, "token contains whitespace, control or non-ascii characters"},
  };
  for (const auto& c : cases) {
    // The function takes the token by value, so `c.token` is still whole for the comparison below.
    auto r = validate_session_token(c.token);
    if (!c.rule) {
      ASSERT_TRUE(r.ok()) << c.name;
      EXPECT_EQ(*r, c.token) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().kind, Kind::InvalidToken) << c.name;
      EXPECT_EQ(r.error().message(), std::string("invalid session token: ") + c.rule) << c.name;
    }
  }
}

TEST(SecureStorage, CredentialErrorsMapToTheirCases) {
  using CK = platform::CredentialError::Kind;
  struct Case {
    CK from;
    Kind to;
    const char* message;
  };
  const Case cases[] = {
      {CK::NoDefaultStore, Kind::Unavailable, "secure storage is unavailable: why"},
      {CK::NotSupported, Kind::Unavailable, "secure storage is unavailable: why"},
      {CK::NoStorageAccess, Kind::Denied, "secure storage is locked or access was denied"},
      {CK::PlatformFailure, Kind::Failed, "secure storage failed: why"},
      {CK::BadEncoding, Kind::Failed, "secure storage failed: why"},
      {CK::Ambiguous, Kind::Failed, "secure storage failed: why"},
  };
  for (const auto& c : cases) {
    // Each row passes the same text, "why"; the Denied row shows that its message leaves that text
    // out.
    auto e = map_credential_error({c.from, "why"});
    EXPECT_EQ(e.kind, c.to) << c.message;
    EXPECT_EQ(e.message(), c.message);
  }
}

TEST(SecureStorage, UnavailableStoreAnswersItsReasonEverywhere) {
  auto store = SecureStore::unavailable("app.orvunotes.desktop", "no bus");
  EXPECT_FALSE(store.available());
  const std::string expected = "secure storage is unavailable: no bus";
  // `available()` is false, so the store pointer is null and each call below has to answer before
  // using it.
  auto entry = session_entry(store, "https://api.example.com/");
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error().message(), expected);
  auto read = read_session_token(store, "https://api.example.com/");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), expected);
  auto write = write_session_token(store, "https://api.example.com/", "t");
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().message(), expected);
  auto clear = delete_session_token(store, "https://api.example.com/");
  ASSERT_FALSE(clear.ok());
  EXPECT_EQ(clear.error().message(), expected);
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
