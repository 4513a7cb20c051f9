// Authentication schemes: an authenticator held by a request (or by the
// proxy settings) gives the value of its Authorization (Proxy-Authorization)
// line and, step by step, tells the client whether a challenged request may
// be repeated. Schemes are found by name in a process-wide registry, where
// "Basic" is registered from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/header_list.h"
#include "http/net_exceptions.h"

namespace http {

// What a scheme wants after its next step.
enum class TNetAuthWhatsNext { wnAskTheProgram, wnDoRequest, wnFail };

class TNetAuthentication;

// A scheme's class as the registry knows it: its name and how to make one.
struct TNetAuthenticationClassInfo {
    std::string ClassName;
    std::function<std::unique_ptr<TNetAuthentication>()> Create;
};
using TNetAuthenticationClass = const TNetAuthenticationClassInfo*;

class TNetAuthentication {
public:
    TNetAuthentication();
    virtual ~TNetAuthentication() = default;
    TNetAuthentication(const TNetAuthentication&) = delete;
    TNetAuthentication& operator=(const TNetAuthentication&) = delete;

    // The scheme's parameters: the credentials ("Username", "Password") and
    // whatever the scheme reads from a challenge.
    TNetHeaderList Params{78};
    // The challenge lines the scheme answers, one per line.
    TNetHeaderList& AuthParams();

    std::int32_t CurrentStep() const { return currentStep_; }
    void SetCurrentStep(std::int32_t step) { currentStep_ = step; }

    // The credentials, exactly as given (parameter names ignore case).
    std::string Username() const;
    std::string Password() const;
    virtual void SetUsername(const std::string& value);
    virtual void SetPassword(const std::string& value);

    virtual TNetAuthWhatsNext Next() = 0;
    // The number of steps the scheme takes; a scheme at its last step is done.
    virtual std::int32_t Steps() { return 0; }
    virtual void Reset() {}
    // The value of the Authorization (or Proxy-Authorization) line.
    virtual std::string Authentication() = 0;
    // Whether the scheme needs the connection kept between its steps.
    virtual bool KeepAlive() = 0;

    // The first challenge line that begins with the scheme name (exact
    // case); empty when there is none.
    std::string ReadAuthInfo(const std::string& scheme) const;

private:
    std::unique_ptr<TNetHeaderList> authParams_;
    std::int32_t currentStep_ = 0;
};

// HTTP Basic: "Basic " and the base64 of user name ":" password.
class TNetBasicAuthentication : public TNetAuthentication {
public:
    static TNetAuthenticationClass Class();

    const std::string& Realm() const { return realm_; }

    TNetAuthWhatsNext Next() override;
    std::int32_t Steps() override { return 1; }
    void Reset() override { SetCurrentStep(0); }
    std::string Authentication() override;
    bool KeepAlive() override { return false; }

private:
    std::string realm_;
};

// A scheme name registered twice.
class ENetAlreadyRegisteredAuthenticationMethod : public ENetException {
public:
    using ENetException::ENetException;
};

// Registers a scheme by name (names ignore case); a name registered before
// raises ENetAlreadyRegisteredAuthenticationMethod.
void RegisterAuthenticationMethod(const std::string& methodName, TNetAuthenticationClass authClass);
void UnregisterAuthenticationMethod(const std::string& methodName);
// The class registered for the scheme name, or none.
TNetAuthenticationClass FindAuthClass(const std::string& methodName);

}  // namespace http
