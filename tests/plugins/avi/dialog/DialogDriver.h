// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the AVI module's options window from inside its own event loop: the
// window is modal and the module opens it, so a step queued before the
// command runs once the window shows.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>

namespace brivane::test {

// Runs step on the first modal window that shows (polling the event loop);
// step must close it.
void whenModalShows(std::function<void(QDialog&)> step);

QListWidget* listNamed(QDialog& dialog, const char* objectName);
// The first button whose text is text (mnemonics ignored), or null.
QPushButton* buttonText(QWidget& window, const QString& text);
// The text of the label right of the caption label in the same grid, or "".
QString valueBeside(QDialog& dialog, const QString& caption);
// The row of the first item containing text, or -1.
int rowContaining(const QListWidget& list, const QString& text);

}  // namespace brivane::test
