// SPDX-License-Identifier: GPL-2.0-or-later
// Which addresses the updater may fetch from.
#include "update/UpdateUrl.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace brivane::update {

namespace {

// Deleter so that unique_ptr frees the curl URL handle on every return path of parse.
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* text = nullptr;
  // Gives nullopt both for a part curl reports absent and for any failure; the text is copied
  // before curl_free releases it.
  if (curl_url_get(u, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

bool isLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // IPv6 hosts come bracketed, as in "[::1]"; the brackets are stripped before inet_pton.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1 &&
           IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

std::optional<UpdateUrl> parse(const std::string& text) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // An address with a user name or password is refused outright.
  if (part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD)) return std::nullopt;
  UpdateUrl out;
  out.url = text;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  out.scheme = *scheme;
  out.host = *host;
  out.port = part(u.get(), CURLUPART_PORT).value_or("");
  out.origin = out.scheme + "://" + out.host + (out.port.empty() ? "" : ":" + out.port);
  return out;
}

}  // namespace

std::optional<UpdateUrl> checkUpdateUrl(const std::string& text) {
  auto url = parse(text);
  if (!url) return std::nullopt;
  if (url->scheme == "https") return url;
  if (url->scheme == "http" && isLoopbackHost(url->host)) {
    url->loopback = true;
    return url;
  }
  return std::nullopt;
}

std::optional<std::string> fileUrl(const UpdateUrl& base, const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  // A path such as "@elsewhere/x" or "//elsewhere/x" would move the request
  // to another server: the result must keep the description's server.
  const std::string text = base.origin + path;
  // The joined text is parsed again and must give the base's scheme, host and port, so a path that
  // parses as part of another server's address is refused.
  auto again = parse(text);
  if (!again || again->scheme != base.scheme || again->host != base.host ||
      again->port != base.port)
    return std::nullopt;
  return text;
}

}  // namespace brivane::update
