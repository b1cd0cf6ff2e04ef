#include "ui/frame.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QScreen>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

#include "store/folderrules.h"
#include "ui/dialogs.h"
#include "os/env.h"

namespace gm {

QString OutOfMemoryMessage() {
  return QStringLiteral("内存不足，刚才的操作没有完成。文件只在完整写入后才会改变，没有写到一半的文件。");
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    try {
      Dialogs::Message(nullptr, OutOfMemoryMessage(), Icon::Critical);
    } catch (const std::bad_alloc&) {
      std::fputs("gmscribe: out of memory\n", stderr);
    }
    return false;
  }
}

QString StartFolder(const QStringList& arguments, const QString& argv0) {
  FolderFacts facts;
  facts.arguments = arguments;
  facts.programFolder = QDir::cleanPath(ProgramFolder(argv0));
  facts.programHasTables = HoldsAnyTable(ResolveAppDir(facts.programFolder));
  facts.currentFolder = QDir::currentPath();
  facts.currentHasTables = HoldsAnyTable(ResolveAppDir(facts.currentFolder));
  FolderChoice choice = ChooseDataFolder(facts);
  if (choice.kind == FolderChoice::Ask) {
    choice.folder = Dialogs::ChooseFolder(
        nullptr,
        QStringLiteral("请选择服务端的数据文件夹（放有itemset.txt、enemy.txt等表格的文件夹）"),
        facts.currentFolder);
    if (choice.folder.isEmpty()) return QString();
  }
  if (!Env::Default()->IsDir(choice.folder)) {
    const QString text =
        QStringLiteral("找不到文件夹“%1”，程序没有启动。\n用法：gmscribe [服务端的数据文件夹]")
            .arg(QDir::toNativeSeparators(choice.folder));
    std::fprintf(stderr, "gmscribe: %s\n", text.toLocal8Bit().constData());
    Dialogs::Message(nullptr, text, Icon::Critical);
    return QString();
  }
  return ResolveAppDir(choice.folder);
}

namespace {

// The top-left corner that brings the outer rectangle inside the area, as far as it fits.
QPoint Inside(const QRect& outer, const QRect& area) {
  return QPoint(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
}

// Watches a window placed by PlaceOnScreen until the window manager has put its frame round
// it, moves it inside the screen if the frame sticks out, and goes. A window manager that
// draws no frame never gives one: the watch then ends after a few events.
class KeepOnScreen : public QObject {
 public:
  explicit KeepOnScreen(QWidget* window) : QObject(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
    auto* window = static_cast<QWidget*>(watched);
    const QRect outer = window->frameGeometry();
    if (outer == window->geometry() && ++unframed_ < 10) return false;
    if (QScreen* screen = window->screen()) {
      const QPoint at = Inside(outer, screen->availableGeometry());
      if (at != outer.topLeft()) window->move(at);
    }
    window->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  int unframed_ = 0;
};

}  // namespace

QSize RoomyWindowSize(QSize smallest, QSize available) {
  const QSize roomy = (available * 3 / 4).boundedTo(QSize(1280, 960));
  return roomy.expandedTo(smallest);
}

void PlaceOnScreen(QWidget* window) {
  const QWidget* beside = QApplication::activeWindow();
  if (beside == window) beside = nullptr;
  QScreen* screen = beside ? beside->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame of a window not yet shown is unknown: the window manager gives it the same as
  // the window beside it.
  QMargins frame;
  if (beside && beside->isVisible()) {
    const QRect outer = beside->frameGeometry();
    const QRect inner = beside->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  const QSize room(area.width() - frame.left() - frame.right(),
                   area.height() - frame.top() - frame.bottom());
  const QSize size = window->size().boundedTo(room);
  if (size != window->size()) window->resize(size);
  const QSize outer(size.width() + frame.left() + frame.right(),
                    size.height() + frame.top() + frame.bottom());
  const QPoint wanted = beside ? beside->frameGeometry().topLeft() + QPoint(40, 40) : area.topLeft();
  const QPoint at = Inside(QRect(wanted, outer), area);
  window->move(at);  // a top-level window's position is that of its frame
  // Window managers differ in how they apply a position asked for before the window has its
  // frame (openbox adds the frame once more); the frame it ends up with is checked once known.
  window->installEventFilter(new KeepOnScreen(window));
}

void UseChineseLocale() {
  // Qt's file dialogs write sizes ("3 bytes") and dates in the system locale, which Qt takes
  // from the environment once, the first time it is asked for. It is asked here under zh_CN,
  // and the environment is put back at once: the C library, which QApplication sets up from
  // it, and anything started from here keep the user's own settings.
  static const char* const kVariables[] = {"LC_ALL",         "LC_NUMERIC", "LC_TIME",
                                           "LC_MONETARY",    "LC_MESSAGES", "LC_MEASUREMENT",
                                           "LC_COLLATE",     "LANG",        "LANGUAGE"};
  std::vector<std::optional<QByteArray>> saved;
  for (const char* name : kVariables) {
    saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                    : std::nullopt);
    qunsetenv(name);
  }
  qputenv("LANG", "zh_CN.UTF-8");
  // The languages are read apart from the rest, on their first use.
  (void)QLocale::system().uiLanguages();
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) {
      qputenv(kVariables[i], *saved[i]);
    } else {
      qunsetenv(kVariables[i]);
    }
  }
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}

namespace {

// The words of Qt's file dialogs that its Chinese translation lacks. Installed before Qt's
// translation, so that it is asked only where that one has no answer.
class MissingQtWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText) return QString();
    if (qstrcmp(sourceText, "Folder") == 0) return QStringLiteral("文件夹");
    if (qstrcmp(sourceText, "Drive") == 0) return QStringLiteral("驱动器");
    if (qstrcmp(sourceText, "Shortcut") == 0) return QStringLiteral("快捷方式");
    return QString();
  }
};

}  // namespace

bool UseChineseTexts(QCoreApplication& app) {
  QCoreApplication::installTranslator(new MissingQtWords(&app));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QString NoChineseFontText() {
#ifdef Q_OS_WIN
  // Every Windows 10 and 11 has 微软雅黑 and 新宋体 unless they were taken out: the optional
  // feature brings them back.
  return QStringLiteral(
      "没有找到能显示简体中文的字体，程序里的中文会显示成方框。\n"
      "请在“设置 > 应用 > 可选功能 > 添加可选功能”里添加“中文(简体)补充字体”。\n"
      "\n"
      "No font for Simplified Chinese is installed: the program's Chinese texts show as boxes.\n"
      "Add the optional feature \"Chinese (Simplified) Supplemental Fonts\" in\n"
      "Settings > Apps > Optional features > Add a feature.");
#else
  return QStringLiteral(
      "没有找到能显示简体中文的字体，程序里的中文会显示成方框。\n"
      "请安装字体软件包 fonts-noto-cjk（或 fonts-wqy-microhei、fonts-wqy-zenhei），例如：\n"
      "\n"
      "No font for Simplified Chinese is installed: the program's Chinese texts show as boxes.\n"
      "Install the package fonts-noto-cjk (or fonts-wqy-microhei, fonts-wqy-zenhei), e.g.:\n"
      "\n"
      "sudo apt install fonts-noto-cjk");
#endif
}

QStringList InterfaceFontFamilies() {
#ifdef Q_OS_WIN
  // Qt takes the system's message font, Segoe UI on a Windows that is not Chinese, whose
  // Chinese then comes glyph by glyph from whatever font has it. 微软雅黑 is on every Windows
  // since Vista and was drawn for the screen; the older ones follow for a Windows without it.
  return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("SimSun")};
#else
  // The desktop's own font, with fontconfig's fallback for the Chinese.
  return {};
#endif
}

void UseChineseFonts(QApplication& app) {
  const QStringList families = InterfaceFontFamilies();
  if (families.isEmpty()) return;
  QFont font = app.font();
  font.setFamilies(families);
  QApplication::setFont(font);
}

bool CheckChineseFont() {
  if (!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) return true;
  // It goes to the terminal as well, whose font may have the characters.
  const QString text = NoChineseFontText();
  std::fprintf(stderr, "gmscribe: %s\n", text.toLocal8Bit().constData());
  Dialogs::Message(nullptr, text, Icon::Exclamation);
  return false;
}

namespace {
bool g_exitConfirmed = false;
}  // namespace

void MarkUnsaved(QWidget* window, const QString& title, bool unsaved) {
  window->setWindowTitle(unsaved ? title + QStringLiteral(" *") : title);
}

bool ExitConfirmed() { return g_exitConfirmed; }

bool ConfirmDiscard(QWidget* parent, const QStringList& unsaved, bool exiting) {
  if (unsaved.isEmpty() || g_exitConfirmed) return true;
  const QString what = unsaved.join(QStringLiteral("、"));
  const QString text =
      exiting ? QStringLiteral("%1还没有保存，退出后这些改动就没有了。仍要退出吗？").arg(what)
              : QStringLiteral("%1还没有保存，关闭后这些改动就没有了。仍要关闭吗？").arg(what);
  return Dialogs::Confirm(parent, text);
}

bool MayClose(QWidget* window, const UnsavedWork& work) {
  const QString what = work.unsavedWork();
  return ConfirmDiscard(window, what.isEmpty() ? QStringList() : QStringList{what}, false);
}

void EndProgram() {
  // Whatever was unsaved has been asked about already: the windows close without asking again.
  g_exitConfirmed = true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isWindow()) w->close();
  }
  g_exitConfirmed = false;
  QCoreApplication::exit(0);
}

}  // namespace gm
