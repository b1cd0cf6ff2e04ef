// The result of an operation that can fail: ok, or a message for the user with a code that
// callers may act on (a name already taken is tried again with another, say). Errors travel as
// values; nothing in this program throws.
#pragma once

#include <QString>

namespace gm {

class Status {
 public:
  enum class Code { Ok, Failed, NotFound, Exists, Permission, NoSpace, Busy, Invalid, Io };

  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status Error(const QString& message, Code code = Code::Failed) {
    return Status(message, code == Code::Ok ? Code::Failed : code);
  }

  bool ok() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  // A sentence for a message box; names the file and the system's reason where there is one.
  const QString& message() const { return message_; }

 private:
  Status(const QString& message, Code code) : message_(message), code_(code) {}
  QString message_;
  Code code_ = Code::Ok;
};

}  // namespace gm
