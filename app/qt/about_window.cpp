// The About window.
#include "app/qt/about_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/placement.h"
#include "app/qt/program.h"

namespace wavorin::qt {

AboutWindow::AboutWindow() {
  setObjectName("frmAbout");
  setWindowTitle("About ");
  auto* name = new QLabel("WAVORIN");
  name->setObjectName("lblTitle");
  version_ = new QLabel(QString::fromStdString(AboutVersionText(kVersion)));
  version_->setObjectName("lblVersion");
  auto* ok = new QPushButton("OK");
  ok->setObjectName("cmdOK");
  // OK only hides the dialog; the dialog stays alive and can be shown again.
  connect(ok, &QPushButton::clicked, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  layout->addWidget(version_);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // Placed last, once the layout exists: the window has no explicit size, so placement fits it to
  // this layout and to its title before centring it.
  PlaceCentred(*this);
}

}  // namespace wavorin::qt
