// SPDX-License-Identifier: GPL-2.0-or-later
// The tray pop-up menu and the painting of its band.
#include "app/widgets/TrayMenu.h"

#include <QLinearGradient>
#include <QPainter>

#include "app/widgets/Icons.h"
#include "base/StringTable.h"

namespace brivane::app {

namespace {

constexpr int kHomePageTextId = 266;
constexpr int kBandFontPixels = 16;
constexpr const char* kBandText = "Korvel Brivane";

struct TrayEntryInfo {
  int result;
  const char* text;  // null: the string table's text under kHomePageTextId
  IconId icon;
};

constexpr TrayEntryInfo kEntries[] = {
    {kTrayActivate, "Active Window", IconId::Window},
    {kTrayOpenMedia, "Open Media", IconId::OpenMedia},
    {kTrayOptions, "Options", IconId::Options},
    {kTrayManual, "User Manual", IconId::Manual},
    {kTrayHomePage, nullptr, IconId::HomePage},
    {kTrayExit, "Exit", IconId::Exit},
};
constexpr int kEntryCount = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);

QFont bandFont(const QFont& base) {
  QFont f(base);
  f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans")});
  f.setPixelSize(kBandFontPixels);
  f.setBold(true);
  return f;
}

}  // namespace

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("trayMenu"));
  for (int i = 0; i < kEntryCount; ++i) {
    const TrayEntryInfo& e = kEntries[i];
    if (i > 0) addSeparator();
    const QString text =
        e.text ? QString::fromUtf8(e.text) : QString::fromUtf8(lookupText(kHomePageTextId));
    QAction* a = addAction(app::icon(e.icon), text);
    a->setData(e.result);
    const int result = e.result;
    connect(a, &QAction::triggered, this, [this, result] { emit chosen(result); });
  }
  // The entries start right of the band.
  setContentsMargins(bandWidth(), 0, 0, 0);
}

QList<int> TrayMenu::results() {
  QList<int> all;
  for (const auto& e : kEntries) all.append(e.result);
  return all;
}

QAction* TrayMenu::entry(int result) const {
  for (QAction* a : actions())
    if (!a->isSeparator() && a->data().toInt() == result) return a;
  return nullptr;
}

int TrayMenu::bandWidth() const { return QFontMetrics(bandFont(font())).height() + 6; }

void TrayMenu::paintEvent(QPaintEvent* event) {
  QMenu::paintEvent(event);
  QPainter p(this);
  const QRect band(0, 0, bandWidth(), height());
  // From the active title colour at the bottom to a lighter shade at the top,
  // in the colours the desktop gives selected items.
  const QColor base = palette().color(QPalette::Active, QPalette::Highlight);
  QLinearGradient gradient(band.bottomLeft(), band.topLeft());
  gradient.setColorAt(0, base);
  gradient.setColorAt(1, base.lighter(160));
  p.fillRect(band, gradient);
  p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
  p.setFont(bandFont(font()));
  p.translate(band.left(), band.bottom());
  p.rotate(-90);
  // Rotated: x runs up the band, y runs right across it.
  p.drawText(QRect(6, 0, band.height() - 12, band.width()), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8(kBandText));
}

}  // namespace brivane::app
