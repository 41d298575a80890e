// SPDX-License-Identifier: GPL-2.0-or-later
// HTTP GET of one address into a file, through libcurl.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivane::update {

struct HttpOptions {
  long connectTimeoutSeconds = 5;
  // A server that sends nothing for this long is given up; so is a transfer
  // that takes longer than totalSeconds in all.
  long stallSeconds = 30;
  long totalSeconds = 30 * 60;
  std::int64_t maxBytes = std::int64_t(1) << 30;
  bool noProxy = false;  // for addresses on this computer
};

struct HttpResult {
  bool ok = false;  // status 200 and the whole body, as long as announced
  long status = 0;  // 0 when no answer came
  std::uint64_t receivedBytes = 0;
  std::optional<std::uint64_t> announcedBytes;
  std::string sha256Hex;  // of the bytes written, lower case
  std::string reason;     // why not ok, for a person
};

// Called after each block: bytes so far and the announced total (0 when
// unknown). Returning false stops the transfer.
using HttpProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// Needs curl_global_init to have run. Redirects are not followed; https
// certificates and host names are always verified against the system's
// store. The body is written to fd only for a 200 answer. Blocks.
HttpResult httpGet(const std::string& url, int fd, const HttpOptions& options,
                   const HttpProgress& progress = {});

}  // namespace brivane::update
