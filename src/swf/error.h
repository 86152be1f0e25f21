// The one exception type the SWF reader throws: a message that says where the file went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace swf {

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace swf
