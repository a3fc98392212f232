#pragma once

#include <stdexcept>
#include <string>

namespace calvane {

// Raised by every decoder of stored or received data when the input does not have the expected form.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace calvane
