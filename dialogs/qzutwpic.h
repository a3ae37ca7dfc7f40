// The object type wizard's page pictures: bitmap files found beside the
// program's other resource files, drawn in a page's picture area centred
// across and a third of the free height from the top.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui { class UiContext; }

namespace dialogs {

// The bitmap file of a picture name: in the resource directory of the
// session's language, then of US, "<name><major><minor>.bmp" before
// "<name>.bmp"; nothing when there is none.
std::optional<std::string> wizardPicturePath(ui::UiContext& ui, std::string_view name);
// Where a picture of that size sits in an area of that size (a picture
// larger than its area overlaps both sides).
QPoint picturePlace(QSize area, QSize picture);

// Makes the area at least as large as the named picture.
void reservePictureRoom(ui::UiContext& ui, QWidget* area, std::string_view name);

// The current page's picture; a new page's replaces it.
class WizardPicture {
 public:
  WizardPicture();
  ~WizardPicture();
  WizardPicture(const WizardPicture&) = delete;
  WizardPicture& operator=(const WizardPicture&) = delete;
  // Shows the named bitmap in the area (none: the area paints nothing).
  // False when the file was found but is no image it can load.
  bool show(ui::UiContext& ui, QWidget* area, std::string_view name);
  void release();
  const QImage& image() const { return image_; }
  QWidget* area() const { return area_; }

 private:
  QImage image_;
  QPointer<QWidget> area_;
  std::unique_ptr<QObject> painter_;
};

}  // namespace dialogs
