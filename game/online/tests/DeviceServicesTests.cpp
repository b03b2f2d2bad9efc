// Notice texts and read marks, the update popup's rules, sharing with and without a screenshot,
// mail links, and the daily reminders.
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServicesClient.h"
#include "game/online/AuthenticationUtils.h"
#include "game/online/DSA_NotificationHandler.h"
#include "game/online/NativeShareHandler.h"
#include "game/online/OnlineContext.h"
#include "game/online/SendMailCrossPlatform.h"
#include "game/online/SilentNotification_Manager.h"

#include <gtest/gtest.h>

#include <fstream>

namespace game {
namespace {

namespace fs = std::filesystem;

// Tests the device-side helpers without a backend: notices, the update popup, sharing, mail links
// and reminders. A test gets its own temporary directory for settings and output files, and the
// constructor makes its context the current one, through which the code under test finds hooks and
// settings. Platform services are replaced by recording fakes, or by the desktop versions that
// write files the test can read back. The destructor takes the context away before its members are
// destroyed.
class DeviceServicesTest : public ::testing::Test {
protected:
    DeviceServicesTest()
        : dir_(fs::temp_directory_path() / ("bm-device-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))),
          settings_(dir_ / "settings.json"),
          services_(tasks_, settings_, nullptr, [](const char*) -> const char* { return nullptr; }),
          context_(services_, settings_, tasks_) {
        OnlineContext::Set(&context_);
    }
    ~DeviceServicesTest() override {
        OnlineContext::Set(nullptr);
        std::error_code ec;
        // The error code overload does not throw when the directory cannot be removed, which
        // matters in a destructor.
        fs::remove_all(dir_, ec);
    }

    static bm::AccountNotice Notice(std::string caseId, std::string createdAt, std::string message = "Removed") {
        return {"id-" + caseId, caseId, std::move(message), "player-1", "project-1", "dsa", std::move(createdAt)};
    }

    // Members are built in this order: settings_ needs the directory, services_ needs the tasks
    // and settings, and context_ refers to all three. Moving one would pass on an object that is
    // not built yet.
    fs::path dir_;
    bm::Clock clock_;
    bm::Tasks tasks_{clock_, 1};
    bm::Settings settings_;
    bm::ServicesClient services_;
    OnlineContext context_;
    // Shared by all tests of the process: together with the process id it gives a directory name
    // no other running test uses.
    static inline int counter_ = 0;
};

TEST_F(DeviceServicesTest, NoticeTextHasOneBlockPerNoticeAndTheReadDateOnlyGrows) {
    context_.DsaInformationUrl = "https://dsa.example/info";
    DSA_NotificationHandler handler;
    std::string label;
    int shown = 0;
    handler.notificationMsgTextRef = [&](const std::string& text) { label = text; };
    handler.ShowPopup = [&] { ++shown; };
    // The newer notice comes first, so taking the last one's stamp as the read date would give
    // 1000 and fail below.
    handler.Show_DSANotifications({Notice("c-1", "2000"), Notice("c-2", "1000", "Spam <color=red>now</color>")});
    const std::string block =
        "Your account or content has been affected by DSA action.\nRetrieve details and appeal via:[https://dsa.example/info] (Case ID[";
    // Angle brackets in a message become their full-width forms, so the label shows them as text
    // and not as a colour tag. The literal is split after \x9C because the c of "color" is a hex
    // digit and would be read as part of the escape.
    EXPECT_EQ(label, block + "c-1] and Player ID[player-1] needed).\nProject ID : project-1\nMessage : Removed\n\n" + block +
                         "c-2] and Player ID[player-1] needed).\nProject ID : project-1\nMessage : Spam \xEF\xBC\x9C" "color=red\xEF\xBC\x9E"
                         "now\xEF\xBC\x9C/color\xEF\xBC\x9E\n\n");
    EXPECT_EQ(shown, 1);

    handler.Close_DSANotifications();
    // Closing the popup marks the notices it showed as read; the larger stamp, 2000, remains.
    EXPECT_EQ(AuthenticationUtils::GetLastNotificationReadDate(), 2000);
    AuthenticationUtils::OnNotificationRead(Notice("old", "1500"));
    EXPECT_EQ(AuthenticationUtils::GetLastNotificationReadDate(), 2000);
    // A stamp that is not a number leaves the date as it was.
    AuthenticationUtils::OnNotificationRead(Notice("bad", "soon"));
    EXPECT_EQ(AuthenticationUtils::GetLastNotificationReadDate(), 2000);

    EXPECT_FALSE(UpdateNotificationRules::ShowsCancelButton(true));
    EXPECT_TRUE(UpdateNotificationRules::ShowsCancelButton(false));
    EXPECT_TRUE(UpdateNotificationRules::NeedsUpdate("1.5.0", "1.4.0"));
    EXPECT_FALSE(UpdateNotificationRules::NeedsUpdate("1.4.0", "1.4.0"));
}

class RecordingShareSheet final : public ShareSheet {
public:
    void Share(const ShareRequest& request, Callback callback) override {
        requests.push_back(request);
        // Looked up during the call, while the file must be there for the sheet to read. Requests
        // without a file add no entry, so the two lists do not share indexes.
        if (request.file) fileExisted.push_back(fs::exists(*request.file));
        callback(ShareResult::Shared, "mail");
    }
    std::vector<ShareRequest> requests;
    std::vector<bool> fileExisted;
};

TEST_F(DeviceServicesTest, SharingWithAndWithoutAScreenshot) {
    RecordingShareSheet sheet;
    NativeShareHandler share(sheet, dir_ / "cache");
    int completions = 0;
    context_.hooks.OnShareScreenshotComplete = [&] {
        ++completions;
        return true;
    };
    std::vector<std::function<void()>> endOfFrame;
    // Collects the work without running it, which lets the test stand between the request and the
    // end of the frame.
    share.AtEndOfFrame = [&](std::function<void()> work) { endOfFrame.push_back(std::move(work)); };
    // Two by two pixels in 12 bytes, that is three bytes a pixel.
    share.ReadScreen = [] { return NativeShareHandler::Screen{2, 2, std::vector<uint8_t>(12, 200)}; };

    share.ShareSomething(0);
    EXPECT_TRUE(sheet.requests.empty());  // waits for the finished frame
    ASSERT_EQ(endOfFrame.size(), 1u);
    endOfFrame[0]();
    ASSERT_EQ(sheet.requests.size(), 1u);
    EXPECT_EQ(sheet.requests[0].text, NativeShareHandler::kInvitationText);
    EXPECT_EQ(sheet.requests[0].link, share.m_AndroidUrl);
    ASSERT_TRUE(sheet.requests[0].file.has_value());
    EXPECT_EQ(sheet.requests[0].file->filename(), "shared img.png");
    EXPECT_TRUE(sheet.fileExisted[0]);
    EXPECT_EQ(completions, 1);

    // Choice 1 shares the text without a picture. It does not report a finished screenshot, so the
    // count stays at 1.
    share.TakeScreenshotAndShare(1);
    ASSERT_EQ(sheet.requests.size(), 2u);
    EXPECT_FALSE(sheet.requests[1].file.has_value());
    EXPECT_EQ(completions, 1);
    // An unknown choice shares nothing.
    share.TakeScreenshotAndShare(7);
    EXPECT_EQ(sheet.requests.size(), 2u);

    // A screenshot that cannot be made shares nothing but still gives the buttons back.
    share.ReadScreen = [] { return std::optional<NativeShareHandler::Screen>(); };
    share.TakeScreenshotAndShare(0);
    EXPECT_EQ(sheet.requests.size(), 2u);
    // The hook ran although no request was made; otherwise the buttons would stay away after a
    // failed screenshot.
    EXPECT_EQ(completions, 2);

    DesktopShareSheet desktop(dir_ / "outbox");
    ShareResult result = ShareResult::Unknown;
    desktop.Share({"https://x.example", "Hello", std::nullopt}, [&](ShareResult r, const std::string&) { result = r; });
    EXPECT_EQ(result, ShareResult::Shared);
    std::ifstream written(dir_ / "outbox" / "share.txt");
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line, "Hello");
}

TEST_F(DeviceServicesTest, MailLinksEscapeSpacesAsPercent20) {
    // Empty subject and body keep their fields in the link.
    EXPECT_EQ(SendMailCrossPlatform::BuildMailto("help@brackmoor.example", "", ""), "mailto:help@brackmoor.example?subject=&body=");
    // A plus is escaped as %2B, since some readers take a bare one for a space. The line break
    // becomes %0A, and the umlaut its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(SendMailCrossPlatform::BuildMailto("help@brackmoor.example", "Bug report", "a+b & c=d\nü"),
              "mailto:help@brackmoor.example?subject=Bug%20report&body=a%2Bb%20%26%20c%3Dd%0A%C3%BC");
    std::vector<std::string> opened;
    const auto opener = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(SendMailCrossPlatform::SendEmail("help@brackmoor.example", "Hi there", "", opener));
    // An address that brings its own query part is refused, as it would add fields such as bcc to
    // the mail.
    EXPECT_FALSE(SendMailCrossPlatform::SendEmail("help@x.example?bcc=all@x.example", "", "", opener));
    EXPECT_FALSE(SendMailCrossPlatform::SendEmail("", "", "", opener));
    // One link for three calls: the refused ones never reached the opener.
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:help@brackmoor.example?subject=Hi%20there&body="}));
}

class FakeNotifications final : public LocalNotificationService {
public:
    int ApiLevel() const override { return apiLevel; }
    bool HasNotificationPermission() const override { return granted; }
    void RequestNotificationPermission() override { ++requests; }
    void RegisterChannel(const NotificationChannel& channel) override { channels.push_back(channel); }
    // Assigning by id replaces an earlier reminder with the same id, so the map's size counts
    // distinct reminders.
    void Schedule(int id, const ScheduledNotification& n) override { scheduled[id] = n; }
    int apiLevel = 34;
    bool granted = false;
    int requests = 0;
    std::vector<NotificationChannel> channels;
    std::map<int, ScheduledNotification> scheduled;
};

TEST_F(DeviceServicesTest, RemindersAreScheduledForTodayAndReplacedAtEachStart) {
    // The limit is level 33: 32 never asks, 33 without the permission asks once, and 34 with the
    // permission already granted does not ask.
    const struct {
        int apiLevel;
        bool granted;
        int requests;
    } permissionCases[] = {{32, false, 0}, {33, false, 1}, {34, true, 0}};
    for (const auto& c : permissionCases) {
        FakeNotifications service;
        service.apiLevel = c.apiLevel;
        service.granted = c.granted;
        SilentNotification_Manager manager(service);
        manager.Start();
        EXPECT_EQ(service.requests, c.requests) << c.apiLevel;
        EXPECT_EQ(service.scheduled.size(), 3u);  // whatever the permission's answer
    }

    // A start at 20:30 local time still schedules all three with today's times.
    std::tm evening{};
    // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
    evening.tm_year = 126;
    evening.tm_mon = 11;
    evening.tm_mday = 30;
    evening.tm_hour = 20;
    evening.tm_min = 30;
    evening.tm_isdst = -1;
    const std::time_t now = std::mktime(&evening);
    DesktopNotificationService desktop(dir_ / "reminders.json");
    SilentNotification_Manager manager(desktop);
    manager.Now = [now] { return now; };
    manager.Start();
    // The second start uses the same ids 1 to 3, so three reminders remain and not six.
    manager.Start();
    ASSERT_EQ(desktop.Scheduled().size(), 3u);
    const int hours[] = {9, 13, 19};
    int i = 0;
    // Relies on the reminders coming in id order, which matches 9, 13 and 19 to ids 1, 2 and 3.
    for (const auto& [id, n] : desktop.Scheduled()) {
        std::tm fire{};
        localtime_r(&n.firstFireTime, &fire);
        EXPECT_EQ(fire.tm_mday, 30);
        EXPECT_EQ(fire.tm_hour, hours[i]);
        EXPECT_EQ(fire.tm_min, 0);
        // Even the 19:00 reminder lies before the 20:30 start; none is moved to the next day.
        EXPECT_LT(n.firstFireTime, now);
        EXPECT_EQ(n.repeatSeconds, 86400);
        EXPECT_EQ(n.channel, "default_channel");
        EXPECT_EQ(n.title, "Come Play Brackmoor!");
        ++i;
    }
    // A new service on the same file finds the reminders, so they outlast the object that
    // scheduled them.
    DesktopNotificationService reopened(dir_ / "reminders.json");
    EXPECT_EQ(reopened.Scheduled().size(), 3u);
}

}  // namespace
}  // namespace game
