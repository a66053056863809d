// The help window.
#include "app/qt/help_window.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/qt/placement.h"

namespace wavorin::qt {
namespace {

// Help contexts the program asks for, and their pages.
struct ContextPage {
  int context;
  const char* page;
};
constexpr ContextPage kContextPages[] = {{kSearchContext, "topics.html"}};

constexpr const char* kHelpOnHelp = R"(<html><head><title>How to use Help</title></head><body>
<h1>How to use Help</h1>
<p>The help pages open in this window. Underlined words are links: click one to go to
the page it names. The Backspace key, or Alt+Left, goes back to the page before;
Alt+Right goes forward again.</p>
<p><b>Getting Started</b> in the Help menu opens the first page, with what the program does
and how to begin. <b>Search for Help On...</b> opens the index of topics, from which every
page can be reached.</p>
<p>The pages are HTML files in the <code>help</code> folder of the program's data folder
(the folder named by WAVORIN_HOME, or the program's own folder). Any web browser can
show them too.</p>
<p>Close this window when you are done; it opens again on the next help request.</p>
</body></html>)";

}  // namespace

// A linear search of kContextPages; a context with no entry, such as 0, gives kHelpContents.
const char* HelpPageOfContext(int context) {
  for (const ContextPage& c : kContextPages) {
    if (c.context == context) return c.page;
  }
  return kHelpContents;
}

HelpWindow::HelpWindow() {
  setObjectName("helpWindow");
  setWindowTitle("WAVORIN Help");
  browser_ = new QTextBrowser;
  browser_->setObjectName("helpBrowser");
  // Clicked links load in this browser and go into its history.
  browser_->setOpenLinks(true);
  auto* layout = new QVBoxLayout(this);
  // With no margins, the browser fills the whole window.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  // Backspace goes back, as the page on using help says; the browser itself only knows
  // Alt+Left.
  auto* back = new QShortcut(QKeySequence(Qt::Key_Backspace), this);
  connect(back, &QShortcut::activated, browser_, &QTextBrowser::backward);
  // An explicit size marks the window as resized, so placement keeps 640 by 520 rather than
  // fitting the window to its contents.
  resize(640, 520);
  PlaceCentred(*this);
}

void HelpWindow::ShowPage(const std::filesystem::path& page) {
  // A local-file URL gives the browser a base, so relative links in the page resolve against its
  // folder.
  browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

void HelpWindow::Present() {
  show();
  raise();
  activateWindow();
}

void HelpWindow::ShowHelpOnHelp() {
  // The history is cleared first, so Back cannot leave the built-in page for a page viewed before
  // it.
  browser_->clearHistory();
  // The page is set as HTML text rather than loaded from a file, so it shows even without the help
  // folder.
  browser_->setHtml(kHelpOnHelp);
}

}  // namespace wavorin::qt
