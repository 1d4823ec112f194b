#pragma once
// What a front end is told of an import run as it goes: the status line, the progress bar, the
// period and the counts, the running state, and the moments it may let window messages through
// or repaint. It only listens: the run keeps its own figures (ImportEngine::result()) and never
// reads anything back. The screen writes these to its widgets, imq-import prints them, tests
// record them. Texts are code page 1252.
//
// A front end may hold status and progress back and write them at display rate; it shows what
// it was last told exactly when the run ends (running(false)) and before a dialog of the run.

#include <cstdint>
#include <string>

namespace imq::engine {

class IImportObserver {
 public:
  virtual ~IImportObserver() = default;

  // The status line (lblStatus).
  virtual void status(const std::string& text) = 0;
  // The progress bar (pgbProgresso): position quote lines done of max.
  virtual void progress(int position, int max) = 0;
  // The period label (lblResPeriodo): the earliest date and " a " once the server was cleared,
  // the whole period at the end of a run.
  virtual void period(const std::string& caption) = 0;
  // The counts (lblResTotImp, lblResRegAgrup), at the end of a run that completed or stopped.
  virtual void results(std::int32_t inserted, std::int32_t grouped) = 0;
  // true: the file passed its checks and the run starts: what a previous run showed is reset
  // (as a change of the path resets it) and the screen goes to its running state. false: the
  // run ended, completed, stopped or failed: the idle state, with the details button enabled
  // only when results came.
  virtual void running(bool running) = 0;
  // Lets pending window messages through, about once a millisecond and at every batch boundary:
  // where the screen's Stop button runs (ImportEngine::stop).
  virtual void pump() = 0;
  // Repaints the screen at once with what the run wrote so far.
  virtual void refresh() = 0;
  // true: before its clearing the run waits for another import to end (the status line says
  // for whom) and lets window messages through meanwhile; Stop ends the wait, with nothing
  // changed on the server. false: the wait is over, whether the run goes on or ends.
  virtual void waiting(bool waiting) { (void)waiting; }
  // A check refused the file the path names (not its period): the keyboard focus goes to the
  // path.
  virtual void pathRefused() = 0;
};

}  // namespace imq::engine
