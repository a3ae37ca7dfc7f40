// Windows open at a size that shows their content, inside the screen (ctest
// gives the tests a 1600x1000 screen, screen.json): the
// main window's whole title, the program-unit editor's 9-line unit, the
// interpreter window's panes. A window its user sized keeps its size.
// Windows open apart: beside one another where the screen has room, else
// never at another window's corner.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "units/qzppu.h"

#include <Qsci/qsciscintilla.h>

#include <QScreen>

#include "windows_fixture.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

struct Sizes : Windows {
  // The window lies inside the screen's free area.
  static void expectInside(QWidget* w) {
    const QRect avail = w->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(w->frameGeometry().topLeft()) && w->width() <= avail.width() &&
                w->height() <= avail.height())
        << w->windowTitle().toStdString() << " at " << w->x() << "," << w->y() << " " << w->width() << "x"
        << w->height() << " on " << avail.width() << "x" << avail.height();
  }
};

TEST_F(Sizes, WindowsShowTheirContentInsideTheScreen) {
  ASSERT_TRUE(main->show());
  QApplication::processEvents();
  QWidget* m = widget(main->window());
  EXPECT_GE(m->width(), QFontMetrics(QApplication::font()).horizontalAdvance(m->windowTitle()) + 100) << m->width();
  expectInside(m);
  QWidget* i = widget(win->window());
  expectInside(i);
  auto* source = qobject_cast<QsciScintilla*>(session->widget(win->sourcePane().view()));
  ASSERT_TRUE(source);
  EXPECT_GE(source->SendScintilla(QsciScintilla::SCI_LINESONSCREEN), 9) << source->height();
  EXPECT_GE(commandView()->height(), 9 * commandView()->fontMetrics().lineSpacing()) << commandView()->height();

  type({"PROCEDURE nine IS", "  a NUMBER;", "BEGIN", "  a := 1;", "  a := 2;", "  a := 3;", "  a := 4;",
        "  NULL;", "END;"});
  qz::qzppu* unit = qz::qzppufind(ui->env(), *host->cx, "NINE", qz::kQzppuAnyKind);
  ASSERT_TRUE(unit) << pane();
  ui::ProgramUnitEditor* e = ui::openProgramUnitEditor(*ui, *unit);
  ASSERT_TRUE(e) << ui->errorAlertText();
  QApplication::processEvents();
  auto* text = qobject_cast<QsciScintilla*>(session->widget(e->editorView()));
  ASSERT_TRUE(text);
  ASSERT_GE(text->lines(), 9);
  EXPECT_GE(text->SendScintilla(QsciScintilla::SCI_LINESONSCREEN), text->lines()) << text->height();
  expectInside(widget(e->window()));

  // Sized by its user, hidden and shown again: the size stays.
  m->resize(420, 380);
  main->hide();
  ASSERT_TRUE(main->show());
  QApplication::processEvents();
  EXPECT_EQ(m->size(), QSize(420, 380));
}

TEST_F(Sizes, WindowsOpenApart) {
  // The interpreter window is open (the fixture shows it); the main window
  // opens beside it, not over it.
  ASSERT_TRUE(main->show());
  QApplication::processEvents();
  QWidget* i = widget(win->window());
  QWidget* m = widget(main->window());
  EXPECT_FALSE(i->frameGeometry().intersects(m->frameGeometry()))
      << i->x() << "," << i->y() << " " << i->width() << "x" << i->height() << " and " << m->x() << "," << m->y();
  expectInside(m);
  // Two editors where no room is left beside them: each at a corner of
  // its own.
  type({"PROCEDURE one IS BEGIN NULL; END;", "PROCEDURE two IS BEGIN NULL; END;"});
  std::vector<QPoint> corners{i->pos(), m->pos()};
  for (const char* name : {"ONE", "TWO"}) {
    qz::qzppu* unit = qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuAnyKind);
    ASSERT_TRUE(unit) << pane();
    ui::ProgramUnitEditor* e = ui::openProgramUnitEditor(*ui, *unit);
    ASSERT_TRUE(e) << ui->errorAlertText();
    QApplication::processEvents();
    QWidget* ew = widget(e->window());
    expectInside(ew);
    for (QPoint c : corners) EXPECT_NE(ew->pos(), c) << name;
    corners.push_back(ew->pos());
  }
}

}  // namespace
