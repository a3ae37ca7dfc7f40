// The drawn images: every name of the icon table, the logos and the wizard
// pictures give a picture of the right size that is really drawn, no two
// icons look alike, and other names give nothing. A contact sheet is saved
// beside the screenshots for people to look at.
#include <QDir>
#include <QPainter>

#include <set>

#include "fixture.h"
#include "toolkit/images.h"

using namespace toolkit;

namespace {

std::size_t colours(const QImage& im) {
  std::set<QRgb> seen;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) seen.insert(im.pixel(x, y));
  return seen.size();
}

TEST(Images, EveryNamedImageIsDrawnAtItsSize) {
  tktest::app();
  std::vector<std::string> names;
  for (std::string_view n : iconNames()) names.emplace_back(n);
  ASSERT_EQ(names.size(), 46u);
  EXPECT_EQ(names[8], "qzopu");  // the program-unit icon
  names.insert(names.end(), {"qzucl", "qzusv"});

  QImage sheet(16 * 8 + 9 * 4, 16 * 7 + 8 * 4, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  std::vector<QImage> drawn;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    QImage im = image("<qz.dll>" + names[i]).toImage();
    ASSERT_EQ(im.size(), QSize(16, 16));
    EXPECT_EQ(image(names[i]).toImage(), im);  // the library prefix is optional
    EXPECT_GT(colours(im), 3u);
    for (const QImage& other : drawn) EXPECT_NE(other, im);
    drawn.push_back(im);
    p.drawImage(4 + static_cast<int>(i % 8) * 20, 4 + static_cast<int>(i / 8) * 20, im);
  }
  p.end();
  ASSERT_TRUE(QDir().mkpath(QZ_SHOTS));
  EXPECT_TRUE(sheet.save(QZ_SHOTS "/icons.png", "PNG"));

  for (const char* logo : {"qzqurin", "qztbz"}) {
    QImage im = image(logo).toImage();
    EXPECT_EQ(im.size(), QSize(96, 48)) << logo;
    EXPECT_GT(colours(im), 3u) << logo;
  }
  std::vector<QImage> pictures;
  for (int step = 0; step <= 6; ++step) {
    QImage im = image("qzutw" + std::to_string(step)).toImage();
    EXPECT_EQ(im.size(), QSize(96, 192)) << step;
    for (const QImage& other : pictures) EXPECT_NE(other, im) << step;
    pictures.push_back(im);
  }
  for (const char* none : {"", "qzutw7", "qzutw", "<qz.dll>", "qzopu ", "QZOPU", "<other>qzopu"})
    EXPECT_TRUE(image(none).isNull()) << none;
}

}  // namespace
