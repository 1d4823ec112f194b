#pragma once
// The host's exception handler. Every handler bound to a Qt signal runs through runGuarded:
// what it lets through is shown once, as an error dialog with its text, and the event loop goes
// on. No exception unwinds one of Qt's frames.

#include <QObject>
#include <functional>
#include <string_view>
#include <utility>

#include "base/errors.h"

namespace imq::widgets {

// Shows the text of a failure that reached the host (code page 1252) through the message
// dialog service.
IMQ_EXPORT void HandleException(std::string_view text);

// Runs fn; a std::exception (imq::Exception among them) or anything else it throws is handed
// to HandleException. Returns true when fn returned normally.
IMQ_EXPORT bool runGuarded(const std::function<void()>& fn) noexcept;

// Connects signal of sender to fn, run through runGuarded in the thread of context. fn takes
// no arguments: the handlers of the host's screens do not look at what the signal carries.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, QObject* context, Fn fn) {
  return QObject::connect(
      sender, signal, context,
      [handler = std::function<void()>(std::move(fn))] { runGuarded(handler); });
}

template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Fn fn) {
  return connectHandler(sender, signal, sender, std::move(fn));
}

}  // namespace imq::widgets
