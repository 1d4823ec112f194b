#pragma once
// The host's standard import/export form: the frame that import and export screens share.
//
//   lblCodTela      the screen code, over the top of the menu strip
//   grbDadosRel     the data group box (left); its hidden images Image1 (import) and Image2
//                   (export) hold the pictures of the command button
//   panMenu         the menu strip (right): panBotoes with the command button sbtImportExport,
//                   and at its bottom panHelp with the help button sbtHelp
//   panProgresso    the progress panel along the bottom edge, with pgbProgresso
//   msgPadrao       the message table (not a widget)
//
// The frame is laid out by hand, in pixels designed at 96 dpi: the progress panel keeps its
// height at the bottom and the menu strip its width at the right; the data group box and the
// menu strip take whatever height the form gains.
//
// Forms are made with CreateForm, which places the form in the host (an MDI child of the main
// form's MDI area) and then runs FormCreate. Destroying the form runs FormDestroy once; a
// derived form whose FormDestroy does work of its own calls destroyForm() first thing in its
// destructor, while its members still exist.

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "host/widgets/buttonflat.h"

class QFrame;
class QGroupBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;

namespace imq::widgets {

class IMQ_EXPORT TfrmPadrImportExport : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMenuWidth = 55;       // panMenu
  static constexpr int kProgressHeight = 39;  // panProgresso
  static constexpr int kHelpHeight = 23;      // panHelp, at the bottom of panMenu

  TfrmPadrImportExport();
  ~TfrmPadrImportExport() override;

  // Creates a form of class Form the way the host's application object does: constructs it,
  // places it in the host (mainForm may be null: the form is then a window of its own) and
  // runs FormCreate. A failure destroys what was made and passes on.
  template <typename Form>
  static Form* CreateForm(QWidget* mainForm) {
    Form* form = new Form();
    adoptCreated(form, mainForm);
    return form;
  }

  // The MDI sub-window the form lives in, or null when it is a window of its own.
  QMdiSubWindow* HostWindow() const;
  // The window that shows the form: the MDI sub-window or the form itself.
  QWidget* FrameWindow();

  // The client area, without the window's frame.
  int ClientHeight() const { return height(); }
  int ClientWidth() const { return width(); }
  void SetClientSize(int width, int height);
  void SetClientHeight(int height) { SetClientSize(width(), height); }

  // Shows the form with its window in the normal state (a minimized or maximized one is
  // restored) and makes it the active one.
  void ShowNormal();

  // The screen code shown in lblCodTela, in code page 1252.
  void SetScreenCode(std::string_view code);
  std::string ScreenCode() const;
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  // Shows the record the screen keeps of its runs (the recent imports or exports) in a window
  // of its own; false when it keeps none. The host's menu reaches it here.
  virtual bool ShowHistory() { return false; }

  // The frame's components (owned by the form).
  QLabel* lblCodTela;
  QGroupBox* grbDadosRel;
  QLabel* Image1;
  QLabel* Image2;
  QFrame* panMenu;
  QFrame* panHelp;
  TButtonFlat* sbtHelp;
  QFrame* panBotoes;
  TButtonFlat* sbtImportExport;
  QFrame* panProgresso;
  QProgressBar* pgbProgresso;
  TMessages msgPadrao;

 protected:
  // Creation and destruction handlers; a derived form's handlers call these first.
  virtual void FormCreate();
  virtual void FormDestroy();
  // The command button and the help button.
  virtual void sbtImportExportClick() {}
  virtual void sbtHelpClick();

  // Runs FormDestroy if FormCreate ran and it has not run yet; a failure is shown.
  void destroyForm();

  void resizeEvent(QResizeEvent* event) override;

 private:
  static void adoptCreated(TfrmPadrImportExport* form, QWidget* mainForm);
  void placeInHost(QWidget* mainForm);
  void layoutFrame();

  bool formCreated_ = false;
  bool formDestroyed_ = false;
};

// The MDI area of the host's main form (its central widget, or the first one inside), or null.
IMQ_EXPORT QMdiArea* findMdiArea(QWidget* mainForm);

}  // namespace imq::widgets
