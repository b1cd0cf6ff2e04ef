// CHTool: the look and feel every window shares: constant translucency, moving a window by
// dragging its body, and minimising it.
#pragma once

#include <QPoint>
#include <Qt>
#include <functional>

class QWidget;

namespace CHTool {

// Makes the window translucent with a constant alpha (0 invisible .. 255 opaque, clamped to a
// byte); the window stays fully usable.
void SetWindowAlpha(QWidget* window, int alpha);

// Called on a press at pressedAt (global): when button is the left button, a system move of the
// widget's window starts once the pointer has travelled the platform's drag distance with the
// button still held; a release first ends it unstarted. Moving at once would let the window
// manager take the pointer, so that the second click of a double-click never arrived. Any
// other button does nothing.
void BeginWindowDrag(QWidget* widget, Qt::MouseButton button, QPoint pressedAt);

// Tests cannot press a real title bar offscreen: they see each move that would start through
// this hook instead (the real move is not started while a hook is set). Returns the previous
// hook.
using DragHook = std::function<void(QWidget* window)>;
DragHook SetDragHookForTesting(DragHook hook);

}  // namespace CHTool
