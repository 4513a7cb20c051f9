#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/streams.h"
#include "http/authentication.h"
#include "http/base64.h"
#include "http/http_client.h"
#include "http/net_exceptions.h"
#include "test_peers.h"

using namespace http;
using http_test::Actions;
using http_test::RaisedMessage;
using http_test::ScriptedServer;

namespace {

std::string Reply(const std::string& head, const std::string& body = "") {
    return head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Digest first: the client must pass over a scheme it does not know.
const std::string kChallenge = Reply(
    "HTTP/1.1 401 Unauthorized\r\n"
    "WWW-Authenticate: Digest realm=\"digest realm\", nonce=\"abc\"\r\n"
    "WWW-Authenticate: Basic realm=\"Vestaro Updates\"",
    "deny");
const std::string kGoodCredentials = "Basic dXNlcjpwYXNz";  // user:pass

// Answers the secret only to the right Basic credentials, else challenges.
ScriptedServer ProtectedServer() {
    return ScriptedServer({{"/secret", Actions().Match("Authorization", kGoodCredentials,
                                                       Actions().Send(Reply("HTTP/1.1 200 OK", "secret data")).Keep(),
                                                       Actions().Send(kChallenge).Keep())}});
}

void WithTimeouts(TNetHTTP& client) {
    client.SetReadTimeout(3000);
    client.SetConnectTimeout(3000);
}

// The value of the named line in a request head, or "(absent)".
std::string HeaderOf(const std::string& head, const std::string& name) {
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "(absent)";
    const auto start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

std::vector<std::string> AuthorizationLines(const ScriptedServer& server) {
    std::vector<std::string> lines;
    for (const auto& head : server.Requests()) lines.push_back(HeaderOf(head, "Authorization"));
    return lines;
}

// A scheme of two steps, for the registry and the bookkeeping after a disconnect.
class TokenAuthentication : public TNetAuthentication {
public:
    static TNetAuthenticationClass Class() {
        static const TNetAuthenticationClassInfo info{"TokenAuthentication",
                                                      [] { return std::make_unique<TokenAuthentication>(); }};
        return &info;
    }
    TNetAuthWhatsNext Next() override {
        SetCurrentStep(CurrentStep() + 1);
        return CurrentStep() <= Steps() ? TNetAuthWhatsNext::wnDoRequest : TNetAuthWhatsNext::wnFail;
    }
    std::int32_t Steps() override { return 2; }
    void Reset() override { SetCurrentStep(0); }
    std::string Authentication() override { return "Token " + std::to_string(CurrentStep()); }
    bool KeepAlive() override { return true; }
};

}  // namespace

TEST(Base64, EncodesGroupsWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(TNetEncoderMIME::EncodeString(bytes), text) << text;
        EXPECT_EQ(TNetDecoderMIME::DecodeString(text), bytes) << text;
    }
}

TEST(Base64, DecoderTakesEveryByteBackAndRefusesWhatIsNoBase64) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (std::size_t length = 250; length <= 256; ++length)
        EXPECT_EQ(TNetDecoderMIME::DecodeString(TNetEncoderMIME::EncodeString(all.substr(0, length))),
                  all.substr(0, length));
    EXPECT_EQ(TNetDecoderMIME::DecodeString("TW\r\nFu TWE="), "ManMa");
    EXPECT_EQ(TNetDecoderMIME::DecodeString("TWE"), "Ma");
    for (const char* bad : {"T", "TQ=", "T*==", "TQ==TQ==", "TQ===", "TWFu-"})
        EXPECT_EQ(RaisedMessage<ENetInvalidBase64>([&] { TNetDecoderMIME::DecodeString(bad); }),
                  "The text is not valid base64.")
            << bad;
}

TEST(BasicAuthentication, ReadsTheRealmAndStepsAsAsked) {
    TNetBasicAuthentication basic;
    basic.AuthParams().Add("Digest realm=\"digest realm\"");
    basic.AuthParams().Add("Basic realm=\"Vestaro Updates\", charset=\"UTF-8\"");
    EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::wnAskTheProgram);  // no user name yet
    EXPECT_EQ(basic.Realm(), "Vestaro Updates");
    EXPECT_EQ(basic.Params.Values("charset"), "\"UTF-8\"");
    basic.SetUsername("Aladdin");
    basic.SetPassword("open sesame");
    EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::wnDoRequest);
    EXPECT_EQ(basic.Authentication(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    basic.SetCurrentStep(1);
    EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::wnFail);
    basic.SetCurrentStep(2);
    EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::wnDoRequest);
    basic.Reset();
    EXPECT_EQ(basic.CurrentStep(), 0);
    EXPECT_EQ(basic.Steps(), 1);
    EXPECT_FALSE(basic.KeepAlive());

    // Credentials come back exactly as given, blanks and length included,
    // and a challenge cannot replace them.
    const std::string password = "  two  blanks, then a long tail " + std::string(120, 'x') + " ";
    basic.SetPassword(password);
    basic.AuthParams().Clear();
    basic.AuthParams().Add("Basic realm=plain, password=\"theirs\"");
    EXPECT_EQ(basic.Next(), TNetAuthWhatsNext::wnDoRequest);
    EXPECT_EQ(basic.Password(), password);
    EXPECT_EQ(basic.Realm(), "plain");
    EXPECT_EQ(TNetDecoderMIME::DecodeString(basic.Authentication().substr(6)), "Aladdin:" + password);
}

TEST(AuthenticationRegistry, KnowsBasicAndRefusesASecondRegistration) {
    EXPECT_EQ(FindAuthClass("BASIC"), TNetBasicAuthentication::Class());
    EXPECT_EQ(FindAuthClass("Digest"), nullptr);
    EXPECT_EQ(RaisedMessage<ENetAlreadyRegisteredAuthenticationMethod>(
                  [] { RegisterAuthenticationMethod("basic", TokenAuthentication::Class()); }),
              "This authentication method is already registered with class name TNetBasicAuthentication.");
    RegisterAuthenticationMethod("Token", TokenAuthentication::Class());
    EXPECT_EQ(FindAuthClass("token"), TokenAuthentication::Class());
    UnregisterAuthenticationMethod("Token");
    EXPECT_EQ(FindAuthClass("Token"), nullptr);
}

TEST(ServerAuthorization, WithoutCredentialsOrHandlerTheStepFailsAtOnce) {
    struct Case {
        const char* name;
        std::string username, password;
    };
    // A password without a user name makes Basic ask the program, and there
    // is no handler to ask.
    const Case cases[] = {{"no credentials", "", ""}, {"password only", "", "pass"}, {"blank password", "user", "  "}};
    for (const auto& c : cases) {
        ScriptedServer server = ProtectedServer();
        TNetHTTP client;
        WithTimeouts(client);
        client.HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
        client.Request().Username = c.username;
        client.Request().Password = c.password;
        base::TStringStream body;
        client.Retrieve(server.Url("/secret"), &body, {401});
        EXPECT_EQ(client.StatusCode(), 401) << c.name;
        EXPECT_EQ(client.AuthRetries, 1) << c.name;
        EXPECT_EQ(body.DataString(), "") << c.name;
        EXPECT_EQ(client.Request().Authenticator, nullptr) << c.name;
        try {
            client.Retrieve(server.Url("/secret"), &body, {});
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const ENetHTTPProtocolException& e) {
            EXPECT_EQ(e.Message(), "HTTP/1.1 401 Unauthorized") << c.name;
            EXPECT_EQ(e.BodyText, "deny") << c.name;
        }
        // Nothing was made up to send: neither request carried credentials.
        EXPECT_EQ(AuthorizationLines(server), (std::vector<std::string>{"(absent)", "(absent)"})) << c.name;
    }
}

TEST(ServerAuthorization, InProcessRepeatCarriesTheBasicValue) {
    ScriptedServer server = ProtectedServer();
    TNetHTTP client;
    WithTimeouts(client);
    client.HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
    client.Request().Username = "user";
    client.Request().Password = "pass";
    base::TStringStream body;
    client.Retrieve(server.Url("/secret"), &body, {});
    EXPECT_EQ(body.DataString(), "secret data");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.AuthRetries, 1);
    EXPECT_EQ(AuthorizationLines(server), (std::vector<std::string>{"(absent)", kGoodCredentials}));
    // Basic was chosen over the Digest challenge before it; the realm lost its quotes.
    const auto* basic = dynamic_cast<const TNetBasicAuthentication*>(client.Request().Authenticator.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->Realm(), "Vestaro Updates");
    // The repeat is no redirect: the pass counter is back at 0, the
    // connection was kept, and the scheme stays for the next call.
    client.Retrieve(server.Url("/secret"), &body, {});
    EXPECT_EQ(AuthorizationLines(server).back(), kGoodCredentials);
    const auto peers = server.RequestPeers();
    EXPECT_EQ(peers.front(), peers.back());
}

TEST(ServerAuthorization, WithoutInProcessAuthTheChallengeBodyIsTheResultAndTheNextCallSendsTheLine) {
    ScriptedServer server = ProtectedServer();
    TNetHTTP client;
    WithTimeouts(client);
    client.Request().Username = "user";
    client.Request().Password = "pass";
    base::TStringStream body;
    client.Retrieve(server.Url("/secret"), &body, {});
    EXPECT_EQ(client.StatusCode(), 401);
    EXPECT_EQ(body.DataString(), "deny");
    EXPECT_EQ(server.Requests().size(), 1u);
    client.Retrieve(server.Url("/secret"), &body, {});
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(body.DataString(), "denysecret data");
    EXPECT_EQ(AuthorizationLines(server), (std::vector<std::string>{"(absent)", kGoodCredentials}));
}

TEST(ServerAuthorization, WrongCredentialsEndAfterMaxAuthRetries) {
    ScriptedServer server = ProtectedServer();
    TNetHTTP client;
    WithTimeouts(client);
    client.HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
    client.Request().Username = "user";
    client.Request().Password = "wrong";
    base::TStringStream body;
    EXPECT_EQ(RaisedMessage<ENetHTTPProtocolException>([&] { client.Retrieve(server.Url("/secret"), &body, {}); }),
              "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(client.AuthRetries, 3);
    const std::string wrong = "Basic dXNlcjp3cm9uZw==";
    EXPECT_EQ(AuthorizationLines(server), (std::vector<std::string>{"(absent)", wrong, wrong, wrong}));
    // The scheme that got nowhere is gone; the counters start again with the next call.
    EXPECT_EQ(client.Request().Authenticator, nullptr);
    client.Request().Password = "pass";
    client.Retrieve(server.Url("/secret"), &body, {});
    EXPECT_EQ(body.DataString(), "secret data");
    EXPECT_EQ(client.AuthRetries, 1);
}

TEST(ServerAuthorization, HandlerChoosesSchemeAndGivesCredentials) {
    struct Case {
        const char* name;
        bool handled;
        bool givesCredentials;
        int expectedStatus;
        int expectedAsks;
    };
    // A handler that answers without giving a user name is asked again, but
    // not forever: it gets MaxAuthRetries turns per step.
    const Case cases[] = {{"gives credentials", true, true, 200, 1},
                          {"declines", false, false, 401, 1},
                          {"answers empty-handed", true, false, 401, 3}};
    for (const auto& c : cases) {
        ScriptedServer server = ProtectedServer();
        TNetHTTP client;
        WithTimeouts(client);
        client.HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
        std::vector<std::string> offered;
        client.OnSelectAuthorization = [&](TNetComponent* sender, TNetAuthenticationClass& chosen,
                                           const TNetHeaderList& challenges) {
            EXPECT_EQ(sender, &client);
            EXPECT_EQ(chosen, TNetBasicAuthentication::Class());
            offered = challenges.Lines();
        };
        int asks = 0;
        client.OnAuthorization = [&](TNetComponent*, TNetAuthentication& authentication, bool& handled) {
            ++asks;
            EXPECT_FALSE(handled);
            if (auto* basic = dynamic_cast<TNetBasicAuthentication*>(&authentication)) {
                EXPECT_EQ(basic->Realm(), "Vestaro Updates");
            }
            if (c.givesCredentials) {
                authentication.SetUsername("user");
                authentication.SetPassword("pass");
            }
            handled = c.handled;
        };
        base::TStringStream body;
        client.Retrieve(server.Url("/secret"), &body, {401});
        EXPECT_EQ(client.StatusCode(), c.expectedStatus) << c.name;
        EXPECT_EQ(asks, c.expectedAsks) << c.name;
        EXPECT_EQ(offered, (std::vector<std::string>{"Digest realm=\"digest realm\", nonce=\"abc\"",
                                                     "Basic realm=\"Vestaro Updates\""}))
            << c.name;
        if (c.expectedStatus == 200) {
            // The program's answer became the request's credentials.
            EXPECT_EQ(client.Request().Username, "user");
            EXPECT_EQ(client.Request().Password, "pass");
            EXPECT_TRUE(client.Request().BasicAuthentication);
            EXPECT_EQ(body.DataString(), "secret data");
        }
    }
}

TEST(ServerAuthorization, PreemptiveCredentialsGoWithTheFirstRequest) {
    ScriptedServer server = ProtectedServer();
    TNetHTTP client;
    WithTimeouts(client);
    client.Request().BasicAuthentication = true;
    client.Request().Username = "user";
    client.Request().Password = "pass";
    base::TStringStream body;
    client.Retrieve(server.Url("/secret"), &body, {});
    EXPECT_EQ(body.DataString(), "secret data");
    EXPECT_EQ(AuthorizationLines(server), (std::vector<std::string>{kGoodCredentials}));
    EXPECT_EQ(client.AuthRetries, 0);
}

TEST(ServerAuthorization, RegisteredSchemeIsChosenAndFinishedSchemesGoWithTheConnection) {
    RegisterAuthenticationMethod("Token", TokenAuthentication::Class());
    struct Unregister {
        ~Unregister() { UnregisterAuthenticationMethod("Token"); }
    } unregister;
    ScriptedServer server(
        {{"/t", Actions().Match("Authorization", "Token 1", Actions().Send(Reply("HTTP/1.1 200 OK", "in")).Keep(),
                                Actions().Send(Reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Token x", "no")).Keep())},
         {"/open", Actions().Send(Reply("HTTP/1.1 200 OK", "open")).Keep()}});
    TNetHTTP client;
    WithTimeouts(client);
    client.HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
    // A scheme of its own may go on without a password when a handler is set.
    client.OnAuthorization = [](TNetComponent*, TNetAuthentication&, bool&) {};
    base::TStringStream body;
    client.Retrieve(server.Url("/t"), &body, {});
    EXPECT_EQ(body.DataString(), "in");
    EXPECT_EQ(AuthorizationLines(server), (std::vector<std::string>{"(absent)", "Token 1"}));

    // After a disconnect a scheme at its last step is freed; the proxy's is reset.
    client.Request().Authenticator->SetCurrentStep(2);
    client.ProxyParams.Authenticator = TokenAuthentication::Class()->Create();
    client.ProxyParams.Authenticator->SetCurrentStep(2);
    auto basic = TNetBasicAuthentication::Class()->Create();
    ASSERT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_EQ(client.Request().Authenticator, nullptr);
    ASSERT_NE(client.ProxyParams.Authenticator, nullptr);
    EXPECT_EQ(client.ProxyParams.Authenticator->CurrentStep(), 0);
    // Basic never reaches its last step: it stays and goes with every request.
    client.Request().Authenticator = std::move(basic);
    client.Request().Authenticator->SetUsername("user");
    client.Request().Authenticator->SetPassword("pass");
    client.ProxyParams.Authenticator.reset();
    client.Retrieve(server.Url("/open"), &body, {});
    client.Disconnect();
    ASSERT_NE(client.Request().Authenticator, nullptr);
    EXPECT_EQ(AuthorizationLines(server).back(), kGoodCredentials);
}

TEST(ProxyAuthorization, TinyproxyRequiringBasicCredentials) {
    ScriptedServer server({{"*", Actions().Send(Reply("HTTP/1.1 202 Accepted", "package"))}});
    http_test::Tinyproxy proxy("proxyuser", "proxypass");
    const auto newClient = [&] {
        auto client = std::make_unique<TNetHTTP>();
        WithTimeouts(*client);
        client->ProxyParams.SetProxyServer("127.0.0.1");
        client->ProxyParams.SetProxyPort(proxy.Port());
        return client;
    };
    {
        // No credentials and no handler: the 407 goes to the accepted-codes check.
        auto client = newClient();
        try {
            client->Retrieve(server.Url("/a"), nullptr, {});
            ADD_FAILURE() << "nothing raised";
        } catch (const ENetHTTPProtocolException& e) {
            EXPECT_EQ(e.StatusCode, 407);
        }
        EXPECT_EQ(client->AuthProxyRetries, 1);
        EXPECT_EQ(client->ProxyParams.Authenticator, nullptr);
    }
    EXPECT_EQ(server.Requests().size(), 0u);
    {
        // Credentials given up front pass the proxy with the first request.
        auto client = newClient();
        client->ProxyParams.BasicAuthentication = true;
        client->ProxyParams.ProxyUsername = "proxyuser";
        client->ProxyParams.ProxyPassword = "proxypass";
        base::TStringStream body;
        client->Retrieve(server.Url("/b"), &body, {202});
        EXPECT_EQ(body.DataString(), "package");
        EXPECT_EQ(client->AuthProxyRetries, 0);
    }
    {
        // Asked for by the handler, they go with the repeated request.
        auto client = newClient();
        client->HTTPOptions.Include(TNetHTTPOption::hoInProcessAuth);
        int asks = 0;
        client->OnProxyAuthorization = [&](TNetComponent*, TNetAuthentication& authentication, bool& handled) {
            ++asks;
            authentication.SetUsername("proxyuser");
            authentication.SetPassword("proxypass");
            handled = true;
        };
        base::TStringStream body;
        client->Retrieve(server.Url("/c"), &body, {});
        EXPECT_EQ(body.DataString(), "package");
        EXPECT_EQ(asks, 1);
        EXPECT_EQ(client->AuthProxyRetries, 1);
        EXPECT_TRUE(client->ProxyParams.BasicAuthentication);
        EXPECT_EQ(client->ProxyParams.ProxyUsername, "proxyuser");
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(ProxyAuthorization, RefusedProxyPasswordIsForgotten) {
    // The test server plays the proxy (tinyproxy answers wrong credentials
    // with a 401 of its own).
    const std::string refusal =
        Reply("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"", "who?");
    ScriptedServer proxy({{"http://origin.test/a",
                           Actions().Match("Proxy-Authorization", "Basic cHJveHl1c2VyOnByb3h5cGFzcw==",
                                           Actions().Send(Reply("HTTP/1.1 200 OK", "via proxy")).Keep(),
                                           Actions().Send(refusal).Keep())}});
    TNetHTTP client;
    WithTimeouts(client);
    client.ProxyParams.SetProxyServer("127.0.0.1");
    client.ProxyParams.SetProxyPort(proxy.Port());
    client.ProxyParams.BasicAuthentication = true;
    client.ProxyParams.ProxyUsername = "proxyuser";
    client.ProxyParams.ProxyPassword = "wrong";
    base::TStringStream body;
    client.Retrieve("http://origin.test/a", &body, {407});
    EXPECT_EQ(client.StatusCode(), 407);
    EXPECT_EQ(client.AuthProxyRetries, 1);
    EXPECT_EQ(client.ProxyParams.ProxyPassword, "");
    EXPECT_EQ(body.DataString(), "");
    client.ProxyParams.ProxyPassword = "proxypass";
    client.Retrieve("http://origin.test/a", &body, {});
    EXPECT_EQ(body.DataString(), "via proxy");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(HeaderOf(requests[0], "Proxy-Authorization"), "Basic cHJveHl1c2VyOndyb25n");
}
