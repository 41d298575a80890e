// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the program's SVG icon as PNGs for the hicolor icon theme:
//   brivane-render-icon ICON.svg OUTDIR SIZE...  ->  OUTDIR/NxN/apps/brivane.png
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ICON.svg OUTDIR SIZE...\n", argv[0]);
    return 2;
  }
  const QIcon icon(QString::fromLocal8Bit(argv[1]));
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLocal8Bit(argv[i]).toInt();
    const QString dir =
        QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    QPixmap pixmap = icon.pixmap(QSize(size, size));
    if (pixmap.isNull() || pixmap.width() != size || !QDir().mkpath(dir) ||
        !pixmap.save(dir + "/brivane.png")) {
      std::fprintf(stderr, "the icon could not be drawn at %dx%d (is the SVG plugin there?)\n",
                   size, size);
      return 1;
    }
  }
  return 0;
}
