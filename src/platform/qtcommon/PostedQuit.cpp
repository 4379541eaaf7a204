/*
 * Counts quits that come through Qt's event queue: Post queues an event for the sink, the sink
 * adds one when a loop delivers it, and Take uses one up.
 */
#include "PostedQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace qtcommon {

namespace {

const QEvent::Type kQuit = static_cast<QEvent::Type>(QEvent::User + 10);

// Receives the posted quit, after everything posted before it.
class Sink final : public QObject {
 public:
  explicit Sink(int& retrieved) : retrieved_(retrieved) {}
  bool event(QEvent* e) override {
    if (e->type() != kQuit) return QObject::event(e);
    ++retrieved_;
    return true;
  }

 private:
  int& retrieved_;
};

}  // namespace

PostedQuit::PostedQuit() : sink_(std::make_unique<Sink>(retrieved_)) {}

PostedQuit::~PostedQuit() = default;

// The queue owns the event and deletes it after delivery.
void PostedQuit::Post() { QCoreApplication::postEvent(sink_.get(), new QEvent(kQuit)); }

bool PostedQuit::Take() {
  if (retrieved_ == 0) return false;
  --retrieved_;
  return true;
}

}  // namespace qtcommon
