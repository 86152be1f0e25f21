/*
 * Keeps the application's hook list in step with hook lifetimes: the constructor appends, the
 * destructor removes, so hooks run in creation order.
 */
#include "forms/application_events.h"

#include <algorithm>

#include "forms/application.h"

namespace vcl {

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
  if (Application) Application->events_.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  if (Application) {
    auto& list = Application->events_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

}  // namespace vcl
