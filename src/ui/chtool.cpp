/*
 * Turns a press into a window move in two steps. BeginWindowDrag arms one shared event filter on
 * the application with the window and the press point; the filter then follows the mouse and
 * either calls StartMove or disarms. StartMove gives the window to the hook when one is set,
 * otherwise to the window system.
 */
#include "ui/chtool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace CHTool {
namespace {
DragHook& Hook() {
  static DragHook hook;
  return hook;
}
}  // namespace

void SetWindowAlpha(QWidget* window, int alpha) {
  if (!window) return;
  const int byte = std::clamp(alpha, 0, 255);
  window->window()->setWindowOpacity(byte / 255.0);
}

namespace {

void StartMove(QWidget* window) {
  if (Hook()) {
    Hook()(window);
    return;
  }
  // Without a native window there is no handle yet, and nothing moves.
  if (QWindow* handle = window->windowHandle()) handle->startSystemMove();
}

// The press that may become a move: it watches the application's mouse events until the
// pointer has gone far enough, the button is released or another press comes.
class PendingMove : public QObject {
 public:
  static PendingMove& Get() {
    static PendingMove pending;
    return pending;
  }

  void Arm(QWidget* window, QPoint origin) {
    window_ = window;
    origin_ = origin;
    // Arming again replaces only the window and the origin; the filter is already installed.
    if (!armed_ && qApp) qApp->installEventFilter(this);
    armed_ = true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The left button is up although no release was seen here: the press is over.
        if (!(move->buttons() & Qt::LeftButton)) {
          Disarm();
          break;
        }
        const QPoint travelled = move->globalPosition().toPoint() - origin_;
        if (travelled.manhattanLength() < QApplication::startDragDistance()) break;
        // Copied because Disarm clears window_; a window destroyed since the press reads as null
        // here.
        const QPointer<QWidget> window = window_;
        Disarm();
        if (window) StartMove(window);
        break;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        Disarm();
        break;
      default:
        break;
    }
    // The base returns false, so the watched object still gets the event.
    return QObject::eventFilter(watched, event);
  }

 private:
  void Disarm() {
    if (armed_ && qApp) qApp->removeEventFilter(this);
    armed_ = false;
    window_ = nullptr;
  }

  QPointer<QWidget> window_;
  QPoint origin_;
  bool armed_ = false;
};

}  // namespace

void BeginWindowDrag(QWidget* widget, Qt::MouseButton button, QPoint pressedAt) {
  if (!widget || button != Qt::LeftButton) return;
  PendingMove::Get().Arm(widget->window(), pressedAt);
}

DragHook SetDragHookForTesting(DragHook hook) {
  DragHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace CHTool
