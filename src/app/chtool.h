// CHTool: the look and feel every window shares: constant translucency, moving a window by
// dragging its body, and minimising it.
#pragma once

#include <Qt>
#include <functional>

class QWidget;

namespace CHTool {

// Makes the window translucent with a constant alpha (0 invisible .. 255 opaque, clamped to a
// byte); the window stays fully usable.
void SetWindowAlpha(QWidget* window, int alpha);

// Starts a system move of the window when button is the left button; any other button does
// nothing. The window is the top-level window of the given widget.
void BeginWindowDrag(QWidget* widget, Qt::MouseButton button);

// Tests cannot press a real title bar offscreen: they see the start of each move through this
// hook instead (the real move is not started while a hook is set). Returns the previous hook.
using DragHook = std::function<void(QWidget* window)>;
DragHook SetDragHookForTesting(DragHook hook);

}  // namespace CHTool
