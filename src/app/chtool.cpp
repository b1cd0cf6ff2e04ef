/*
 * Fades and drags top-level windows; both calls accept any child widget and act on the window that
 * holds it.
 */
#include "app/chtool.h"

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
  // Alpha 51 gives an opacity of 0.2.
  window->window()->setWindowOpacity(byte / 255.0);
}

void BeginWindowDrag(QWidget* widget, Qt::MouseButton button) {
  if (!widget || button != Qt::LeftButton) return;
  QWidget* window = widget->window();
  if (Hook()) {
    Hook()(window);
    return;
  }
  // Before the native window exists, windowHandle() is null and nothing moves.
  if (QWindow* handle = window->windowHandle()) handle->startSystemMove();
}

DragHook SetDragHookForTesting(DragHook hook) {
  DragHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace CHTool
