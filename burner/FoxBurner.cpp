// SPDX-License-Identifier: GPL-2.0-or-later
// The twelve exported operations of the CD burning library.
#include "burner/FoxBurner.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "burner/BurnDialog.h"
#include "burner/BurnSession.h"
#include "burner/CdAudioDecoder.h"
#include "burner/EraseDialog.h"

using brivane::burner::BurnSession;

namespace {

// No exception may leave the library: a caller in C could not catch it.
template <typename F>
int32_t guarded(F f) {
  // Any exception is written to stderr and turned into -1, the failure value of these operations.
  try {
    return f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FoxBurner: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "FoxBurner: unknown failure\n");
  }
  return -1;
}

// Dialogs need a QApplication; a bare QCoreApplication is not enough. Without one, the dialogs
// return 2, the same value the erase dialog gives for a failure.
bool haveApplication(const char* what) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  std::fprintf(stderr, "FoxBurner: %s needs a running Qt application\n", what);
  return false;
}

}  // namespace

extern "C" {

void SetAudioDecoderEventCallback(FoxDecoderProgressCallback callback, void* user) {
  BurnSession::instance().setProgressCallback(callback, user);
}

void SetAudioDecodeDoneEventCallback(FoxDecodeDoneCallback callback, void* user) {
  BurnSession::instance().setDoneCallback(callback, user);
}

// The argument is not used. A new project empties the session.
int32_t CreateProject(int32_t) {
  return guarded([] {
    BurnSession::instance().reset();
    return 0;
  });
}

int32_t GetOptions(FoxBurnOptions* options) {
  // Not wrapped in guarded. A null pointer gives -1.
  if (!options) return -1;
  *options = BurnSession::instance().options();
  return 0;
}

int32_t SetOptions(FoxBurnOptions options) {
  BurnSession::instance().setOptions(options);
  return 0;
}

int32_t GetPlayTime(const char* path, int32_t* seconds) {
  return guarded([&] {
    // seconds is zeroed first, so the caller reads 0 on every failure. A negative answer from
    // playSeconds counts as a failure.
    if (seconds) *seconds = 0;
    if (!path) return -1;
    int64_t s = brivane::burner::CdAudioDecoder::playSeconds(path, nullptr);
    if (s < 0) return -1;
    if (seconds) *seconds = static_cast<int32_t>(s);
    return 0;
  });
}

int32_t PlayAudioFile(const char* path) {
  return guarded([&] {
    if (!path) return -1;
    BurnSession::instance().preview().play(path);
    return 0;
  });
}

int32_t AudioFileStop(void) {
  return guarded([] {
    BurnSession::instance().preview().stop();
    return 0;
  });
}

int32_t AddFile(FoxFileRecord file) {
  return guarded([&] {
    // The record is a copy, so zeroing the last byte of its fixed path buffer ends a path that
    // fills it without touching the caller's record. An empty path gives -1.
    file.path[sizeof file.path - 1] = 0;
    if (file.path[0] == 0) return -1;
    BurnSession::instance().addFile(file.path);
    return 0;
  });
}

int32_t ClearAll(void) {
  BurnSession::instance().clear();
  return 0;
}

int32_t BurnDialog(intptr_t parentWindow, int32_t, const char* title, const char* imagePath) {
  return guarded([&] {
    if (!haveApplication("BurnDialog")) return 2;
    BurnSession& session = BurnSession::instance();
    // A zero handle, or one that is no widget of this application, leaves the dialog without a
    // parent. exec blocks until the dialog closes.
    QWidget* parent = parentWindow ? QWidget::find(static_cast<WId>(parentWindow)) : nullptr;
    brivane::burner::BurnDialog dialog(parent, QString::fromUtf8(title ? title : ""),
                                       session.files(), session.options(), session.progressForJob(),
                                       QString::fromUtf8(imagePath ? imagePath : ""));
    dialog.exec();
    return dialog.outcome();
  });
}

int32_t EraseDialog(const char* title) {
  return guarded([&] {
    if (!haveApplication("EraseDialog")) return 2;
    // The erase dialog takes no parent window. exec blocks until it is closed, and its outcome is
    // returned.
    brivane::burner::EraseDialog dialog(nullptr, QString::fromUtf8(title ? title : ""));
    dialog.exec();
    return dialog.outcome();
  });
}

}  // extern "C"
