/*
 * Wraps libcurl easy handles for the updater's two kinds of GET: a size-capped text fetch kept in
 * memory, and a download streamed into a file. make_easy gives each request the shared settings
 * (https only, redirects, timeouts, optional extra authority) and points libcurl's error text at a
 * buffer the caller owns, which must outlive the transfer. Each request installs a captureless
 * write callback with a context pointer. The callback records why it stopped the transfer, so the
 * caller can turn libcurl's generic write error into a specific message. download wraps
 * download_into so that any failure also deletes the partial file.
 */
#include "updates/https_client.hpp"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace korvane::updates {

namespace {

// The cap on fetch_text bodies: 1 << 20 = 1,048,576 bytes, the "1 MiB" of its failure text.
constexpr std::size_t kMaxText = 1 << 20;

void ensure_curl() {
  static std::once_flag once;
  // call_once runs the global init a single time, even when two threads create their first handles
  // at once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// One request's handle with the settings every updater request shares.
Easy make_easy(const std::string& url, const HttpsOptions& options, char* error_buffer) {
  ensure_curl();
  Easy curl(curl_easy_init());
  // An empty handle goes back to the caller, which reports "cannot create an HTTP request".
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Both the first request and every redirect are limited to https, so a redirect cannot lead to
  // plain http.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // NOSIGNAL stops libcurl from using signals for its timeouts, which it needs when requests run
  // outside the main thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl keeps this pointer until the handle is cleaned up; both callers declare the buffer
  // before the handle, so the buffer is destroyed after it.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Korvane-Updater");
  // A stalled connection ends the request instead of holding the check forever.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // With the defaults, a transfer that averages under 1024 bytes per second for 30 seconds is
  // aborted.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.min_rate);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.rate_window.count()));
  // CAINFO replaces the bundle file but the system's certificate folder
  // (CAPATH) stays in use, so the extra authority adds to the system's.
  if (options.extra_ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.extra_ca_file->c_str());
  return curl;
}

std::string failure_text(const std::string& url, CURLcode code, const char* error_buffer) {
  // Callers zero the buffer, so an empty first byte means libcurl left no detail, and the generic
  // text for the code is used instead.
  std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  return "error sending request for url (" + url + "): " + detail;
}

long status_of(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Redirects are followed, so this sees the final status; anything else, 304 or 404 for example, is
// a failure.
bool success_status(long status) { return status >= 200 && status <= 299; }

}  // namespace

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {}

platform::Result<std::string> HttpsClient::fetch_text(const std::string& url) const {
  char error_buffer[CURL_ERROR_SIZE] = {};
  Easy curl = make_easy(url, options_, error_buffer);
  if (!curl) return platform::Result<std::string>::failure("cannot create an HTTP request");
  std::string body;
  // The unary plus turns the captureless lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs; libcurl always passes 1 as the item size, so only `size` counts.
  auto write = +[](char* data, std::size_t, std::size_t size, void* user) -> std::size_t {
    auto* out = static_cast<std::string*>(user);
    // Taking fewer bytes than offered makes libcurl abort with CURLE_WRITE_ERROR; with 1,048,000
    // bytes held, a 1,000 byte chunk gives 1,049,000 > 1,048,576 and is refused.
    if (out->size() + size > kMaxText) return 0;
    out->append(data, size);
    return size;
  };
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl.get());
  // Only the callback's refusal produces a write error here, so it always means the body was too
  // large.
  if (code == CURLE_WRITE_ERROR) {
    return platform::Result<std::string>::failure("the answer of " + url + " is larger than 1 MiB");
  }
  if (code != CURLE_OK) {
    return platform::Result<std::string>::failure(failure_text(url, code, error_buffer));
  }
  long status = status_of(curl.get());
  if (!success_status(status)) {
    return platform::Result<std::string>::failure("the request for " + url + " failed with status: " + std::to_string(status));
  }
  return body;
}

platform::Result<void> HttpsClient::download(const std::string& url, const std::filesystem::path& to,
                                             const ChunkCallback& on_chunk, std::uint64_t max_bytes) const {
  // On failure the file at `to` is removed, and any error from that is ignored, since the file may
  // never have been created.
  auto failed = download_into(url, to, on_chunk, max_bytes);
  if (!failed.ok()) {
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
  }
  return failed;
}

platform::Result<void> HttpsClient::download_into(const std::string& url, const std::filesystem::path& to,
                                                  const ChunkCallback& on_chunk, std::uint64_t max_bytes) const {
  char error_buffer[CURL_ERROR_SIZE] = {};
  Easy curl = make_easy(url, options_, error_buffer);
  if (!curl) return platform::Result<void>::failure("cannot create an HTTP request");
  // The "e" mode flag is glibc's close-on-exec; the deleter closes the file on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(to.c_str(), "wbe"), std::fclose);
  if (!file) return platform::Result<void>::failure("cannot write " + to.string() + ": " + std::strerror(errno));

  // Shared between download_into and the write callback; the three flags and bad_status record why
  // the callback stopped the transfer.
  struct Sink {
    CURL* curl;
    std::FILE* file;
    const ChunkCallback* on_chunk;
    std::uint64_t max_bytes;
    std::uint64_t received = 0;
    long bad_status = 0;
    bool write_failed = false;
    bool too_large = false;
  } sink{curl.get(), file.get(), &on_chunk, max_bytes};
  auto write = +[](char* data, std::size_t, std::size_t size, void* user) -> std::size_t {
    auto* s = static_cast<Sink*>(user);
    // Headers arrive before the body, so the status is known at the first chunk, and the body of
    // an error page is never written to the file.
    long status = status_of(s->curl);
    if (!success_status(status)) {
      s->bad_status = status;
      return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An announced length above the cap fails at the first chunk, before anything is written; the
    // running total covers a missing or wrong length (cap 100, 90 received, a chunk of 20 gives
    // 110, refused).
    if ((length >= 0 && static_cast<std::uint64_t>(length) > s->max_bytes) || s->received + size > s->max_bytes) {
      s->too_large = true;
      return 0;
    }
    s->received += size;
    if (std::fwrite(data, 1, size, s->file) != size) {
      s->write_failed = true;
      return 0;
    }
    // An empty callback is skipped.
    if (*s->on_chunk) {
      (*s->on_chunk)(size, length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                       : std::nullopt);
    }
    return size;
  };
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  // libcurl refuses a transfer whose announced size exceeds the cap with CURLE_FILESIZE_EXCEEDED,
  // which is handled below together with too_large.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  CURLcode code = curl_easy_perform(curl.get());
  long status = sink.bad_status ? sink.bad_status : status_of(curl.get());
  // Covers a bad status with an empty body, where the callback never ran and perform returned
  // CURLE_OK.
  if (code == CURLE_OK && !success_status(status)) sink.bad_status = status;
  // The status is checked first, so a refused error page reports its status and not the write
  // error it caused.
  if (sink.bad_status) return platform::Result<void>::failure("Download request failed with status: " + std::to_string(sink.bad_status));
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return platform::Result<void>::failure("the download is larger than " + std::to_string(max_bytes) + " bytes");
  }
  if (sink.write_failed) return platform::Result<void>::failure("cannot write " + to.string() + ": " + std::strerror(errno));
  if (code != CURLE_OK) return platform::Result<void>::failure(failure_text(url, code, error_buffer));
  // Data still in the stdio buffer is flushed here, so a failure to write it is reported before
  // success.
  if (std::fflush(file.get()) != 0) return platform::Result<void>::failure("cannot write " + to.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace korvane::updates
