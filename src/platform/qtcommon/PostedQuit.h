// The application object's quit on Qt's loop: posted behind everything
// already posted, retrieved by whichever loop runs then (the message loop,
// or a nested one: an interactive move, an error box), and counted until the
// message loop takes it.
#pragma once
#include <memory>

class QObject;

namespace qtcommon {

class PostedQuit {
 public:
  // Needs Qt's application object, and goes before it.
  PostedQuit();
  ~PostedQuit();
  PostedQuit(const PostedQuit&) = delete;
  PostedQuit& operator=(const PostedQuit&) = delete;

  void Post();
  // True once for each quit retrieved.
  bool Take();

 private:
  int retrieved_ = 0;
  std::unique_ptr<QObject> sink_;  // counts into retrieved_
};

}  // namespace qtcommon
