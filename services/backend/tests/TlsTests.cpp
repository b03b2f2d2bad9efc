// HTTPS: with a certificate and key the services speak TLS only, clients that check the
// certificate against it get in, and a listener reachable from the network without TLS is flagged.
#include "BackendFixture.h"
#include "TestCertificate.h"

#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

namespace bm::services::testing {
namespace {

// Runs the backend with real certificates and checks who can connect, which key settings stop it
// from starting, and when it logs a warning. UseTls writes a fresh pair and points the settings at
// it, so it has to run before the backend is built. SignInOver then makes the same sign-in request
// through whichever client a test has set up.
class TlsTest : public BackendFixture {
protected:
    void UseTls() {
        certificate_ = MakeTestCertificate(dir_);
        settings_.tlsCertificateFile = certificate_.certificateFile.string();
        settings_.tlsPrivateKeyFile = certificate_.privateKeyFile.string();
    }

    httplib::Result SignInOver(httplib::Client& client) {
        // Five-second limits keep a failed handshake from stalling the test.
        client.set_read_timeout(5, 0);
        client.set_connection_timeout(5, 0);
        const Json body = {{"environment", "qa"}, {"installId", "install-tls-0000000000"}};
        return client.Post("/v1/auth/anonymous", body.dump(), "application/json");
    }

    TestCertificate certificate_;
};

TEST_F(TlsTest, ServesHttpsToClientsThatTrustItsCertificate) {
    UseTls();
    // Capturing starts before the backend does, since the "(HTTPS)" line is logged on the way up.
    LogCapture log;
    // The fixture's plain client cannot talk to it; make the backend by hand.
    BackendParts parts;
    parts.now = [this] { return now_.load(); };
    backend_ = std::make_unique<ServicesBackend>(settings_, std::move(parts));
    port_ = backend_->Start();
    EXPECT_TRUE(backend_->IsTls());
    EXPECT_TRUE(log.Contains("(HTTPS)"));

    httplib::Client trusting("https://127.0.0.1:" + std::to_string(port_));
    trusting.set_ca_cert_path(certificate_.certificateFile.string());
    trusting.enable_server_certificate_verification(true);
    const auto signedIn = SignInOver(trusting);
    ASSERT_TRUE(signedIn) << httplib::to_string(signedIn.error());
    EXPECT_EQ(signedIn->status, 200);

    httplib::Client stranger("https://127.0.0.1:" + std::to_string(port_));
    stranger.enable_server_certificate_verification(true);  // the system's CAs only
    const auto refused = SignInOver(stranger);
    ASSERT_FALSE(refused);
    // The exact error shows that the certificate was rejected, not that the connection failed for
    // some other reason.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    httplib::Client plain("http://127.0.0.1:" + std::to_string(port_));
    const auto clear = SignInOver(plain);
    EXPECT_FALSE(clear && clear->status == 200) << "plain HTTP is not served next to HTTPS";
    // Still serving after the failed handshakes.
    EXPECT_EQ(SignInOver(trusting)->status, 200);
}

TEST_F(TlsTest, RefusesToStartWithAMissingOrMismatchedKey) {
    UseTls();
    settings_.tlsPrivateKeyFile = (dir_ / "missing.pem").string();
    EXPECT_THROW(StartBackend(), std::runtime_error);
    // A separate directory keeps the second pair from overwriting the first. The certificate
    // setting still names the first one, so the key does not match it.
    std::filesystem::create_directories(dir_ / "other");
    settings_.tlsPrivateKeyFile = MakeTestCertificate(dir_ / "other").privateKeyFile.string();
    EXPECT_THROW(StartBackend(), std::runtime_error) << "the key of another certificate";
    settings_.tlsPrivateKeyFile.clear();
    EXPECT_THROW(StartBackend(), std::runtime_error) << "a certificate without a key";
}

TEST_F(TlsTest, WarnsWhenServingTheNetworkWithoutTls) {
    struct Case {
        const char* address;
        bool tls;
        bool warned;
    };
    for (const Case c : {Case{"0.0.0.0", false, true}, Case{"127.0.0.1", false, false}, Case{"0.0.0.0", true, false}}) {
        settings_.address = c.address;
        // Settings carry over between rounds, so the paths are cleared before a case may set them
        // again.
        settings_.tlsCertificateFile.clear();
        settings_.tlsPrivateKeyFile.clear();
        if (c.tls) UseTls();
        // A new capture for each round keeps one case's warning from counting for the next.
        LogCapture log;
        backend_ = std::make_unique<ServicesBackend>(settings_);
        backend_->Start();
        EXPECT_EQ(log.Contains("without TLS"), c.warned) << c.address << (c.tls ? " with TLS" : "");
        backend_.reset();
    }
}

}  // namespace
}  // namespace bm::services::testing
