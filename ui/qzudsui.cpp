// The debugger-UI session's toolkit side: its signal is the toolkit's signal.
#include "ui/qzudsui.h"

#include "toolkit/signal.h"

namespace ui {

namespace {

class ToolkitSignal final : public qz::qzudssignal {
 public:
  explicit ToolkitSignal(std::function<void()> handler) : signal_(std::move(handler)) {}
  void raise() override { signal_.raise(); }
  void reset() override { signal_.reset(); }

 private:
  toolkit::Signal signal_;
};

}  // namespace

std::unique_ptr<qz::qzudssignal> qzudsmakesignal(std::function<void()> handler) {
  return std::make_unique<ToolkitSignal>(std::move(handler));
}

}  // namespace ui
