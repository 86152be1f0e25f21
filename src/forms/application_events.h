// The application-events component: a hook that sees every message the application's loop
// takes from the queue, before it is translated and dispatched.
#pragma once

#include <windows.h>

#include <functional>

#include "forms/classes.h"

namespace vcl {

class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* owner);
  ~TApplicationEvents() override;

  // Setting `handled` to true keeps the loop from dispatching the message; every hook still
  // sees it.
  std::function<void(MSG& msg, bool& handled)> OnMessage;
};

}  // namespace vcl
