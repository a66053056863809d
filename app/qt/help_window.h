// The one help window: HTML pages from the data root's help folder, with working links,
// and the page on using help that the program carries itself.
#pragma once

#include <QWidget>
#include <filesystem>

class QTextBrowser;

namespace wavorin::qt {

// The topic index that "Search for Help On..." opens (help context 10000).
inline constexpr const char* kHelpContents = "index.html";
inline constexpr int kSearchContext = 10000;
const char* HelpPageOfContext(int context);

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  HelpWindow();
  void ShowPage(const std::filesystem::path& page);
  void ShowHelpOnHelp();
  // Shows the window in front with the keyboard, so its keys work without a click.
  void Present();
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace wavorin::qt
