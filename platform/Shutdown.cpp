// SPDX-License-Identifier: GPL-2.0-or-later
// Power-off through logind: D-Bus when libsystemd is there, systemctl else.
#include "platform/Shutdown.h"

#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SharedLibrary.h"

extern char** environ;

namespace brivane::platform {

namespace {

// libsystemd is looked up at run time so that the program needs it only
// for this one call.
bool powerOffOverBus(std::string* error) {
  SharedLibrary lib;
  if (!lib.load("libsystemd.so.0")) {
    if (error) *error = lib.error();
    return false;
  }
  auto open = reinterpret_cast<decltype(&sd_bus_open_system)>(lib.symbol("sd_bus_open_system"));
  auto call = reinterpret_cast<decltype(&sd_bus_call_method)>(lib.symbol("sd_bus_call_method"));
  auto freeError = reinterpret_cast<decltype(&sd_bus_error_free)>(lib.symbol("sd_bus_error_free"));
  auto unref = reinterpret_cast<decltype(&sd_bus_unref)>(lib.symbol("sd_bus_unref"));
  if (!open || !call || !freeError || !unref) {
    if (error) *error = "libsystemd lacks the bus calls";
    return false;
  }
  sd_bus* bus = nullptr;
  int r = open(&bus);
  if (r < 0) {
    if (error) *error = std::string("cannot reach the system bus: ") + std::strerror(-r);
    return false;
  }
  sd_bus_error busError = SD_BUS_ERROR_NULL;
  // interactive = false: no authentication prompt can appear after a rip
  // left to run unattended; polkit decides from the session alone.
  r = call(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
           "org.freedesktop.login1.Manager", "PowerOff", &busError, nullptr, "b", 0);
  if (r < 0 && error) *error = busError.message ? busError.message : std::strerror(-r);
  freeError(&busError);
  unref(bus);
  return r >= 0;
}

bool powerOffBySystemctl(std::string* error) {
  pid_t pid = 0;
  char arg0[] = "systemctl";
  char arg1[] = "poweroff";
  char* argv[] = {arg0, arg1, nullptr};
  int r = posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ);
  if (r != 0) {
    if (error) *error = std::string("cannot run systemctl: ") + std::strerror(r);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (error) *error = "systemctl poweroff failed";
  return false;
}

class LogindShutdown : public ShutdownService {
 public:
  bool powerOff(std::string* error) override {
    std::string busWhy;
    if (powerOffOverBus(&busWhy)) return true;
    std::string ctlWhy;
    if (powerOffBySystemctl(&ctlWhy)) return true;
    if (error) *error = busWhy + "; " + ctlWhy;
    return false;
  }
};

}  // namespace

ShutdownService& systemShutdown() {
  static LogindShutdown service;
  return service;
}

}  // namespace brivane::platform
