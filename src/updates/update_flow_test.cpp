// The update run end to end against a loopback HTTPS feed: a test CA and server certificate
// made with openssl, packages signed with minisign keys made here, real libcurl and libsodium,
// an AppImage in a temporary folder as the install location. Message boxes are answered by
// the test.
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>

#include "platform/log.h"
#include "updates/minisign.h"
#include "updates/update_check.h"

namespace notes_desktop_lib::updates {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads in binary mode so the bytes come back exactly as stored. A file that cannot be opened
// gives an empty string, which the content comparisons in the tests then report.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_file(const fs::path& p, std::string_view content) {
  std::ofstream(p, std::ios::binary) << content;
}
// ASSERT_EQ leaves only the function it stands in, so this helper has to return void, and a
// failing command is recorded while the caller goes on.
void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}
// Standard base64 with padding, three bytes to four characters. The casts to unsigned char keep
// bytes from 0x80 up from being sign-extended into the neighbouring bits. "hi" is 0x68 0x69, so v
// is 0x686900, the indexes are 26, 6 and 36, and the result is "aGk=".
std::string base64(std::string_view raw) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < raw.size(); i += 3) {
    unsigned v = (unsigned char)raw[i] << 16 | (unsigned char)raw[i + 1] << 8 | (unsigned char)raw[i + 2];
    out += {t[v >> 18], t[v >> 12 & 63], t[v >> 6 & 63], t[v & 63]};
  }
  // One byte left over fills two characters and takes two padding signs: "M" becomes "TQ==".
  if (i + 1 == raw.size()) {
    unsigned v = (unsigned char)raw[i] << 16;
    out += {t[v >> 18], t[v >> 12 & 63], '=', '='};
  } else if (i + 2 == raw.size()) {
    unsigned v = (unsigned char)raw[i] << 16 | (unsigned char)raw[i + 1] << 8;
    out += {t[v >> 18], t[v >> 12 & 63], t[v >> 6 & 63], '='};
  }
  return out;
}

// Records "LEVEL message" of the updates target.
class LogRecorder : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Takes the mutex that base_sink holds while it calls sink_it_, and returns a copy, so a test
  // can look at the lines while a check thread still logs.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  // Called by base_sink with mutex_ already held, so it must not lock again.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Messages of other loggers are dropped, because the tests compare exact lists and counts of
    // lines.
    if (std::string_view(msg.logger_name.data(), msg.logger_name.size()) != "notes_desktop_lib::updates") return;
    lines_.push_back(fmt::format("{} {}", spdlog::level::to_string_view(msg.level),
                                 std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// A small HTTPS server on 127.0.0.1 (port chosen by the system) answering fixed routes.
class HttpsServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
  };

  // The address starts zeroed, so bind asks for port 0 and the system picks a free one;
  // getsockname then writes the real port back into addr. The thread starts last, once the
  // context, the listener and port_ are ready for it.
  HttpsServer(const fs::path& cert, const fs::path& key) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("server certificate not loaded");
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag is set first, then shutdown wakes the thread out of accept4 so
  // that it sees the flag. The descriptor and the TLS context are released only after the join,
  // when the thread can no longer use them.
  ~HttpsServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    SSL_CTX_free(ctx_);
  }

  std::string url(std::string_view path) const { return fmt::format("https://127.0.0.1:{}{}", port_, path); }
  // A second call for the same path replaces the answer, which tests use to change a published
  // feed or package. The lock is needed because the server thread reads the map.
  void route(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Connections are served one after another, with one request each. After the destructor's
  // shutdown accept4 fails, and the continue leads back to the check of stopping_.
  void serve() {
    while (!stopping_) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      // A client that rejects the certificate fails the handshake, so its request is neither
      // recorded nor answered.
      if (SSL_accept(ssl) == 1) answer(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      close(fd);
    }
  }
  void answer(SSL* ssl) {
    std::string request;
    char buf[4096];
    // One read may deliver only part of the headers, so reading goes on until the blank line that
    // ends them. A connection that closes earlier is dropped without a record.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, n);
    }
    std::istringstream first(request.substr(0, request.find("\r\n")));
    std::string method, path;
    first >> method >> path;
    // The answer for a path without a route; the "/missing-feed" case depends on it.
    Response response{404, "not found"};
    {
      std::lock_guard lock(mutex_);
      auto accept = request.find("Accept: ");
      // Stores the path and the value of the Accept header, 8 being the length of "Accept: ". A
      // feed request is recorded as "/x/latest.json application/json".
      requests_.push_back(path + " " + request.substr(accept + 8, request.find("\r\n", accept) - accept - 8));
      if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
    }
    // Connection: close matches serve(), which closes the socket after one answer.
    auto head = fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", response.status,
                            response.body.size());
    SSL_write(ssl, head.data(), static_cast<int>(head.size()));
    // SSL_write is not meant to be called with zero bytes, so an empty body is skipped.
    if (!response.body.empty()) SSL_write(ssl, response.body.data(), static_cast<int>(response.body.size()));
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Response> routes_;
  std::vector<std::string> requests_;
};

// Certificates and keys, made once for the whole suite.
struct Keys {
  // Holds the CA, the server certificate and both signing key pairs, and is removed as a whole
  // after the last test.
  fs::path dir;
  std::string pubkey;        // the configured key: base64 of the public key file
  fs::path secret;           // its secret key
  fs::path other_secret;     // a key the application does not trust
};

// The suite shares one set of keys and one server, while each test gets its own folder, log
// recorder and gate. A test publishes a feed, builds a host() for it and calls check(), which
// returns when the run is over; the file, the log, the shown boxes and restarted_ then tell what
// happened.
class UpdateFlow : public ::testing::Test {
 public:
  static inline Keys* keys = nullptr;
  static inline HttpsServer* server = nullptr;

  // Runs before the first fixture object exists, which the initialiser of ca_file_ needs because
  // it reads keys.
  static void SetUpTestSuite() {
    keys = new Keys;
    char tmpl[] = "/tmp/orvu-update-keys-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so the template has to be a writable
    // array.
    keys->dir = mkdtemp(tmpl);
    auto d = keys->dir.string();
    run(fmt::format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                    "-subj /CN=Orvu-Test-CA -keyout {0}/ca.key -out {0}/ca.pem "
                    "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
                    d));
    // The feed address is a bare IP, so the certificate must carry it as an IP entry in
    // subjectAltName for the client's host check to pass.
    write_file(keys->dir / "server.ext",
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run(fmt::format("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 "
                    "-keyout {0}/server.key -out {0}/server.csr",
                    d));
    run(fmt::format("openssl x509 -req -in {0}/server.csr -CA {0}/ca.pem -CAkey {0}/ca.key -CAcreateserial -days 2 "
                    "-extfile {0}/server.ext -out {0}/server.pem",
                    d));
    // -W makes a key without a password, so the later signing commands run without a prompt.
    run(fmt::format("minisign -G -W -p {0}/key.pub -s {0}/key.sec", d));
    run(fmt::format("minisign -G -W -p {0}/other.pub -s {0}/other.sec", d));
    keys->pubkey = base64(read_file(keys->dir / "key.pub"));
    keys->secret = keys->dir / "key.sec";
    keys->other_secret = keys->dir / "other.sec";
    // Comes after the openssl commands because the constructor loads their files and throws when
    // it cannot.
    server = new HttpsServer(keys->dir / "server.pem", keys->dir / "server.key");
  }
  static void TearDownTestSuite() {
    delete server;
    fs::remove_all(keys->dir);
    delete keys;
  }

  void SetUp() override {
    char tmpl[] = "/tmp/orvu-update-run-XXXXXX";
    dir_ = mkdtemp(tmpl);
    appimage_ = dir_ / "Orvu.AppImage";
    // The tests recognise an untouched installation by this text, and the first one also checks
    // that the mode set below survives the update.
    write_file(appimage_, "old program");
    chmod(appimage_.c_str(), 0755);
    log_ = std::make_shared<LogRecorder>();
    platform::log::add_sink(log_);
  }
  void TearDown() override {
    // The recorder is taken out of the log again, so the next test's messages reach only its own.
    platform::log::remove_sink(log_);
    fs::remove_all(dir_);
  }

  // Signs `content` with `secret` and the trusted comment, answers the feed's signature text.
  std::string sign(std::string_view content, const fs::path& secret, std::string_view trusted_comment,
                   std::string_view flags = "") {
    // Numbers the files so that several signatures in one test do not overwrite each other.
    static int n = 0;
    auto file = dir_ / fmt::format("signed-{}", ++n);
    write_file(file, content);
    // minisign signs the trusted comment along with the content, so the version in it is as
    // protected as the package. EXPECT_EQ is used because ASSERT_EQ cannot stand in a function
    // that returns a value.
    EXPECT_EQ(std::system(fmt::format("minisign -S {} -s {} -m {} -x {}.minisig -t '{}' >/dev/null 2>&1", flags,
                                      secret.string(), file.string(), file.string(), trusted_comment)
                              .c_str()),
              0);
    return base64(read_file(file.string() + ".minisig"));
  }

  // Publishes a feed at a fresh path offering `version` as an AppImage with `package` served.
  void publish(std::string_view version, std::string package, std::string signature, std::string_view notes = "") {
    // The test's name in the path keeps the routes of different tests apart on the shared server.
    // host() reads feed_path_ when it is called, so publish comes first.
    feed_path_ = fmt::format("/{}/desktop/latest.json", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    auto package_path = feed_path_ + "/Orvu.AppImage";
    // nlohmann turns a list of pairs with string keys into an object, hence the doubled braces:
    // packages becomes {"appimage": {"url": ..., "signature": ...}}.
    nlohmann::json feed = {{"version", version},
                           {"notes", notes},
                           {"pub_date", "2026-12-01T12:00:00Z"},
                           {"packages", {{"appimage", {{"url", server->url(package_path)}, {"signature", signature}}}}}};
    server->route(feed_path_, {200, feed.dump()});
    server->route(package_path, {200, std::move(package)});
  }
  // Tab-separated fields; the version field is what the updater compares with the version in the
  // feed. RefusedPackagesLeaveTheOldFileUntouched signs with a differing and with a missing one.
  std::string signed_comment(std::string_view version) {
    return fmt::format("timestamp:1\tfile:Orvu.AppImage\tversion:{}", version);
  }

  // Without an argument the feed is the one last published. The callbacks keep a pointer to the
  // fixture, so each run must be joined before the test ends; the settings are captured by value
  // and outlive this call.
  std::shared_ptr<UpdateHost> host(std::string feed_url = "") {
    auto h = std::make_shared<UpdateHost>();
    h->product_name = "Orvu";
    h->running_version = "1.4.1";
    UpdaterSettings settings{{feed_url.empty() ? server->url(feed_path_) : feed_url}, keys->pubkey, true};
    h->build_updater = [this, settings]() -> Result<std::shared_ptr<const Updater>, std::string> {
      auto u = Updater::build(settings, HttpOptions{std::chrono::seconds(5), ca_file_},
                              InstallTarget{PackageKind::AppImage, appimage_, appimage_, {}});
      if (!u) return Err(u.error());
      return std::make_shared<const Updater>(std::move(*u));
    };
    // Each task gets a real thread, so start_update_check returns while the run goes on, as it
    // would in the application.
    h->spawn = [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      tasks_.emplace_back(std::move(fn));
    };
    // Runs the job on the calling thread and turns an exception into an error, which keeps the
    // contract of UpdateHost without a pool.
    h->run_blocking = [](std::function<void()> fn) -> Result<void, std::string> {
      try {
        fn();
        return Ok{};
      } catch (const std::exception& e) {
        return Err(std::string(e.what()));
      }
    };
    // Every box gets the same answer from accept_, also those with a single button. The text is
    // kept only for the offer, so a later failure box does not overwrite it.
    h->show_message = [this](const MessageBox& box) -> Result<bool, std::string> {
      std::lock_guard lock(mutex_);
      shown_.push_back(box.title);
      if (box.title == "Update available") update_message_ = box.message;
      return accept_;
    };
    h->delay = [] {};
    // Only notes the path and returns, so the run goes on to its end and the gate can be checked
    // afterwards.
    h->restart = [this](const fs::path& exe) { restarted_ = exe; };
    return h;
  }

  void check(std::shared_ptr<UpdateHost> h, bool interactive) {
    start_update_check(h, gate_, interactive);
    join_tasks();
  }
  // Called on the test's thread after start_update_check has returned. The list is cleared because
  // a thread can be joined only once and a test may run several checks.
  void join_tasks() {
    for (auto& t : tasks_) t.join();
    tasks_.clear();
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Looks for staging files by their name prefix; one left over would mean that an install or a
  // refusal did not clean up.
  bool leftovers_beside_appimage() {
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with(".Orvu.AppImage.update-")) return true;
    return false;
  }

  fs::path dir_;
  fs::path appimage_;
  // No route has this path, so a host built before anything is published gets a 404.
  std::string feed_path_ = "/none";
  std::optional<std::string> ca_file_ = (keys->dir / "ca.pem").string();
  std::shared_ptr<LogRecorder> log_;
  // Shared by the checks of one test, so a run that failed to clear it would turn the next check
  // into a mere log line.
  std::shared_ptr<UpdateGate> gate_ = std::make_shared<UpdateGate>();
  std::mutex mutex_;
  std::vector<std::thread> tasks_;
  std::vector<std::string> shown_;
  std::string update_message_;
  bool accept_ = true;
  // Empty as long as no restart was asked for, which is how the refusal cases check that none
  // happened.
  std::optional<fs::path> restarted_;
};

TEST_F(UpdateFlow, NewerReleaseIsDownloadedVerifiedInstalledAndRestarted) {
  // The spaces before the notes and the line break after them are there to be trimmed: the
  // expected message has "Faster sync." followed by one blank line.
  publish("1.5.0", "new program", sign("new program", keys->secret, signed_comment("1.5.0")), "  Faster sync.\n");
  check(host(), false);

  EXPECT_EQ(read_file(appimage_), "new program");
  struct stat st {};
  ASSERT_EQ(stat(appimage_.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the new AppImage keeps the old one's mode";
  EXPECT_EQ(restarted_, appimage_);
  EXPECT_FALSE(leftovers_beside_appimage());
  EXPECT_THAT(shown(), ElementsAre("Update available")) << "the quiet check still asks before installing";
  EXPECT_EQ(update_message_,
            "Orvu 1.5.0 is available. You have 1.4.1.\n\nFaster sync.\n\nInstall it now? Orvu restarts to finish.");
  EXPECT_THAT(log_->lines(), ElementsAre("info update 1.5.0 available (running 1.4.1)",
                                         "info update 1.5.0 installed, restarting"));
  // The server collects requests for the whole suite, so this exact list holds because the test is
  // the first to send any. It also shows that the feed and the package are asked for with
  // different Accept values.
  EXPECT_THAT(server->requests(), ElementsAre(feed_path_ + " application/json",
                                              feed_path_ + "/Orvu.AppImage application/octet-stream"));
  EXPECT_FALSE(gate_->running);
}

TEST_F(UpdateFlow, ReleaseMadeWithTheSigningScriptIsAccepted) {
  auto release = dir_ / "release";
  fs::create_directories(release);
  write_file(release / "Orvu_1.6.0_x86_64.AppImage", "scripted program");
  write_file(release / "orvu_1.6.0_amd64.deb", "scripted deb");
  write_file(release / "notes.md", "Signed by the script.\n");
  // The script gets this base for its download addresses, so the package route further down has to
  // be the base plus the file name.
  auto base = server->url("/scripted/1.6.0");
  auto script = fmt::format("{}/scripts/sign-release.sh 1.6.0 {} {} {}/notes.md {}/Orvu_1.6.0_x86_64.AppImage "
                            "{}/orvu_1.6.0_amd64.deb > {}/latest.json 2>/dev/null",
                            ORVU_SOURCE_DIR, keys->secret.string(), base, release.string(), release.string(),
                            release.string(), release.string());
  ASSERT_EQ(std::system(script.c_str()), 0) << script;
  feed_path_ = "/scripted/desktop/latest.json";
  server->route(feed_path_, {200, read_file(release / "latest.json")});
  // Only the AppImage is served. If the updater took the deb entry of the feed instead, the
  // download would end in a 404.
  server->route("/scripted/1.6.0/Orvu_1.6.0_x86_64.AppImage", {200, "scripted program"});
  check(host(), true);
  EXPECT_EQ(read_file(appimage_), "scripted program");
  EXPECT_THAT(update_message_, HasSubstr("Orvu 1.6.0 is available. You have 1.4.1.\n\nSigned by the script.\n\n"));
  EXPECT_EQ(restarted_, appimage_);
}

// Each case differs from a good release in one point, and the user accepts the offer each time, so
// it is the verification that stops the install.
TEST_F(UpdateFlow, RefusedPackagesLeaveTheOldFileUntouched) {
  struct Case {
    const char* name;
    std::string package;
    // A function and not a string, because signing needs the running fixture's folder.
    std::function<std::string(UpdateFlow&)> signature;
    std::string error;
  };
  const Case cases[] = {
      {"tampered package", "new program, tampered",
       [](UpdateFlow& t) { return t.sign("new program", keys->secret, t.signed_comment("1.5.0")); },
       "the update signature does not match the downloaded package"},
      {"signed by another key", "new program",
       [](UpdateFlow& t) { return t.sign("new program", keys->other_secret, t.signed_comment("1.5.0")); },
       "the update was signed with a different key than the configured public key"},
      {"signed for another version", "new program",
       [](UpdateFlow& t) { return t.sign("new program", keys->secret, t.signed_comment("1.4.0")); },
       "The update was signed for version 1.4.0 but the update endpoint announced version 1.5.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"signature names no version", "new program",
       [](UpdateFlow& t) { return t.sign("new program", keys->secret, "timestamp:1\tfile:Orvu.AppImage"); },
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
       "Re-sign and re-publish this release, or disable `requireSignedVersion`."},
      {"legacy signature of the whole file", "new program",
       [](UpdateFlow& t) { return t.sign("new program", keys->secret, t.signed_comment("1.5.0"), "-l"); },
       "the update signature is not pre-hashed (sign with a current minisign)"},
      {"not a signature", "new program", [](UpdateFlow&) { return base64("hello"); },
       "the update signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder keeps its lines through the whole loop, so each case counts from here: the
    // first goes from 0 to 2, the second from 2 to 4.
    auto before = log_->lines().size();
    shown_.clear();
    publish("1.5.0", c.package, c.signature(*this));
    check(host(), false);
    EXPECT_EQ(read_file(appimage_), "old program");
    EXPECT_FALSE(leftovers_beside_appimage());
    EXPECT_FALSE(restarted_);
    // The check is a quiet one, yet the failure is shown, since the user has already agreed to the
    // install.
    EXPECT_THAT(shown(), ElementsAre("Update available", "Update not installed"));
    auto lines = log_->lines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines.back(), "error update 1.5.0 was not installed: " + c.error);
  }
}

TEST_F(UpdateFlow, DownloadErrorStatusIsNotInstalled) {
  publish("1.5.0", "new program", sign("new program", keys->secret, signed_comment("1.5.0")));
  // Replaces the package route after publishing. The signature stays valid, so the refusal can
  // only come from the status.
  server->route(feed_path_ + "/Orvu.AppImage", {404, "gone"});
  check(host(), true);
  EXPECT_EQ(read_file(appimage_), "old program");
  EXPECT_FALSE(leftovers_beside_appimage());
  EXPECT_EQ(log_->lines().back(), "error update 1.5.0 was not installed: Download request failed with status: 404");
}

// The refusal is not remembered: the second check makes the same offer for the same version, and
// postponing shows no box of its own.
TEST_F(UpdateFlow, DecliningLogsThePostponementAndTheNextCheckOffersItAgain) {
  publish("1.5.0", "new program", sign("new program", keys->secret, signed_comment("1.5.0")));
  accept_ = false;
  check(host(), true);
  EXPECT_EQ(read_file(appimage_), "old program");
  EXPECT_EQ(log_->lines().back(), "info update 1.5.0 postponed by the user");

  accept_ = true;
  check(host(), true);
  EXPECT_EQ(read_file(appimage_), "new program");
  EXPECT_THAT(shown(), ElementsAre("Update available", "Update available"));
}

TEST_F(UpdateFlow, NoNewerReleaseShowsUpToDateOnlyWhenAsked) {
  // The same version, an older one and a pre-release of the running one, which ranks below 1.4.1
  // in semantic versioning.
  for (auto version : {"1.4.1", "1.4.0", "1.4.1-rc.1"}) {
    SCOPED_TRACE(version);
    shown_.clear();
    auto before = log_->lines().size();
    publish(version, "p", "s");
    check(host(), false);
    EXPECT_TRUE(shown().empty());
    check(host(), true);
    EXPECT_THAT(shown(), ElementsAre("You’re up to date"));
    auto lines = log_->lines();
    // Both checks log one line each; only the box depends on who asked.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines.back(), "info no update available (running 1.4.1)");
  }
}

TEST_F(UpdateFlow, UnreachableOrUntrustedFeedShowsTheFailureOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::string url;
    bool trust_test_ca;
    std::string error_part;
  };
  // A port that was just free: nothing listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  // Closing frees the port while addr still holds its number, so a connection to it is refused.
  close(s);
  // Gives the unknown CA case a feed that would work, so only the missing trust can make it fail.
  publish("1.5.0", "p", "s");
  const Case cases[] = {
      {"nothing listens", fmt::format("https://127.0.0.1:{}/desktop/latest.json", ntohs(addr.sin_port)), true, ""},
      {"certificate of an unknown CA", server->url(feed_path_), false, "certificate"},
      {"feed answers 404", server->url("/missing-feed"), true, "the update feed answered with status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before host() is called; without the file the client knows nothing of the test CA and
    // rejects the server.
    ca_file_ = c.trust_test_ca ? std::optional((keys->dir / "ca.pem").string()) : std::nullopt;
    shown_.clear();
    auto before = log_->lines().size();
    check(host(c.url), false);
    EXPECT_TRUE(shown().empty());
    check(host(c.url), true);
    EXPECT_THAT(shown(), ElementsAre("Couldn’t check for updates"));
    auto lines = log_->lines();
    ASSERT_EQ(lines.size(), before + 2) << "one warning per check";
    EXPECT_THAT(lines.back(), HasSubstr("warning update check failed: "));
    EXPECT_THAT(lines.back(), HasSubstr(c.error_part));
  }
}

TEST_F(UpdateFlow, ACheckWhileOneRunsOnlyLogs) {
  publish("1.4.1", "p", "s");
  auto h = host();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // Holds the start-up check in its delay until the test sets release. The references point to
  // locals of this test, so the run has to be joined before they go out of scope.
  h->delay = [&] {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
  };
  h->spawn = [this](std::function<void()> fn) { tasks_.emplace_back(std::move(fn)); };
  start_update_check(h, gate_, false);  // waits in the start-up delay
  start_update_check(h, gate_, true);   // the user asks meanwhile
  // The gate must be taken before start_update_check returns; if the task took it, the second call
  // could slip through and add a thread.
  EXPECT_EQ(tasks_.size(), 1u);
  EXPECT_THAT(log_->lines(), ElementsAre("info update check already running"));
  {
    // Changed under the mutex so that the waiting thread cannot miss the wake-up between testing
    // the flag and going to sleep.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  join_tasks();
  EXPECT_TRUE(shown().empty()) << "the start-up check went on quietly";
  EXPECT_FALSE(gate_->running);
  // Reuses the host; release stays true, so its delay would no longer block.
  check(h, true);
  EXPECT_THAT(shown(), ElementsAre("You’re up to date")) << "a new check can start at once";
}

TEST_F(UpdateFlow, AFailingMessageBoxCountsAsDeclined) {
  publish("1.5.0", "new program", sign("new program", keys->secret, signed_comment("1.5.0")));
  auto h = host();
  // This replacement records nothing, so the log is what shows that the error was taken as a
  // refusal.
  h->show_message = [](const MessageBox&) -> Result<bool, std::string> { return Err(std::string("no display")); };
  check(h, false);
  EXPECT_EQ(read_file(appimage_), "old program");
  EXPECT_THAT(log_->lines(), ElementsAre("info update 1.5.0 available (running 1.4.1)", "warning update dialog failed: no display",
                                         "info update 1.5.0 postponed by the user"));
}

TEST_F(UpdateFlow, DebPackageGoesToThePackageToolAfterVerification) {
  publish("1.5.0", "deb bytes", "unused");
  // The same release as a deb only.
  nlohmann::json doc = {{"version", "1.5.0"},
                        {"packages",
                         {{"deb",
                           {{"url", server->url(feed_path_ + "/Orvu.AppImage")},
                            {"signature", sign("deb bytes", keys->secret, signed_comment("1.5.0"))}}}}}};
  // publish wrote a feed with an AppImage entry; this replaces it under the same path and keeps
  // the package route, which the deb entry points to.
  server->route(feed_path_, {200, doc.dump()});
  // A stand-in package tool that records its arguments and a copy of the file it was given.
  auto tool = dir_ / "tool.sh";
  // The package is the second argument, after "install". It is copied while the tool runs because
  // the staged file is gone by the time the test looks.
  write_file(tool, fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > {0}/args\ncat \"$2\" > {0}/installed\n", dir_.string()));
  chmod(tool.c_str(), 0755);
  auto h = host();
  UpdaterSettings settings{{server->url(feed_path_)}, keys->pubkey, true};
  // Captures locals by reference, which holds because check() joins the run before they go.
  h->build_updater = [&]() -> Result<std::shared_ptr<const Updater>, std::string> {
    auto u = Updater::build(settings, HttpOptions{std::chrono::seconds(5), ca_file_},
                            InstallTarget{PackageKind::Deb, "/usr/bin/orvu", "/usr/bin/orvu", {tool.string(), "install"}});
    return std::make_shared<const Updater>(std::move(*u));
  };
  check(h, false);
  EXPECT_EQ(read_file(dir_ / "installed"), "deb bytes");
  auto args = read_file(dir_ / "args");
  EXPECT_THAT(args, ::testing::StartsWith("install\n/"));
  EXPECT_THAT(args, HasSubstr("orvu-update.deb"));
  // args is "install", a line break, the path and a line break. Skipping 8 characters and leaving
  // out the last gives a length of size - 9: for "install\n/a/b\n" that is 13 - 9 = 4, "/a/b".
  EXPECT_FALSE(fs::exists(args.substr(8, args.size() - 9))) << "the staged package is removed afterwards";
  EXPECT_EQ(restarted_, fs::path("/usr/bin/orvu"));
}

}  // namespace
}  // namespace notes_desktop_lib::updates
