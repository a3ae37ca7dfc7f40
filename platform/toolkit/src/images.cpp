// Draws the library's icons, logos and wizard pictures. Each icon is a base
// shape in a colour with a short mark on it, so that kinds of objects are
// told apart at a glance; the drag-cursor variants add an arrow.
#include "toolkit/images.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <map>
#include <string>

namespace toolkit {
namespace {

// Turns an image name into a pixmap that is drawn by code. image() strips the library prefix and
// looks in its cache; on a miss draw() tries the two icon tables, then the logo names, then the
// wizard picture names. Icons go through drawIcon(), which lays the shape, the mark and the arrow
// on a 16 by 16 canvas, in that order. Results are kept as QImage under the bare name and
// converted to a pixmap on each call. iconNames() hands out the names of the main table in table
// order.
enum class Shape { Page, Folder, Cube, Grid, Disc, Diamond, Cup, Cylinder, Person, Bolt };

// A row of the icon tables. The views point at string literals, so rows can be constexpr and
// copied freely.
struct Icon {
  std::string_view name;
  Shape shape;
  QRgb colour;
  std::string_view mark;  // one or two letters drawn on the shape
  bool cursor = false;    // a drag cursor: an arrow in the corner
};

// Plain RGB values with a zero alpha byte. drawIcon() passes them through QColor::fromRgb, which
// ignores alpha and gives an opaque colour; fromRgba would make every icon invisible.
constexpr QRgb kBlue = 0x2f5fa8, kGreen = 0x2e8b57, kOrange = 0xd2691e, kPurple = 0x7b4fa0,
               kRed = 0xb03030, kTeal = 0x20808a, kGrey = 0x6a6a6a, kBrown = 0x8b5a2b, kGold = 0xb8860b;

// Index = position in the navigator's icon list.
constexpr std::array<Icon, 46> kIcons{{
    {"qzoacb", Shape::Bolt, kRed, "B"},        {"qzoact", Shape::Bolt, kOrange, "A"},
    {"qzobu", Shape::Cube, kGrey, "S"},        {"qzolb", Shape::Folder, kGold, "L"},
    {"qzoli", Shape::Page, kGold, "L"},        {"qzons", Shape::Folder, kBlue, "N"},
    {"qzool", Shape::Folder, kGreen, "O"},     {"qzoow", Shape::Person, kBlue, ""},
    {"qzopu", Shape::Page, kBlue, "P"},        {"qzoso", Shape::Cylinder, kBlue, "P"},
    {"qzotaU", Shape::Grid, kGreen, ""},       {"qzotr", Shape::Bolt, kPurple, "T"},
    {"qzovw", Shape::Grid, kTeal, "V"},        {"qzopud", Shape::Page, kBlue, "P", true},
    {"qzosod", Shape::Cylinder, kBlue, "P", true}, {"qzolid", Shape::Page, kGold, "L", true},
    {"qzocl", Shape::Page, kGrey, "C"},        {"qzosv", Shape::Cylinder, kGrey, "S"},
    {"qzotyo", Shape::Cube, kPurple, "O"},     {"qzotyt", Shape::Cube, kPurple, "T"},
    {"qzotyu", Shape::Cube, kPurple, "?"},     {"qzotyv", Shape::Cube, kPurple, "V"},
    {"qzoob", Shape::Cube, kBrown, "O"},       {"qzoobr", Shape::Cube, kBrown, "R"},
    {"qzovwo", Shape::Grid, kTeal, "O"},       {"qzotao", Shape::Grid, kGreen, "O"},
    {"qzotmd", Shape::Diamond, kPurple, "M"},  {"qzovar", Shape::Disc, kOrange, "A"},
    {"qzolng", Shape::Disc, kOrange, "L"},     {"qzonum", Shape::Disc, kBlue, "9"},
    {"qzoraw", Shape::Disc, kGrey, "R"},       {"qzodat", Shape::Disc, kTeal, "D"},
    {"qzojso", Shape::Cup, kRed, "S"},         {"qzojsu", Shape::Cup, kRed, "s"},
    {"qzojio", Shape::Cup, kPurple, "I"},      {"qzojiu", Shape::Cup, kPurple, "i"},
    {"qzojco", Shape::Cup, kBrown, "C"},       {"qzojcu", Shape::Cup, kBrown, "c"},
    {"qzojpk", Shape::Folder, kRed, "J"},      {"qzojfd", Shape::Disc, kRed, "F"},
    {"qzojfp", Shape::Disc, kRed, "f"},        {"qzojmd", Shape::Diamond, kRed, "M"},
    {"qzojmc", Shape::Diamond, kBrown, "C"},   {"qzojmr", Shape::Diamond, kRed, "m"},
    {"qzojsc", Shape::Diamond, kBlue, "S"},    {"qzojsi", Shape::Diamond, kTeal, "I"},
}};

// Icons the interpreter window and the editors use besides the list.
constexpr std::array<Icon, 2> kExtraIcons{{
    {"qzucl", Shape::Page, kGreen, ">"},
    {"qzusv", Shape::Cylinder, kGreen, "S"},
}};

// Draws in fixed coordinates for a 16 by 16 canvas, outlined in a darker tone and filled in a
// lighter one. Some cases change the brush on the way, so the painter's pen and brush are not
// restored for the caller; drawIcon() sets its own before drawing more.
void drawShape(QPainter& p, Shape shape, QColor c) {
  QColor light = c.lighter(170);
  p.setPen(QPen(c.darker(140), 1));
  p.setBrush(light);
  switch (shape) {
    case Shape::Page: {
      QPainterPath path;
      path.moveTo(3, 1);
      path.lineTo(10, 1);
      path.lineTo(13, 4);
      path.lineTo(13, 15);
      path.lineTo(3, 15);
      path.closeSubpath();
      p.drawPath(path);
      p.drawLine(10, 1, 10, 4);
      p.drawLine(10, 4, 13, 4);
      break;
    }
    case Shape::Folder:
      p.drawRect(1, 4, 14, 10);
      // The tab takes the full colour so that it stands out from the pale body.
      p.setBrush(c);
      p.drawRect(1, 2, 6, 2);
      break;
    case Shape::Cube:
      p.drawRect(2, 5, 10, 10);
      // The top and right faces are less bright than the front, which gives the cube its depth.
      p.setBrush(c.lighter(130));
      p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(5, 2), QPoint(15, 2), QPoint(12, 5)}));
      p.drawPolygon(QPolygon({QPoint(12, 5), QPoint(15, 2), QPoint(15, 12), QPoint(12, 15)}));
      break;
    case Shape::Grid:
      p.drawRect(1, 2, 14, 12);
      // The filled strip is the header row; the lines are drawn afterwards so that they stay
      // visible across it.
      p.fillRect(2, 3, 13, 3, c);
      for (int x : {6, 11}) p.drawLine(x, 2, x, 14);
      p.drawLine(1, 10, 15, 10);
      break;
    case Shape::Disc:
      p.drawEllipse(1, 1, 14, 14);
      break;
    case Shape::Diamond:
      p.drawPolygon(QPolygon({QPoint(8, 0), QPoint(15, 8), QPoint(8, 15), QPoint(1, 8)}));
      break;
    case Shape::Cup:
      p.drawRoundedRect(2, 5, 10, 10, 2, 2);
      p.setBrush(Qt::NoBrush);
      // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
      // -90 and spanning 180 runs from the bottom through the right to the top, which is the cup's
      // handle.
      p.drawArc(10, 7, 5, 5, -90 * 16, 180 * 16);
      p.drawLine(5, 1, 5, 4);
      p.drawLine(8, 1, 8, 4);
      break;
    case Shape::Cylinder:
      p.drawRect(2, 4, 12, 10);
      p.drawEllipse(2, 11, 12, 4);
      // The lid comes last because it has to cover the straight top edge of the body.
      p.setBrush(c.lighter(130));
      p.drawEllipse(2, 1, 12, 5);
      break;
    case Shape::Person:
      p.drawEllipse(5, 1, 6, 6);
      p.drawRoundedRect(2, 8, 12, 7, 3, 3);
      break;
    case Shape::Bolt:
      p.setBrush(c.lighter(140));
      p.drawPolygon(QPolygon({QPoint(9, 0), QPoint(3, 9), QPoint(7, 9), QPoint(5, 15), QPoint(13, 6),
                              QPoint(9, 6), QPoint(11, 0)}));
      break;
  }
}

// Drawn on images, not pixmaps: the cache may outlive the application.
QImage canvas(int w, int h) {
  QImage im(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so without the fill the background would be noise.
  im.fill(Qt::transparent);
  return im;
}

QImage drawIcon(const Icon& icon) {
  QImage pm = canvas(16, 16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = QColor::fromRgb(icon.colour);
  drawShape(p, icon.shape, c);
  if (!icon.mark.empty()) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // A mark of more than one letter gets the smaller size so that it still fits the 14 pixel wide
    // box.
    f.setPixelSize(icon.mark.size() > 1 ? 6 : 8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.darker(170));
    p.drawText(QRect(1, 4, 14, 11), Qt::AlignCenter, QString::fromLatin1(icon.mark.data(), static_cast<int>(icon.mark.size())));
  }
  // Drawn after shape and mark, so the arrow covers them where they meet; its tip is at the corner
  // (0, 0).
  if (icon.cursor) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 8), QPoint(2, 6), QPoint(4, 9), QPoint(5, 8),
                            QPoint(3, 5), QPoint(6, 5)}));
  }
  return pm;
}

// Logos: a mark and a word; the maker's in red.
QImage drawLogo(bool maker) {
  QImage pm = canvas(96, 48);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = maker ? QColor(0xb0, 0x20, 0x20) : QColor(0x2f, 0x5f, 0xa8);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  if (maker) {
    p.drawEllipse(4, 8, 32, 32);
    p.setBrush(Qt::white);
    p.drawEllipse(12, 16, 16, 16);
  } else {
    p.drawPolygon(QPolygon({QPoint(20, 4), QPoint(36, 24), QPoint(20, 44), QPoint(4, 24)}));
    p.setBrush(Qt::white);
    p.drawRect(14, 20, 12, 8);
  }
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(16);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRect(40, 0, 56, 48), Qt::AlignVCenter | Qt::AlignLeft,
             maker ? QStringLiteral("QZ") : QStringLiteral("HVS"));
  return pm;
}

// The wizard's pictures: a tall band whose pattern grows with the step.
QImage drawPicture(int step) {
  // The size is fixed, and the bands and the number below are placed for it. A step above 6 would
  // push the bands further up, and from step 8 on the alpha would pass 255.
  QImage pm = canvas(96, 192);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 192);
  g.setColorAt(0, QColor(0x2f, 0x5f, 0xa8));
  g.setColorAt(1, QColor(0x20, 0x80, 0x8a));
  p.fillRect(pm.rect(), g);
  p.setPen(Qt::NoPen);
  for (int i = 0; i <= step; ++i) {
    // Bands climb from the bottom and grow more opaque: band 0 sits at y 160 with alpha 60, band 6
    // at y 28 with alpha 210. Odd bands are shifted 16 pixels to the right.
    p.setBrush(QColor(255, 255, 255, 60 + 25 * i));
    p.drawRoundedRect(16 + (i % 2) * 16, 160 - i * 22, 48, 16, 4, 4);
  }
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(28);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // Written last because the band of step 6 reaches into the box of the number.
  p.drawText(QRect(0, 8, 96, 40), Qt::AlignCenter, QString::number(step));
  return pm;
}

// Gives a null image for an unknown name, which image() relies on to tell a miss from a drawing.
QImage draw(std::string_view name) {
  for (const Icon& i : kIcons)
    if (i.name == name) return drawIcon(i);
  for (const Icon& i : kExtraIcons)
    if (i.name == name) return drawIcon(i);
  if (name == "qzqurin") return drawLogo(true);
  if (name == "qztbz") return drawLogo(false);
  // The size test comes first, so name[5] is within the name. "qzutw3" gives the picture of step
  // 3, while "qzutw7" and "qzutw10" are unknown.
  if (name.size() == 6 && name.starts_with("qzutw") && name[5] >= '0' && name[5] <= '6')
    return drawPicture(name[5] - '0');
  return {};
}

}  // namespace

// Gives a null pixmap for an unknown name. Call it from the GUI thread: it makes a QPixmap, and
// the cache has no lock.
QPixmap image(std::string_view name) {
  constexpr std::string_view kLibraryPrefix = "<qz.dll>";
  // The prefix goes before the lookup, so "<qz.dll>qzobu" and "qzobu" share one cache entry.
  if (name.starts_with(kLibraryPrefix)) name.remove_prefix(kLibraryPrefix.size());
  // The transparent comparison lets find() take the view without building a string.
  static std::map<std::string, QImage, std::less<>> drawn;
  auto it = drawn.find(name);
  if (it == drawn.end()) {
    QImage im = draw(name);
    // Misses are not stored, so unknown names cannot make the cache grow.
    if (im.isNull()) return {};
    // The key is a copy because the view may point at text that the caller soon drops.
    it = drawn.emplace(std::string(name), std::move(im)).first;
  }
  return QPixmap::fromImage(it->second);
}

// The span points at a function static, so it stays valid after the call. Position i here is
// position i in kIcons; the extra icons are left out because they have no place in that list.
std::span<const std::string_view> iconNames() {
  static const std::array<std::string_view, kIcons.size()> names = [] {
    std::array<std::string_view, kIcons.size()> n{};
    for (std::size_t i = 0; i < kIcons.size(); ++i) n[i] = kIcons[i].name;
    return n;
  }();
  return names;
}

}  // namespace toolkit
