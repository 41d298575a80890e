// SPDX-License-Identifier: GPL-2.0-or-later
// Which addresses the updater may fetch from, and the addresses of the files
// an update description lists.
#pragma once

#include <optional>
#include <string>

namespace brivane::update {

struct UpdateUrl {
  std::string url;     // as given, checked
  std::string origin;  // scheme://host[:port], where the listed files are fetched
  std::string scheme;
  std::string host;
  std::string port;       // empty for the scheme's default
  bool loopback = false;  // plain http:// to this computer: no proxy, no TLS
};

// Accepts https:// to any host and http:// only to 127.0.0.0/8, ::1 or
// localhost. Any other address, one with user name or password, or text that
// is not an address gives nullopt. Pure: opens no connection.
std::optional<UpdateUrl> checkUpdateUrl(const std::string& text);

// The address of object path on the same server as base; nullopt when the
// path does not start with '/' or would name another server.
std::optional<std::string> fileUrl(const UpdateUrl& base, const std::string& path);

}  // namespace brivane::update
