/*
 * Turns changes in the program's windows into text reports on stderr. One event filter on the
 * application sees the widgets' events, maps each relevant one to its window and queues that
 * window; a timer then has the whole queue reported in one go. The report's text is built from the
 * live widgets by a free function that keeps no state, so it can also be called without the
 * filter.
 */
#include "ui/geometryreport.h"

#include "ui/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QListView>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace gm {

namespace {

// Climbs from the parent and stops at the window, so a control with no named holder in between
// gives "-". Names starting with "qt_" are skipped because Qt gives them to its own inner widgets.
QString NamedHolder(const QWidget* control, const QWidget* window) {
  for (const QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) return p->objectName();
  }
  return QStringLiteral("-");
}

bool Reported(const QWidget* w) {
  return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// Watches every window; a report is printed once the events of a change have all been handled,
// so that a resize is reported with the layout it leads to.
class GeometryReporter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::LayoutRequest:
        break;
      default:
        return false;
    }
    // The application's filter also gets events of objects that are no widgets, such as QWindow,
    // for which the cast below would be wrong.
    if (!watched->isWidgetType()) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    // Menus and tooltips come and go with the pointer; they are no window a test clicks in.
    if (!window || !Reported(window) || window->windowType() == Qt::Popup ||
        window->windowType() == Qt::ToolTip) {
      return false;
    }
    // A window is queued once however many events it gets. Only the first entry starts the timer:
    // the 30 ms run from that change, and windows queued meanwhile share the same flush.
    if (!pending_.contains(window)) {
      pending_.append(window);
      if (pending_.size() == 1) QTimer::singleShot(30, this, [this] { flush(); });
    }
    return false;
  }

 private:
  void flush() {
    // The queue is emptied first, so that a change arriving from here on starts a timer of its
    // own.
    const QList<QPointer<QWidget>> windows = std::exchange(pending_, {});
    for (const QPointer<QWidget>& window : windows) {
      // The QPointer is null when the window was deleted while it waited.
      if (!window || !window->isVisible()) continue;
      const QByteArray lines = GeometryReport(window, ++serial_).toUtf8();
      std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
    }
    std::fflush(stderr);
  }

  QList<QPointer<QWidget>> pending_;
  // Counts over all windows together; a window skipped in flush uses up no number.
  int serial_ = 0;
};

}  // namespace

QString GeometryReport(const QWidget* window, int serial) {
  const QString head = QStringLiteral("gmscribe-geometry %1 ").arg(serial);
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  QString out = head + QStringLiteral("window %1 %2 %3 %4 %5 %6\n")
                           .arg(window->objectName())
                           .arg(origin.x())
                           .arg(origin.y())
                           .arg(window->width())
                           .arg(window->height())
                           .arg(quint64(window->internalWinId()));
  const QList<QWidget*> controls = window->findChildren<QWidget*>();
  for (const QWidget* c : controls) {
    // findChildren also goes down into dialogs parented to this window; they are windows of their
    // own.
    if (!Reported(c) || !c->isVisible() || c->window() != window) continue;
    const QPoint at = c->mapToGlobal(QPoint(0, 0));
    // A widget without a hint gives -1 x -1, which becomes 0 x 0.
    const QSize needs = c->minimumSizeHint().expandedTo(QSize(0, 0));
    int row = 0;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(c)) {
      // A list is filled without anything moving, so its rows may come after the report: an
      // empty list gives the height its rows will have.
      if (view->model() && view->model()->rowCount() > 0) {
        row = view->visualRect(view->model()->index(0, 0)).height();
      } else if (const auto* list = qobject_cast<const QListView*>(c)) {
        row = HeightForRows(list, 1) - 2 * list->frameWidth();
      }
    }
    out += head + QStringLiteral("control %1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                      .arg(window->objectName(), c->objectName())
                      .arg(at.x())
                      .arg(at.y())
                      .arg(c->width())
                      .arg(c->height())
                      .arg(needs.width())
                      .arg(needs.height())
                      .arg(row)
                      .arg(NamedHolder(c, window));
  }
  return out + head + QStringLiteral("end %1\n").arg(window->objectName());
}

void ReportGeometryWhenAsked() {
  static bool started = false;
  // Without an application object nothing is marked as started, so a later call can still succeed.
  if (started || !qEnvironmentVariableIsSet(kGeometryReportVariable) || !qApp) return;
  started = true;
  qApp->installEventFilter(new GeometryReporter(qApp));
}

}  // namespace gm
