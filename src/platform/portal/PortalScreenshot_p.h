#pragma once
// The portal's answer arrives as a D-Bus signal, which Qt hands only to a
// slot.
#include <QObject>
#include <QVariantMap>

namespace qg::portal {

class ResponseWaiter : public QObject {
  Q_OBJECT
 public:
  bool answered = false;
  uint code = 2;
  QVariantMap results;
 public slots:
  void Response(uint code, const QVariantMap& results);
 signals:
  void Done();
};

}  // namespace qg::portal
