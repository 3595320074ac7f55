// The one error a tool gets from finding, checking or loading a library.
#ifndef KT38IF_TOOLS_LOADER_LOAD_ERROR_H
#define KT38IF_TOOLS_LOADER_LOAD_ERROR_H

#include <stdexcept>

namespace kt38if::host {

// The message names the file and what is wrong with it.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kt38if::host

#endif
