#pragma once
// What the import engine needs of its front end. The screen implements it over its widgets,
// imq-import over the console; tests implement it over plain values. Texts are code page
// 1252 bytes.
//
// Status and progress writes may be held back and written to the widgets at display rate;
// flush() writes what is held at once (the run calls it at the end, before a dialog and when
// it stops), so what the screen shows at rest is exact.

#include <string>

namespace imq::engine {

class IImportView {
 public:
  virtual ~IImportView() = default;

  virtual std::string pathText() const = 0;  // text of edtArquivo
  // The path to open, as the file system spells it (the name as the user typed or chose it).
  // Empty when the name has no such spelling; the path check then reports "Arq_Err".
  virtual std::string fileSystemPath() const { return pathText(); }
  virtual void focusPath() = 0;  // keyboard focus to edtArquivo

  // The file has no trailer line: import it anyway? Asked before anything is cleared; false
  // ends the command there.
  virtual bool confirmMissingTrailer() { return false; }

  virtual void setStatus(const std::string& text) = 0;  // lblStatus
  virtual std::string status() const = 0;
  virtual void setProgressMax(int max) = 0;  // pgbProgresso
  virtual void setProgressPosition(int position) = 0;
  virtual int progressPosition() const = 0;
  virtual int progressMax() const = 0;

  virtual std::string periodCaption() const = 0;  // lblResPeriodo
  virtual void setPeriodCaption(const std::string& text) = 0;
  virtual void setTotImpCaption(const std::string& text) = 0;    // lblResTotImp
  virtual void setRegAgrupCaption(const std::string& text) = 0;  // lblResRegAgrup
  virtual void setDetailsEnabled(bool enabled) = 0;              // btfDetalhes

  // CompState: true idle, false running.
  virtual void compState(bool idle) = 0;
  // The reset of a path change (edtArquivoChange with the edit as sender).
  virtual void pathChanged() = 0;
  // Lets pending window messages through; screen handlers (Stop) may run inside. The engine
  // calls it when about a millisecond has passed since the last call, and at batch boundaries.
  virtual void processMessages() = 0;
  // Repaints the screen at once.
  virtual void refresh() = 0;
  // Writes held-back status and progress to the widgets.
  virtual void flush() = 0;
};

}  // namespace imq::engine
