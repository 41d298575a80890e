// SPDX-License-Identifier: GPL-2.0-or-later
// The controls and module windows as a user sees them, each in a PNG.
#include "tests/app/WidgetShots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "app/dialogs/ModuleWindows.h"
#include "app/dialogs/ParserWindow.h"
#include "app/dialogs/StreamSelectorDialog.h"
#include "app/widgets/CommandToolbar.h"
#include "app/widgets/CustomiseToolbarDialog.h"
#include "app/widgets/HyperLink.h"
#include "app/widgets/IconButton.h"
#include "app/widgets/Icons.h"
#include "app/widgets/SkinnedFrame.h"
#include "app/widgets/TrayMenu.h"
#include "engine/Engine.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

namespace {

// Pending events are handled first so layouts and paints settle before the grab; each outcome is
// reported on stderr and the result says whether the PNG was written.
bool save(QWidget* widget, const QString& path) {
  QCoreApplication::processEvents();
  const bool saved = widget->grab().toImage().save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool shootToolbars(const QString& dir) {
  using app::CommandToolbar;
  bool ok = true;
  // Indexed by label mode below, so the modes from kIconsOnly to kTextBeside must be the values 0,
  // 1 and 2 in this order.
  const char* names[] = {"toolbar-icons.png", "toolbar-text-below.png", "toolbar-text-beside.png"};
  for (int mode = CommandToolbar::kIconsOnly; mode <= CommandToolbar::kTextBeside; ++mode) {
    QMainWindow window;
    auto* bar = new CommandToolbar(&window);
    bar->setLabelMode(mode);
    window.addToolBar(bar);
    window.setCentralWidget(new QWidget);
    // Just tall enough for the toolbar: its size hint plus 4 pixels.
    window.resize(900, bar->sizeHint().height() + 4);
    window.show();
    // Only the bar is grabbed, not the window. The call comes before && ok so a failed mode does
    // not skip the later ones.
    ok = save(bar, dir + "/" + names[mode]) && ok;
  }
  return ok;
}

bool shootPlayerControls(const QString& dir) {
  app::SkinnedFrame frame;
  auto* column = new QVBoxLayout(&frame);
  auto* row = new QHBoxLayout;
  const std::pair<app::IconId, const char*> buttons[] = {{app::IconId::Begin, "&Begin"},
                                                         {app::IconId::Play, "&Play"},
                                                         {app::IconId::Stop, "&Stop"},
                                                         {app::IconId::End, "&End"},
                                                         {app::IconId::FullScreen, "F&ull Screen"}};
  for (const auto& [id, text] : buttons)
    row->addWidget(new app::IconButton(app::icon(id), QString::fromUtf8(text)));
  row->addStretch();
  column->addSpacing(24);
  column->addLayout(row);
  column->addWidget(new app::HyperLink(QStringLiteral("Brivane Website"),
                                       QStringLiteral("https://example.invalid/")));
  // The height comes from the size hint once the spacing, button row and link are laid out.
  frame.resize(640, frame.sizeHint().height());
  frame.show();
  return save(&frame, dir + "/player-buttons.png");
}

bool shootTrayMenu(const QString& dir) {
  app::TrayMenu menu;
  // Popped up so the menu is visible and laid out before it is grabbed.
  menu.popup(QPoint(40, 40));
  return save(&menu, dir + "/tray-menu.png");
}

bool shootCustomiseDialog(const QString& dir) {
  app::CustomiseToolbarDialog dialog({0, 1, 2, 3, app::kToolbarSeparator});
  dialog.show();
  return save(&dialog, dir + "/customise-toolbar.png");
}

// The two-track DVD fixture opened through the program-stream module: the
// parser window as the selector comes up, then the selector itself.
bool shootModuleWindows(const QString& dir) {
  // The module windows are parented here, and the parser window is later looked up among this
  // widget's children.
  QWidget owner;
  app::ModuleWindows windows(&owner);
  Engine engine;
  if (!engine.inputModules.loadModule(pluginDir() + "/null.mism.plugin")) {
    std::fprintf(stderr, "no program-stream module in %s\n", pluginDir().c_str());
    return false;
  }
  bool ok = false;
  // The callback runs inside openMovieStreams below. ok stays false unless the selector appears
  // and this callback runs before that call returns.
  QObject::connect(&windows, &app::ModuleWindows::selectorShown, [&](app::StreamSelectorDialog* d) {
    // Deferred by one event-loop turn so the selector is up and drawn before it is grabbed.
    QTimer::singleShot(0, d, [&, d] {
      bool parserSaved = false;
      if (auto* parser = owner.findChild<app::ParserWindow*>())
        parserSaved = save(parser, dir + "/parser-window.png");
      // The second sound track chosen, as a user would.
      QListWidget* list = d->list();
      list->item(7)->setSelected(true);
      // Both pictures must be written; no parser window found counts as a failure.
      ok = save(d, dir + "/stream-selector.png") && parserSaved;
      // Accepting ends the selector so the open can go on and return.
      d->accept();
    });
  });
  OpenStreamsOptions options;
  options.windows = windows.table();
  openMovieStreams(engine, fixtureDir() + "dvd-two-ac3.vob", options);
  return ok;
}

}  // namespace

bool shootWidgets(const QString& dir) {
  app::setThemeIconsWanted(false);
  // Theme icons are off so the grabs look the same on every desktop. Each shot runs even after an
  // earlier one fails, since the call is evaluated before && ok.
  bool ok = shootToolbars(dir);
  ok = shootPlayerControls(dir) && ok;
  ok = shootTrayMenu(dir) && ok;
  ok = shootCustomiseDialog(dir) && ok;
  ok = shootModuleWindows(dir) && ok;
  return ok;
}

}  // namespace brivane::test
