// SPDX-License-Identifier: GPL-2.0-or-later
// HTTP GET of one address into a file, through libcurl.
#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "update/HttpClient.h"

namespace brivane::update {

namespace {

// State shared by onBody, onProgress and judge through curl's user pointers. It lives on httpGet's
// stack for the whole curl_easy_perform call.
struct Transfer {
  CURL* curl = nullptr;
  int fd = -1;
  const HttpProgress* progress = nullptr;
  EVP_MD_CTX* digest = nullptr;
  std::uint64_t received = 0;
  long refusedStatus = 0;  // set when the answer was not 200
  int writeErrno = 0;
  bool cancelled = false;
};

// Curl calls this once for each block of the body. Returning anything but bytes makes curl end the
// transfer with a write error. refusedStatus or writeErrno records which case it was, so judge can
// name the real cause.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // An error page is not the file: do not even store it.
  if (status != 200) {
    t->refusedStatus = status;
    return 0;
  }
  // write may take fewer bytes than asked, so the loop goes on until the whole block is in the
  // file. A write cut short by a signal is simply retried.
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = ::write(t->fd, data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      t->writeErrno = errno;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  // Only bytes that reached the file are hashed, so sha256Hex describes the file's contents.
  EVP_DigestUpdate(t->digest, data, bytes);
  t->received += bytes;
  return bytes;
}

// A nonzero return makes curl abort the transfer. The empty-function test lets httpGet run without
// a progress callback. A negative total is passed on as 0 ("unknown").
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (*t->progress && !(*t->progress)(static_cast<std::uint64_t>(now),
                                      static_cast<std::uint64_t>(total < 0 ? 0 : total))) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

// Each byte becomes two lower-case digits, high half first: 0xA5 gives "a5".
std::string hex(const unsigned char* bytes, unsigned size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Curl only calls the transfer-info callback when NOPROGRESS is 0. LOW_SPEED_LIMIT of 1 with
// LOW_SPEED_TIME stallSeconds gives up when less than 1 byte per second arrives for that long.
// NOSIGNAL keeps curl from using signals for its timeouts, as a program with threads needs.
void setOptions(CURL* c, const std::string& url, const HttpOptions& options, Transfer* t,
                char* errorBuffer) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.totalSeconds);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  if (options.noProxy) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Brivane-update");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

// Judges the finished transfer: the first thing that went wrong becomes the
// reason; a transfer without fault gets the digest of what was written.
void judge(CURLcode code, const Transfer& t, const char* errorBuffer, HttpResult& result) {
  // The status test comes first. A refused answer ends in curl's write error, and the HTTP status
  // is the more useful reason. The second half catches a non-200 answer with an empty body, where
  // onBody never ran.
  if (t.refusedStatus || (code == CURLE_OK && result.status != 200)) {
    result.reason = "the server answered HTTP " + std::to_string(result.status);
  } else if (t.cancelled) {
    result.reason = "cancelled";
  } else if (t.writeErrno) {
    result.reason = std::string("cannot write the file: ") + std::strerror(t.writeErrno);
  } else if (code == CURLE_PARTIAL_FILE ||
             (code == CURLE_OK && result.announcedBytes && *result.announcedBytes != t.received)) {
    result.reason = "the answer ended after " + std::to_string(t.received) + " of " +
                    (result.announcedBytes ? std::to_string(*result.announcedBytes) : "?") +
                    " bytes";
  } else if (code != CURLE_OK) {
    // Curl's error buffer, when filled, usually says more than the generic text for the code.
    result.reason = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  } else {
    // The digest is finished only for a faultless transfer, so ok and sha256Hex are set together.
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(t.digest, sum, &size);
    result.sha256Hex = hex(sum, size);
    result.ok = true;
  }
}

}  // namespace

HttpResult httpGet(const std::string& url, int fd, const HttpOptions& options,
                   const HttpProgress& progress) {
  HttpResult result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Every setup failure here is reported as "out of memory".
  if (!curl || !digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    result.reason = "out of memory";
    return result;
  }
  Transfer t;
  t.curl = curl.get();
  t.fd = fd;
  t.progress = &progress;
  t.digest = digest.get();
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  setOptions(c, url, options, &t, error);

  const CURLcode code = curl_easy_perform(c);
  // The status and the announced length are read after perform. The status stays 0 when no answer
  // came. A length curl does not know is reported as -1 and leaves announcedBytes empty.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  curl_off_t announced = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0) result.announcedBytes = static_cast<std::uint64_t>(announced);
  result.receivedBytes = t.received;
  judge(code, t, error, result);
  return result;
}

}  // namespace brivane::update
