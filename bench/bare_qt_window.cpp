// A bare frameless Qt 6 window: how soon any Qt program can show itself.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w(nullptr, Qt::FramelessWindowHint);
  w.resize(400, 300);
  w.show();
  return app.exec();
}
