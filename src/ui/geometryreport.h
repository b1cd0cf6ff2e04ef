// Where the controls of the program's windows are on the screen, printed for the end-to-end
// tests, which drive the real program with the mouse: a test clicks a control where the program
// put it, whatever the size of the window, the fonts or the style. Printed on stderr only when
// the environment variable GMSCRIBE_REPORT_GEOMETRY is set (to anything): the windows look and
// behave the same either way.
//
// One report per window, each time the window has been shown, moved, resized or laid out anew
// (once it has settled), every line starting with "gmscribe-geometry" and the report's number:
//   gmscribe-geometry <n> window <window> <x> <y> <width> <height> <system window id>
//   gmscribe-geometry <n> control <window> <control> <x> <y> <width> <height> <min width>
//       <min height> <row height> <holder>
//   gmscribe-geometry <n> end <window>
// Places are global (screen) pixels of the client area; the id is the window system's (an X
// window id), 0 when there is none; the window and control are objectNames;
// a control is every visible descendant with an objectName of its own; its smallest size is
// what it needs to show its text; the row height is that of a list's first row (of the rows to
// come for an empty list, 0 for other controls); the holder is the nearest named ancestor ("-" for the window).
#pragma once

#include <QString>

class QWidget;

namespace gm {

inline constexpr char kGeometryReportVariable[] = "GMSCRIBE_REPORT_GEOMETRY";

// Starts the reports for every window of the program when the variable is set. Calling it
// again changes nothing.
void ReportGeometryWhenAsked();

// The lines of one report on window, numbered serial, each ending in a line break.
QString GeometryReport(const QWidget* window, int serial);

}  // namespace gm
