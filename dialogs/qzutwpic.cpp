// Finding, loading and drawing the object type wizard's page pictures.
#include "dialogs/qzutwpic.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <vector>

#include "core/environment.h"
#include "foundation/qzvge.h"
#include "prefs/filesearch.h"
#include "ui/qzucx.h"

namespace dialogs {
namespace {

// Paints the picture over its area whenever the area paints.
class Painter : public QObject {
 public:
  Painter(WizardPicture& owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Until an image is loaded this declines the event, so an area without a picture paints as it
    // normally would.
    if (e->type() != QEvent::Paint || watched != owner_.area() || owner_.image().isNull()) return false;
    auto* area = static_cast<QWidget*>(watched);
    QPainter p(area);
    // The image's own colour table gives its colours.
    p.drawImage(picturePlace(area->size(), owner_.image().size()), owner_.image());
    // Reports the paint as handled, which keeps the area's own paint code from running over the
    // picture.
    return true;
  }

 private:
  // The owner holds this filter and cannot be copied or moved, so the reference stays valid for
  // the filter's life.
  WizardPicture& owner_;
};

}  // namespace

std::optional<std::string> wizardPicturePath(ui::UiContext& ui, std::string_view name) {
  namespace fs = std::filesystem;
  const qz::qzvgeVersion v = qz::qzvget(ui.env());
  // The two numbers are joined without a separator: major 4 and minor 2 give "42".
  const std::string version = std::to_string(v.major) + std::to_string(v.minor);
  std::vector<std::string> languages;
  if (const std::optional<std::string> lang = core::getEnv("LANG")) {
    const std::size_t us = lang->find('_');
    // Takes the two characters after the underscore, so "de_DE.UTF-8" gives "DE"; a value with
    // fewer than two there is skipped.
    if (us != std::string::npos && lang->size() >= us + 3) languages.push_back(lang->substr(us + 1, 2));
  }
  languages.emplace_back("US");
  const fs::path root = fs::path(prefs::resourceRoot()) / "qz";
  // The directory outranks the version: an unversioned file for the session's language wins over a
  // versioned one under US.
  for (const std::string& l : languages)
    for (const std::string& file : {std::string(name) + version + ".bmp", std::string(name) + ".bmp"}) {
      std::error_code ec;
      const fs::path p = root / l / file;
      // With the error code, a missing or unreadable directory counts as no file instead of
      // throwing.
      if (fs::is_regular_file(p, ec)) return p.string();
    }
  return std::nullopt;
}

QPoint picturePlace(QSize area, QSize picture) {
  // Each quotient truncated toward zero, as 16-bit coordinates.
  const auto x = static_cast<std::int16_t>((area.width() - picture.width()) / 2);
  // A 100 by 150 picture in a 200 by 300 area lands at (50, 50); one 10 taller than its area
  // starts at -3.
  const auto y = static_cast<std::int16_t>((area.height() - picture.height()) / 3);
  return {x, y};
}

void reservePictureRoom(ui::UiContext& ui, QWidget* area, std::string_view name) {
  if (!area) return;
  const std::optional<std::string> path = wizardPicturePath(ui, name);
  if (!path) return;
  const QSize size = QImageReader(QString::fromStdString(*path), "BMP").size();
  // Only ever grows the minimum, so reserving for several pictures in turn leaves room for the
  // largest in each direction.
  if (size.isValid()) area->setMinimumSize(area->minimumSize().expandedTo(size));
}

WizardPicture::WizardPicture() = default;
WizardPicture::~WizardPicture() { release(); }

void WizardPicture::release() {
  if (area_ && painter_) area_->removeEventFilter(painter_.get());
  // The repaint is only scheduled here and runs after the image is cleared, which removes the old
  // picture from the screen.
  if (area_) area_->update();
  painter_.reset();
  image_ = QImage();
  area_ = nullptr;
}

bool WizardPicture::show(ui::UiContext& ui, QWidget* area, std::string_view name) {
  const std::optional<std::string> path = area ? wizardPicturePath(ui, name) : std::nullopt;
  // The previous page's picture goes first, also when this page has none.
  release();
  if (!area) return true;
  area_ = area;
  painter_ = std::make_unique<Painter>(*this);
  area->installEventFilter(painter_.get());
  area->update();
  if (!path) return true;
  QImage loaded(QString::fromStdString(*path), "BMP");
  if (loaded.isNull()) return false;
  image_ = std::move(loaded);
  area->setMinimumSize(area->minimumSize().expandedTo(image_.size()));
  area->update();
  return true;
}

}  // namespace dialogs
