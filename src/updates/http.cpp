/*
 * Performs one blocking libcurl GET at a time for two callers: one collects a small JSON document
 * in memory, the other streams a package to the caller's function. Both wrap their receiver in a
 * Transfer and pass it to get, which sets up the handle, runs it and returns the final status.
 * During the transfer libcurl calls write_cb, which passes each chunk through a status filter to
 * the receiver. The callers turn a non-2xx status into an error themselves, since libcurl counts
 * such an answer as a success here.
 */
#include "updates/http.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace notes_desktop_lib::updates {
namespace {

// 1 << 20 is 1,048,576 bytes. The error text in fetch_feed spells this limit out as 1 MiB, so the
// two must change together.
constexpr std::size_t max_feed_bytes = 1 << 20;

// libcurl's global setup must be done before the first handle is made. call_once also makes other
// threads wait until that setup has finished.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Transfer {
  std::function<bool(std::span<const std::uint8_t>)> sink;
  bool aborted_by_sink = false;
};

// libcurl takes a return value other than n as a write error and ends the transfer, so 0 means
// stop. Exceptions are caught here because they must not unwind through libcurl's C frames.
size_t write_cb(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  auto n = size * count;
  try {
    if (!t->sink(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
      t->aborted_by_sink = true;
      return 0;
    }
  } catch (...) {
    t->aborted_by_sink = true;
    return 0;
  }
  return n;
}

// Runs one GET; answers the HTTP status, or the transport error's text.
Result<long, std::string> get(const std::string& url, const HttpOptions& options, const char* accept, bool whole_timeout,
                              Transfer& transfer) {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Err(std::string("could not start an HTTP request"));
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, fmt::format("Accept: {}", accept).c_str()));
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for timeouts
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout.count()));
  if (whole_timeout) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  } else {
    // Fewer than 1 byte per second for the whole timeout counts as a stall. A slow transfer that
    // keeps moving may run on without limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeout.count()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvu-updater");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // An error status must not reach the sink: its body is not the package.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_cb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // The caller's sink is moved out and replaced by a filter that captures locals of this function
  // by reference, so transfer.sink must not be called once get has returned.
  auto sink = std::move(transfer.sink);
  long status_seen = 0;
  transfer.sink = [&](std::span<const std::uint8_t> bytes) {
    if (status_seen == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status_seen);
    if (status_seen < 200 || status_seen > 299) return true;  // drain and drop an error body
    return sink(bytes);
  };
  CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because a stop by the sink also shows up as a libcurl write error and would
  // hide the real reason.
  if (transfer.aborted_by_sink) return Err(std::string("the download was stopped"));
  if (rc != CURLE_OK)
    return Err(std::string(*error ? error : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

Result<std::string, std::string> fetch_feed(const std::string& url, const HttpOptions& options) {
  std::string body;
  bool too_large = false;
  Transfer transfer{[&](std::span<const std::uint8_t> bytes) {
    // Checked before appending, so body never passes the limit: with 1,048,000 bytes held, a chunk
    // of 600 is refused.
    if (body.size() + bytes.size() > max_feed_bytes) {
      too_large = true;
      return false;
    }
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }};
  auto status = get(url, options, "application/json", true, transfer);
  // Comes first because get reports this case merely as a stopped download.
  if (too_large) return Err(std::string("the update feed is larger than 1 MiB"));
  if (!status) return Err(status.error());
  if (*status < 200 || *status > 299) return Err(fmt::format("the update feed answered with status {}", *status));
  return body;
}

Result<void, std::string> download(const std::string& url, const HttpOptions& options,
                                   const std::function<bool(std::span<const std::uint8_t>)>& sink) {
  // Copies the function, so the move inside get leaves the caller's object intact.
  Transfer transfer{sink};
  auto status = get(url, options, "application/octet-stream", false, transfer);
  if (!status) return Err(status.error());
  if (*status < 200 || *status > 299) return Err(fmt::format("Download request failed with status: {}", *status));
  return Ok{};
}

}  // namespace notes_desktop_lib::updates
