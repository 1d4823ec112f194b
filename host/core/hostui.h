#pragma once
// The host's screen cursor, busy animation and message pump, reached through functions so that
// plain C++ (the change posting, the import run) can use them without Qt Widgets. The host's GUI
// library installs the real implementation; until then (and in tests that install their own)
// calls go to a recorder that only remembers the state.

#include "base/errors.h"

class QWidget;

namespace imq {

enum class TCursor { crDefault, crHourGlass };

// Kinds of the busy animation. The change posting uses saProcessing (1).
enum class TShowAvi : int { saNone = 0, saProcessing = 1, saSearching = 2, saCopying = 3 };

class IHostUi {
 public:
  virtual ~IHostUi() = default;
  virtual void setCursor(TCursor cursor) = 0;
  // Starts the animation over form and returns while it goes on; a second start replaces it.
  virtual void activeShowAvi(QWidget* form, TShowAvi kind) = 0;
  // Stops the animation; without one running nothing happens.
  virtual void deactiveShowAvi() = 0;
  virtual void processMessages() = 0;
  virtual QWidget* mainForm() = 0;
};

IMQ_EXPORT void SetScreenCursor(TCursor cursor);
IMQ_EXPORT TCursor ScreenCursor();
IMQ_EXPORT void ActiveShowAvi(QWidget* form, TShowAvi kind);
IMQ_EXPORT void DeactiveShowAvi();
IMQ_EXPORT bool ShowAviActive();
IMQ_EXPORT void ProcessMessages();
IMQ_EXPORT QWidget* ApplicationMainForm();

// Installs the implementation and returns the previous one (null for the built-in recorder).
// Does not take ownership.
IMQ_EXPORT IHostUi* setHostUi(IHostUi* ui);

}  // namespace imq
