// WAVORIN: the splash, then the main window; the command line names a configuration.
#include <QApplication>
#include <chrono>

#include "app/core/command_line.h"
#include "app/core/data_root.h"
#include "app/qt/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("WAVORIN");
  // Our windows end the program through the closing order, not by being the last one.
  app.setQuitOnLastWindowClosed(false);
  wavorin::qt::ProgramOptions options;
  options.dataRoot = wavorin::DataRoot();
  options.commandLine = wavorin::JoinArguments(argc, argv);
  wavorin::qt::Program program(std::move(options));
  program.Start(std::chrono::milliseconds(1500));
  return app.exec();
}
