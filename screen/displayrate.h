#pragma once
// Paces widget writes that come faster than a screen can show them: due() is true when the
// last write is at least one display frame old (or there was none).

#include <QElapsedTimer>

namespace imq::screen {

class DisplayRate {
 public:
  static constexpr qint64 kFrameMs = 16;  // about 60 writes a second

  bool due() const { return !sinceWrite_.isValid() || sinceWrite_.elapsed() >= kFrameMs; }
  void written() { sinceWrite_.start(); }

 private:
  QElapsedTimer sinceWrite_;
};

}  // namespace imq::screen
