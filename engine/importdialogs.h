#pragma once
// The questions an import run asks its front end, and its one message. The screen asks the user
// in modal dialogs; imq-import answers from its options and its stop signals; tests answer as
// they are told. Every question comes before anything is cleared on the server.

#include <string>

namespace imq::engine {

class IImportDialogs {
 public:
  virtual ~IImportDialogs() = default;

  // The file has no trailer line and may be incomplete: import it anyway? (default No)
  virtual bool importWithoutTrailer() = 0;
  // The server holds quotes up to storedUntil, after the file's last date fileUntil (both
  // DD/MM/AAAA); the clearing from the file's first date would delete them, and the file does
  // not bring them back: import anyway? (default No)
  virtual bool replaceLaterQuotes(const std::string& storedUntil, const std::string& fileUntil) = 0;
  // Another import holds the store, so the clearing was refused with nothing deleted: wait
  // until it has ended, then go on with the clearing? client, fileName and since (local time)
  // name it, each empty when the server did not say. Asked only when the run was not told to
  // wait (ImportOptions::leaseWait). Default No: the refusal ends the run.
  virtual bool waitForOtherImport(const std::string& client, const std::string& fileName,
                                  const std::string& since) {
    (void)client, (void)fileName, (void)since;
    return false;
  }
  // Stop asked for from outside the run's pumps (imq-import's stop signals): asked after every
  // pump and before the clearing. true there ends the run as Stop does; before the clearing the
  // store is left untouched.
  virtual bool stopRequested() = 0;
  // The run completed: the screen's information dialog "Imp_Done", closed before the results
  // are written.
  virtual void importDone() = 0;
};

}  // namespace imq::engine
