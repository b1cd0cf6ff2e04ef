// The result of an operation that can fail: ok, or a message for the user.
// Errors travel as values; nothing in this program throws.
#pragma once

#include <QString>

namespace gm {

class Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status Error(const QString& message) { return Status(message, true); }

  bool ok() const { return !failed_; }
  // A sentence for a message box; names the file and the system's reason where there is one.
  const QString& message() const { return message_; }

 private:
  Status(const QString& message, bool failed) : message_(message), failed_(failed) {}
  QString message_;
  bool failed_ = false;
};

}  // namespace gm
