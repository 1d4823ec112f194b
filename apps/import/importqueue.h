#pragma once
// The files one import run takes one after the other (importQueue in importtool.h): the
// command line's, or the days a catch-up fetches as it goes. The run asks for the next file only
// once the one before it was imported, and asks no more after a file that fails, so a queue may
// fetch each file when it is asked for and no later file is had before an earlier one is in.

#include <string>
#include <vector>

namespace imq::engine {
struct ImportResult;
}
namespace imq::serverlink {
class IRdmImpBovespa;
}

namespace imq::import {

// What became of one file the queue gave.
struct QueuedFileDone {
  const std::string& file;
  int code;                            // its exit status (kExitOk: imported)
  const engine::ImportResult& result;  // the engine's (outcome None: it ended before a run)
  std::string error;                   // the failure as the run said it (UTF-8); empty: none
  std::string errorCode;               // its stable code (jsonoutput.h); empty: none
  double seconds;                      // how long its import took
};

class ImportQueue {
 public:
  virtual ~ImportQueue() = default;
  // Once, before the first next(), with the server the files go to.
  virtual void begin(serverlink::IRdmImpBovespa& server) { (void)server; }
  // The next file, as the file system spells it. false: none left, or the queue stopped on a
  // file it could not give (status() says why).
  virtual bool next(std::string& file) = 0;
  virtual void done(const QueuedFileDone& file) { (void)file; }
  // The queue's own exit status: 0, or why it stopped.
  virtual int status() const { return 0; }
  // What was not given when the run ended: the names the run lists as not imported.
  virtual std::vector<std::string> rest() const = 0;
};

}  // namespace imq::import
