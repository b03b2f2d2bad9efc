// The online facades against a real services backend on a temporary SQLite file: a services
// client whose every request is recorded (and can be made to fail), an online context for the
// facades, and helpers that drain the main-thread queue until the facades' answers are in.
#pragma once

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/HttplibTransport.h"
#include "engine/services/ServicesClient.h"
#include "game/online/OnlineContext.h"
#include "game/ui/MenuUIHandler.h"
#include "services/backend/PlatformVerifier.h"
#include "services/backend/tests/BackendFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace game::testing {

using Json = nlohmann::json;

struct SentRequest {
    std::string method;
    std::string path;
    Json body;
};

// Passes requests on to the backend and keeps a copy of each; `fail` answers a request with a
// dropped connection instead, `beforeSend` runs on the I/O thread just before a request goes out.
class RecordingTransport final : public bm::HttpTransport {
public:
    explicit RecordingTransport(const std::string& baseUrl) : inner_(baseUrl, 3000) {}

    bm::HttpResponse Send(const bm::HttpRequest& request) override {
        std::function<bool(const SentRequest&)> fail;
        std::function<void(const SentRequest&)> before;
        SentRequest sent{request.method, request.path, Json::parse(request.body.empty() ? "null" : request.body, nullptr, false)};
        {
            std::lock_guard lock(mutex_);
            fail = fail_;
            before = before_;
        }
        if (fail && fail(sent)) {
            bm::HttpResponse dropped;
            dropped.error = "connection dropped by the test";
            return dropped;
        }
        if (before) before(sent);
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(sent);
        }
        return inner_.Send(request);
    }

    std::vector<SentRequest> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }
    void FailWhen(std::function<bool(const SentRequest&)> fail) {
        std::lock_guard lock(mutex_);
        fail_ = std::move(fail);
    }
    void BeforeSend(std::function<void(const SentRequest&)> before) {
        std::lock_guard lock(mutex_);
        before_ = std::move(before);
    }

private:
    bm::HttplibTransport inner_;
    mutable std::mutex mutex_;
    std::vector<SentRequest> sent_;
    std::function<bool(const SentRequest&)> fail_;
    std::function<void(const SentRequest&)> before_;
};

class OnlineFixture : public bm::services::testing::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
        // One answered request first: the backend's stop can miss a listener that has not begun.
        Call("GET", "/v1/players/me");
        deviceSettings_ = std::make_unique<bm::Settings>(dir_ / "device" / "settings.json");
        transport_ = std::make_shared<RecordingTransport>("http://127.0.0.1:" + std::to_string(port_));
        services_ = std::make_unique<bm::ServicesClient>(tasks_, *deviceSettings_, transport_, [this](const char* name) -> const char* {
            return std::string(name) == bm::ServicesConfig::kServerCredentialEnv ? settings_.serverCredential.c_str() : nullptr;
        });
        context_ = std::make_unique<OnlineContext>(*services_, *deviceSettings_, tasks_);
        context_->PlayerName = "Ann Lee";
        OnlineContext::Set(context_.get());
        menu_.Awake();
        adminToken_ = SignInAdmin();
    }

    void TearDown() override {
        Settle();
        OnlineContext::Set(nullptr);
        context_.reset();
        services_.reset();
        BackendFixture::TearDown();
    }

    // Drains the main-thread queue until `done` holds (false after 10 s).
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (tasks_.Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Drains until nothing has been posted for a while: the fire-and-forget calls are over.
    void Settle() {
        auto quietSince = std::chrono::steady_clock::now();
        const auto deadline = quietSince + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (tasks_.Drain() > 0) quietSince = std::chrono::steady_clock::now();
            if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(150)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    template <typename T>
    bm::ServiceResult<T> Await(bm::ServiceCall<T> call) {
        std::optional<bm::ServiceResult<T>> out;
        call.Then([&](bm::ServiceResult<T>& r) { out = r; });
        if (!RunUntil([&] { return out.has_value(); })) return bm::ServiceResult<T>::Failure("the test gave up waiting");
        return *out;
    }

    void Start() { ASSERT_TRUE(Await(services_->Initialize("qa")).Ok()); }
    // Signs the facades' client in as a guest, without the records' initialisation.
    std::string SignInGuestOnly() {
        Start();
        auto session = Await(services_->SignInAnonymously());
        EXPECT_TRUE(session.Ok()) << session.Error();
        transport_->Clear();
        return session.Ok() ? session.Value().playerId : std::string();
    }
    void SignInServerOnly() {
        Start();
        auto session = Await(services_->SignInAsServer("fleet-test"));
        ASSERT_TRUE(session.Ok()) << session.Error();
        transport_->Clear();
    }
    std::string PlatformCode(const std::string& provider, const std::string& accountId) const {
        return bm::services::DevPlatformVerifier::MakeCode(settings_.devPlatformKey, provider, accountId,
                                                           now_.load() / 1000 + 3600);
    }

    void PutOperator(const std::string& key, const Json& value) {
        const auto a = Call("PUT", "/v1/admin/operator/" + key, value, adminToken_);
        ASSERT_EQ(a.status, 200) << a.body.dump();
    }

    // The stored value of one of the signed-in player's records; null when there is none.
    Json Stored(const std::string& key) {
        auto record = Await(services_->LoadRecord(key));
        return record.Ok() ? record.Value().value : Json(nullptr);
    }
    void Store(const std::string& key, const Json& value) {
        ASSERT_TRUE(Await(services_->SaveRecords({{key, value, std::nullopt}})).Ok());
    }

    // Keys of the record saves sent, in order.
    std::vector<std::string> SavedKeys() const {
        std::vector<std::string> keys;
        for (const SentRequest& r : transport_->Sent()) {
            if (r.method != "POST" || r.path != "/v1/cloudsave/items") continue;
            for (const Json& item : r.body["items"]) keys.push_back(item.value("key", ""));
        }
        return keys;
    }
    std::vector<SentRequest> SentTo(const std::string& pathPrefix) const {
        std::vector<SentRequest> out;
        for (const SentRequest& r : transport_->Sent()) {
            if (r.path.rfind(pathPrefix, 0) == 0) out.push_back(r);
        }
        return out;
    }

    bm::Clock clock_;
    bm::Tasks tasks_{clock_, 2};
    std::unique_ptr<bm::Settings> deviceSettings_;
    std::shared_ptr<RecordingTransport> transport_;
    std::unique_ptr<bm::ServicesClient> services_;
    std::unique_ptr<OnlineContext> context_;
    MenuUIHandler menu_;
    std::string adminToken_;
};

}  // namespace game::testing
