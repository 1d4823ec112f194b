/*
 * Checks the layout and the life cycle of the import/export base form through a small subclass.
 * The subclass counts its FormCreate and FormDestroy calls in a global journal, which can still be
 * read after the form is deleted. The fixture resets that journal before each test. Some tests
 * create the form directly and compare its geometry; the others go through CreateForm, with a main
 * window holding an MDI area or with no host.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <stdexcept>

#include "host/widgets/padrimportexport.h"
#include "host/widgets/tests/qtprint.h"

using imq::widgets::TfrmPadrImportExport;

namespace {

struct Journal {
  int created = 0;
  int destroyed = 0;
  // Taken inside FormCreate, since looking at the form afterwards couldn't tell whether the
  // sub-window was there in time.
  bool hostedAtCreate = false;
  bool failCreate = false;
};
Journal journal;

class TestForm : public TfrmPadrImportExport {
 public:
  // Called here while the object is still a TestForm. From the base class destructor, a virtual
  // call would no longer reach the FormDestroy below and the journal would miss it.
  ~TestForm() override { destroyForm(); }

 protected:
  void FormCreate() override {
    TfrmPadrImportExport::FormCreate();
    ++journal.created;
    journal.hostedAtCreate = HostWindow() != nullptr;
    // Thrown after the count and the base class's work, so the failure comes from a form that is
    // already set up and hosted.
    if (journal.failCreate) throw std::runtime_error("creation failed");
  }
  void FormDestroy() override {
    TfrmPadrImportExport::FormDestroy();
    ++journal.destroyed;
  }
};

QRect boundsOf(QWidget& form, const char* name) {
  auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
  // A missing widget yields a null rectangle, which differs from the expected bounds and so fails
  // the comparison instead of crashing.
  return w ? w->geometry() : QRect();
}

struct Host {
  Host() {
    window.setCentralWidget(area);
    window.resize(1000, 700);
    window.show();
  }
  QMainWindow window;
  // The member initializer runs before the constructor body, so the area exists when
  // setCentralWidget hands it to the window, which then owns it.
  QMdiArea* area = new QMdiArea;
};

class BaseForm : public ::testing::Test {
 protected:
  void SetUp() override { journal = Journal(); }
};

TEST_F(BaseForm, FrameAtTheDesignedSize) {
  TestForm form;
  EXPECT_EQ(form.size(), QSize(382, 115));
  struct Row {
    const char* name;
    QRect bounds;
  };
  // The parts fill the form exactly: 327 + 55 = 382 across and 76 + 39 = 115 down.
  const Row rows[] = {
      {"grbDadosRel", QRect(0, 0, 327, 76)},
      {"panMenu", QRect(327, 0, 55, 76)},
      {"panProgresso", QRect(0, 76, 382, 39)},
      {"lblCodTela", QRect(328, 3, 52, 13)},
  };
  for (const Row& row : rows) EXPECT_EQ(boundsOf(form, row.name), row.bounds) << row.name;
  EXPECT_EQ(form.panHelp->y(), 53);
  EXPECT_EQ(form.sbtHelp->y(), 1);
  EXPECT_EQ(form.pgbProgresso->y(), 22);
  EXPECT_EQ(form.pgbProgresso->width(), 380);
  EXPECT_EQ(form.Image1->x(), 292);
  EXPECT_EQ(form.Image2->x(), 292);
  for (const char* name :
       {"Image1", "Image2", "panBotoes", "sbtImportExport", "sbtHelp", "pgbProgresso", "panHelp"})
    EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(BaseForm, TheDataBoxAndTheMenuTakeTheAddedHeight) {
  TestForm form;
  // The form grows by 180 - 115 = 65, so the upper boxes go from 76 to 141 high and panHelp moves
  // from 53 to 118. The progress panel keeps its 39 and moves down.
  form.SetClientSize(382, 180);
  EXPECT_EQ(boundsOf(form, "grbDadosRel"), QRect(0, 0, 327, 141));
  EXPECT_EQ(boundsOf(form, "panMenu"), QRect(327, 0, 55, 141));
  EXPECT_EQ(boundsOf(form, "panProgresso"), QRect(0, 141, 382, 39));
  EXPECT_EQ(form.panHelp->y(), 118);  // still at the bottom of the menu strip
  form.SetClientSize(382, 115);
  EXPECT_EQ(boundsOf(form, "panProgresso"), QRect(0, 76, 382, 39));
}

TEST_F(BaseForm, CreateFormPlacesTheFormInAnMdiSubWindowBeforeFormCreate) {
  Host host;
  TestForm* form = TfrmPadrImportExport::CreateForm<TestForm>(&host.window);
  EXPECT_EQ(journal.created, 1);
  EXPECT_TRUE(journal.hostedAtCreate);
  QMdiSubWindow* sub = form->HostWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->mdiArea(), host.area);
  EXPECT_TRUE(sub->testAttribute(Qt::WA_DeleteOnClose));
  form->ShowNormal();
  // Layout and resize events of the sub-window may still be queued, so they are run before the
  // size is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->size(), QSize(382, 115));
  form->SetClientHeight(180);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->size(), QSize(382, 180));
  // The form is a child of the sub-window and goes with it, which has to run FormDestroy exactly
  // once.
  delete sub;
  EXPECT_EQ(journal.destroyed, 1);
}

TEST_F(BaseForm, AFailingFormCreatePassesOnAndLeavesNoWindow) {
  Host host;
  journal.failCreate = true;
  EXPECT_THROW(TfrmPadrImportExport::CreateForm<TestForm>(&host.window), std::runtime_error);
  EXPECT_TRUE(host.area->subWindowList().isEmpty());
  // The half-created form still gets its FormDestroy, once, before the exception reaches the
  // caller.
  EXPECT_EQ(journal.destroyed, 1);
}

TEST_F(BaseForm, WithoutAHostTheFormIsAWindowOfItsOwn) {
  TestForm* form = TfrmPadrImportExport::CreateForm<TestForm>(nullptr);
  EXPECT_EQ(form->HostWindow(), nullptr);
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->FrameWindow(), form);
  // With no sub-window to own it, the form is deleted by the test itself.
  delete form;
  EXPECT_EQ(journal.destroyed, 1);
}

TEST_F(BaseForm, ShowNormalRestoresAMinimizedSubWindow) {
  Host host;
  TestForm* form = TfrmPadrImportExport::CreateForm<TestForm>(&host.window);
  form->ShowNormal();
  form->HostWindow()->showMinimized();
  QCoreApplication::processEvents();
  // Without this check the test could pass on a window that was never minimized.
  ASSERT_TRUE(form->HostWindow()->isMinimized());
  form->ShowNormal();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->HostWindow()->isMinimized());
  EXPECT_EQ(form->size(), QSize(382, 115));
  EXPECT_EQ(host.area->activeSubWindow(), form->HostWindow());
}

}  // namespace
