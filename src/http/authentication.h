// The seam for authentication schemes: a request or proxy record may hold
// an authenticator that gives the value of its Authorization line.
#pragma once

#include <string>

namespace http {

class TNetAuthentication {
public:
    virtual ~TNetAuthentication() = default;
    // The value of the Authorization (or Proxy-Authorization) line.
    virtual std::string Authentication() = 0;
};

}  // namespace http
