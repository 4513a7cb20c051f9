/*
 * Implements the authenticator base, the Basic scheme and the name-to-class registry. Credentials
 * live as "Username" and "Password" lines in Params, read and written raw; challenge lines go into
 * a list made on first use. Basic's Next parses its challenge into Params, takes the realm without
 * quotes and chooses by CurrentStep whether to ask the program, repeat the request or fail. The
 * registry is a mutex-guarded vector searched without regard to case and holds Basic from the
 * start.
 */
#include "http/authentication.h"

#include <mutex>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "http/base64.h"

namespace http {
namespace {

// A parameter's text exactly as stored: after the name's ":" and the one
// blank of the separator, neither trimmed nor unfolded, so credentials with
// blanks at their ends or of any length come back unchanged.
std::string RawParam(const TNetHeaderList& params, const char* name) {
    const int index = params.IndexOfName(name);
    if (index < 0) return "";
    const std::string& line = params.Strings(index);
    std::string value = line.substr(line.find(':') + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    return value;
}

// An existing parameter is replaced at its index so the list order is kept; a new one is appended.
void SetRawParam(TNetHeaderList& params, const char* name, const std::string& value) {
    const int index = params.IndexOfName(name);
    std::string line = std::string(name) + params.NameValueSeparator + value;
    if (index < 0) {
        params.Add(std::move(line));
    } else {
        params.Delete(index);
        params.Insert(index, std::move(line));
    }
}

// Holds scheme names and classes in registration order; each public function takes lock before
// reading or changing the list.
struct Registry {
    std::mutex lock;
    std::vector<std::pair<std::string, TNetAuthenticationClass>> methods;

    Registry() { methods.emplace_back("Basic", TNetBasicAuthentication::Class()); }

    int IndexOf(const std::string& name) const {
        for (std::size_t i = 0; i < methods.size(); ++i)
            if (base::SameText(methods[i].first, name)) return static_cast<int>(i);
        return -1;
    }
};

Registry& AuthRegistry() {
    // The function-local static is built on first use, so Basic is registered before any lookup.
    static Registry registry;
    return registry;
}

}  // namespace

TNetAuthentication::TNetAuthentication() {
    Params.FoldLines = false;
    SetRawParam(Params, "Username", "");
    SetRawParam(Params, "Password", "");
}

TNetHeaderList& TNetAuthentication::AuthParams() {
    if (!authParams_) authParams_ = std::make_unique<TNetHeaderList>(78);
    return *authParams_;
}

std::string TNetAuthentication::Username() const { return RawParam(Params, "Username"); }

std::string TNetAuthentication::Password() const { return RawParam(Params, "Password"); }

void TNetAuthentication::SetUsername(const std::string& value) { SetRawParam(Params, "Username", value); }

void TNetAuthentication::SetPassword(const std::string& value) { SetRawParam(Params, "Password", value); }

std::string TNetAuthentication::ReadAuthInfo(const std::string& scheme) const {
    if (!authParams_) return "";
    for (const auto& line : authParams_->Lines())
        if (line.compare(0, scheme.size(), scheme) == 0) return line;
    return "";
}

TNetAuthenticationClass TNetBasicAuthentication::Class() {
    static const TNetAuthenticationClassInfo info{"TNetBasicAuthentication",
                                                  [] { return std::make_unique<TNetBasicAuthentication>(); }};
    return &info;
}

TNetAuthWhatsNext TNetBasicAuthentication::Next() {
    // 'Basic realm="x", charset="UTF-8"': every item after the scheme word
    // becomes a parameter.
    std::string rest = ReadAuthInfo("Basic");
    // Everything after the first blank is the parameter list; a challenge of the bare word leaves
    // nothing to parse.
    const auto space = rest.find(' ');
    rest = space == std::string::npos ? std::string() : base::TrimLeft(rest.substr(space + 1));
    while (!rest.empty()) {
        // Items split only at a comma followed by a blank: "a=1,b=2" stays one item, with name "a"
        // and value "1,b=2".
        const auto comma = rest.find(", ");
        std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 2);
        const auto equals = item.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = item.substr(0, equals);
        // A challenge never replaces the credentials the program gave.
        if (base::SameText(name, "Username") || base::SameText(name, "Password")) continue;
        Params.SetValues(name, item.substr(equals + 1));
    }
    const std::string realm = Params.Values("realm");
    // The realm is sent quoted; an unquoted one is taken as it stands.
    const bool quoted = realm.size() >= 2 && realm.front() == '"' && realm.back() == '"';
    // For realm="x" the stored value keeps its quotes and realm_ becomes x; a value of a single
    // quote mark is kept as it is.
    realm_ = quoted ? realm.substr(1, realm.size() - 2) : realm;

    // At step 0 the program is asked only when no user name is set, otherwise the request is
    // repeated with the credentials. Step 1, Basic's last since Steps() is 1, gives wnFail, and
    // any other step repeats the request.
    switch (CurrentStep()) {
    case 0: return Username().empty() ? TNetAuthWhatsNext::wnAskTheProgram : TNetAuthWhatsNext::wnDoRequest;
    case 1: return TNetAuthWhatsNext::wnFail;
    default: return TNetAuthWhatsNext::wnDoRequest;
    }
}

std::string TNetBasicAuthentication::Authentication() {
    // For user "u" and password "p" this is "Basic " followed by the base64 of "u:p".
    return "Basic " + TNetEncoderMIME::EncodeString(Username() + ":" + Password());
}

void RegisterAuthenticationMethod(const std::string& methodName, TNetAuthenticationClass authClass) {
    Registry& registry = AuthRegistry();
    const std::lock_guard guard(registry.lock);
    // The lookup and the append below run under the same lock, so two concurrent registrations of
    // one name cannot both succeed.
    const int index = registry.IndexOf(methodName);
    if (index >= 0)
        throw ENetAlreadyRegisteredAuthenticationMethod(
            base::Format("This authentication method is already registered with class name %s.",
                         {registry.methods[static_cast<std::size_t>(index)].second->ClassName}));
    registry.methods.emplace_back(methodName, authClass);
}

void UnregisterAuthenticationMethod(const std::string& methodName) {
    Registry& registry = AuthRegistry();
    const std::lock_guard guard(registry.lock);
    const int index = registry.IndexOf(methodName);
    if (index >= 0) registry.methods.erase(registry.methods.begin() + index);
}

TNetAuthenticationClass FindAuthClass(const std::string& methodName) {
    Registry& registry = AuthRegistry();
    const std::lock_guard guard(registry.lock);
    const int index = registry.IndexOf(methodName);
    return index < 0 ? nullptr : registry.methods[static_cast<std::size_t>(index)].second;
}

}  // namespace http
